// The search switches in the search window: a click or a key changes them, the search and
// the record view follow them, the reading line tells what ran and offers the variants the
// store holds, and a history entry brings back the switches it was searched with.

#include <support/searchwindowfixture.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include <ui/frmcorvanemain.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>
#include <ui/switchstrip.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace orlemis;

class SwitchStripTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysAndClicksChangeTheSwitches();
    void searchFollowsTheSwitchesAndTellsWhatRan();
    void offerIncludesTheVariants();
    void historyEntryRestoresItsSwitches();
    void recordViewMarksEveryVariant();
    void tickedSpellingsRunAtOnce();

private:
    template <class T>
    T* part(const char* name)
    {
        return m_f->part<T>(name);
    }
    void search(const QString& query)
    {
        part<QComboBox>("TxtQuery")->setEditText(query);
        part<ui::PictureButton>("Command1")->click();
    }
    int rows() { return part<ui::ResultGrid>("Grd1")->rows() - 1; }
    QString reading() { return m_f->window->findChild<ui::SwitchStrip*>()->readingText(); }

    std::unique_ptr<testing::SearchWindowFixture> m_f;
};

void SwitchStripTest::init()
{
    m_f = std::make_unique<testing::SearchWindowFixture>();
    QVERIFY(m_f->open({
                                                   {"甲", "a.htm", "人參三兩，白朮", "2020-01-03 00:00:00", "人參三兩，白朮"},
                                                   {"乙", "b.htm", "人蔘一兩", "2020-01-02 00:00:00", "人蔘一兩"},
                                                   {"丙", "c.htm", "甘草", "2020-01-01 00:00:00", "甘草"},
                                               }));
}

void SwitchStripTest::cleanup() { m_f.reset(); }

