// The search button: the query history in the query box's list and the command words.

#include <support/messageboxanswerer.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include <ui/frmbrowser.h>
#include <ui/frmcorvanemain.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orlemis;
using orlemis::ui::FrmCorvaneMain;

class Command1Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void history_data();
    void history();

private:
    QTemporaryDir m_dir;
};

void Command1Test::initTestCase()
{
    QVERIFY(testing::writeStore(m_dir.path(), {{"傷寒論", "a.htm", "發熱頭痛", "2020-01-01 00:00:00", "<p>發熱</p>"},
                                               {"金匱", "b.htm", "頭痛", "2019-01-01 00:00:00", "<p>頭痛</p>"}}));
    ui::program::folder() = m_dir.path();
    ui::program::connString() = search::buildConnString(m_dir.path());
}

// Steps, one a string: "click:TEXT" puts TEXT in the query box and clicks the button;
// "enter:TEXT" types TEXT into the box and presses Enter there; "pick:N" picks list entry N
// and "click" clicks with whatever the box holds.
void Command1Test::history_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("added");  // entries after the three design-time ones
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("lastAdded");
    QTest::addColumn<bool>("editorOpen");
    QTest::addColumn<int>("noResultMessages");

    QTest::newRow("first click with empty box adds nothing") << QStringList{"click:"} << QStringList{} << "" << ""
                                                            << false << 0;
    QTest::newRow("empty query after an addition adds an empty entry")
        << QStringList{"click:發熱", "click:"} << QStringList{"發熱", ""} << "" << "" << false << 0;
    QTest::newRow("A A adds one") << QStringList{"click:發熱", "click:發熱"} << QStringList{"發熱"} << "發熱"
                                  << "發熱" << false << 0;
    QTest::newRow("A B A adds three") << QStringList{"click:發熱", "click:頭痛", "click:發熱"}
                                      << QStringList{"發熱", "頭痛", "發熱"} << "發熱" << "發熱" << false << 0;
    QTest::newRow("trailing blank then none: two alike entries")
        << QStringList{"click:發熱 ", "click:發熱"} << QStringList{"發熱", "發熱"} << "發熱" << "發熱" << false << 0;
    QTest::newRow("command word with a blank in front is a query")
        << QStringList{"click: 條件清除"} << QStringList{"條件清除"} << "條件清除" << " 條件清除" << false << 1;
    QTest::newRow("Enter with a command word searches for it")
        << QStringList{"enter:條件存取"} << QStringList{} << "條件存取" << "" << false << 1;
    QTest::newRow("clear keeps LastAdded: the same query again adds nothing")
        << QStringList{"click:發熱", "click:條件清除", "click:發熱"} << QStringList{} << "發熱" << "發熱" << false
        << 0;
    QTest::newRow("clear empties the box") << QStringList{"click:發熱", "click:條件清除"} << QStringList{} << ""
                                           << "發熱" << false << 0;
    QTest::newRow("picking the editor word opens the editor, list kept")
        << QStringList{"click:發熱", "pick:1", "click"} << QStringList{"發熱"} << "" << "發熱" << true << 0;
    QTest::newRow("a search that finds nothing is added all the same")
        << QStringList{"click:無此字"} << QStringList{"無此字"} << "無此字" << "無此字" << false << 1;
}

void Command1Test::history()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, added);
    QFETCH(QString, box);
    QFETCH(QString, lastAdded);
    QFETCH(bool, editorOpen);
    QFETCH(int, noResultMessages);

    testing::MessageBoxAnswerer answer(5);

    FrmCorvaneMain w(nullptr);
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* query = w.findChild<QComboBox*>(QStringLiteral("TxtQuery"));
    auto* button = w.findChild<QAbstractButton*>(QStringLiteral("Command1"));
    QVERIFY(query && button);
    for (const QString& step : steps) {
        const QString verb = step.section(':', 0, 0);
        const QString text = step.section(':', 1);
        if (verb == "click" && step.contains(':'))
            query->setEditText(text);
        if (verb == "pick")
            query->setCurrentIndex(text.toInt());
        if (verb == "enter") {
            query->setEditText(text);
            query->lineEdit()->setFocus();
            QTest::keyClick(query->lineEdit(), Qt::Key_Return);
        }
        if (verb == "click")
            QTest::mouseClick(button, Qt::LeftButton);
    }

    QStringList list;
    for (int i = 0; i < query->count(); ++i)
        list << query->itemText(i);
    QCOMPARE(list, QStringList({"", "條件存取", "條件清除"}) + added);
    QCOMPARE(query->currentText(), box);
    QCOMPARE(w.state().LastAdded, lastAdded);
    QCOMPARE(ui::FrmBrowser::openInstance() != nullptr, editorOpen);
    QCOMPARE(int(answer.texts().filter(QStringLiteral("資料不存在")).size()), noResultMessages);
    if (auto* editor = ui::FrmBrowser::openInstance()) {
        QVERIFY(!editor->parent());
        editor->close();
        QTRY_VERIFY(!ui::FrmBrowser::openInstance());
    }
}

QTEST_MAIN(Command1Test)
#include "command1_test.moc"