void SwitchStripTest::keysAndClicksChangeTheSwitches()
{
    QCOMPARE(m_f->window->searchSwitches(), search::QuerySwitches());
    QTest::keyClick(m_f->window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(part<QToolButton>("SwitchVariants")->isChecked());
    QCOMPARE(m_f->window->searchSwitches(), (search::QuerySwitches{true, false, false}));
    part<QToolButton>("SwitchIgnorePunct")->click();
    QTest::keyClick(m_f->window.get(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(m_f->window->searchSwitches(), (search::QuerySwitches{true, true, true}));
    QTest::keyClick(m_f->window.get(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_f->window->searchSwitches(), (search::QuerySwitches{false, true, true}));
}

void SwitchStripTest::searchFollowsTheSwitchesAndTellsWhatRan()
{
    search("人參");
    QCOMPARE(rows(), 1);
    QVERIFY2(reading().contains("全部符合｜人參｜"), qPrintable(reading()));
    QVERIFY2(reading().contains("人參 1 筆 · 人蔘 1 筆"), qPrintable(reading()));
    QVERIFY(reading().contains("｜1 筆｜"));

    part<QToolButton>("SwitchVariants")->click();
    search("人參");
    QCOMPARE(rows(), 2);
    // The line names the spellings found (read on a worker, so they come a moment later);
    // the pattern that ran is in its tooltip.
    QTRY_VERIFY2_WITH_TIMEOUT(reading().contains("全部符合｜人參（含 人蔘）｜2 筆"), qPrintable(reading()), 10000);
    QVERIFY(!reading().contains("人[參"));
    const QString tip = part<QLabel>("QueryReading")->toolTip();
    QVERIFY2(tip.contains("全部符合｜人[參参叅蔘薓]｜2 筆"), qPrintable(tip));
    QVERIFY(!reading().contains("按此"));
    // A keyword the store holds in one spelling only is named as typed.
    search("三兩");
    QVERIFY2(reading().contains("全部符合｜三兩｜"), qPrintable(reading()));

    part<QToolButton>("SwitchVariants")->click();
    part<QToolButton>("SwitchIgnorePunct")->click();
    search("三兩白朮");
    QCOMPARE(rows(), 1);
    QVERIFY2(reading().contains("略去標點"), qPrintable(reading()));
}

void SwitchStripTest::offerIncludesTheVariants()
{
    search("人參");
    QCOMPARE(rows(), 1);
    emit part<QLabel>("QueryReading")->linkActivated("variants");
    QCOMPARE(rows(), 2);
    QVERIFY(part<QToolButton>("SwitchVariants")->isChecked());
    QVERIFY(m_f->window->searchSwitches().variants);
}

void SwitchStripTest::historyEntryRestoresItsSwitches()
{
    auto* box = part<QComboBox>("TxtQuery");
    search("甘草");
    const int plain = box->count() - 1;
    part<QToolButton>("SwitchVariants")->click();
    part<QToolButton>("SwitchAdvanced")->click();
    search("人參 !甘草");
    const int withSwitches = box->count() - 1;
    QCOMPARE(box->itemText(withSwitches), QStringLiteral("人參 !甘草"));

    box->setCurrentIndex(plain);
    emit box->activated(plain);
    QCOMPARE(m_f->window->searchSwitches(), search::QuerySwitches());
    QVERIFY(!part<QToolButton>("SwitchVariants")->isChecked());

    box->setCurrentIndex(withSwitches);
    emit box->activated(withSwitches);
    QCOMPARE(m_f->window->searchSwitches(), (search::QuerySwitches{true, false, true}));
    QVERIFY(part<QToolButton>("SwitchAdvanced")->isChecked());
}

void SwitchStripTest::recordViewMarksEveryVariant()
{
    part<QToolButton>("SwitchVariants")->click();
    search("人參");
    part<ui::ResultGrid>("Grd1")->setRow(2);
    QFile view(m_f->window->lastViewFileReport().documentFile.isEmpty() ? QString() : m_f->window->state().ViewFile);
    QVERIFY(view.open(QIODevice::ReadOnly));
    QCOMPARE(search::codepage::decode(view.readAll()), QStringLiteral("<font color=red>人蔘</font>一兩"));
    // The hit steps count that mark too, although its text is not the keyword as typed.
    auto* recordView = part<ui::RecordWebView>("LblDesc");
    QTRY_COMPARE_WITH_TIMEOUT(recordView->hitTotal(), 1, 20000);
    QCOMPARE(recordView->hitPosition(), 1);
}

// The list of spellings opened from the reading line: unticking one runs the search again
// as the spellings left, in the list, the line and the record view alike; a new query
// drops the choice.
void SwitchStripTest::tickedSpellingsRunAtOnce()
{
    part<QToolButton>("SwitchVariants")->click();
    search("人參");
    QCOMPARE(rows(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(reading().contains("人參（含 人蔘）"), 10000);
    QStringList lines;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions()) {
            lines << (a->isSeparator() ? "§" + a->text() : a->text() + (a->isChecked() ? "+" : "-"));
        }
        for (QAction* a : menu->actions()) {
            if (a->text().startsWith(QStringLiteral("人參　")))
                a->trigger();  // untick
        }
        menu->close();
    });
    emit part<QLabel>("QueryReading")->linkActivated("spellings");
    QCOMPARE(lines, (QStringList{"§人參", "人參　1 筆+", "人蔘　1 筆+"}));
    QCOMPARE(rows(), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(reading().contains("人參（只取 人蔘）｜1 筆"), qPrintable(reading()), 10000);
    QVERIFY2(part<QLabel>("QueryReading")->toolTip().contains("人蔘｜1 筆"), qPrintable(part<QLabel>("QueryReading")->toolTip()));
    QFile view(m_f->window->state().ViewFile);
    QVERIFY(view.open(QIODevice::ReadOnly));
    QCOMPARE(search::codepage::decode(view.readAll()), QStringLiteral("<font color=red>人蔘</font>一兩"));

    search("人參 一兩");
    QTRY_VERIFY2_WITH_TIMEOUT(reading().contains("人參（含 人蔘）、一兩"), qPrintable(reading()), 10000);
}

QTEST_MAIN(SwitchStripTest)
#include "switchstrip_test.moc"
