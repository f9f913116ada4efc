// The program's lifetime: which window closing ends the program and which does not, the
// start screen closed from inside its own click, and the query button with a search window
// already open. The search window here is a small stand-in with the same role: created for
// the host, counted, loaded (its first search may hand the start screen back), then shown.

#include <ui/frmini.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>
#include <ui/windowmanager.h>

#include "search/store/connstring.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace orlemis;
using namespace orlemis::ui;

namespace {

class StandInSearchWindow : public QWidget {
public:
    StandInSearchWindow(StartScreenHost* host, int* searches, bool findsRecords)
        : m_host(host), m_searches(searches), m_findsRecords(findsRecords)
    {
        setObjectName(QStringLiteral("FrmCorvaneMain"));
    }
    // The load step ends with the first search; when it finds records, the record view
    // closes the start screen, which at this moment is still inside its click handler.
    void load()
    {
        ++*m_searches;
        if (m_findsRecords)
            m_host->hideAndUnloadStartScreen();
    }

private:
    StartScreenHost* m_host;
    int* m_searches;
    bool m_findsRecords;
};

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        program::folder() = m_dir.path();
    }
    void init()
    {
        m_manager = new WindowManager;
        m_quits = 0;
        m_searches = 0;
        m_findsRecords = true;
        m_manager->setQuitAction([this] { ++m_quits; });
        m_manager->setSearchWindowFactory([this](StartScreenHost* host) {
            auto* w = new StandInSearchWindow(host, &m_searches, m_findsRecords);
            return WindowManager::SearchWindow{w, [w] { w->load(); }};
        });
    }
    void cleanup()
    {
        delete m_manager;
        qDeleteAll(QApplication::topLevelWidgets());
        runDeferredDeletes();
    }

    void startOpensLoadedStartScreen()
    {
        program::connString().clear();
        m_manager->start();
        FrmIni* frm = m_manager->startScreen();
        QVERIFY(frm);
        QVERIFY(frm->isVisible());
        QCOMPARE(program::connString(), search::buildConnString(m_dir.path()));
        QCOMPARE(m_manager->openWindowCount(), 1);
        QVERIFY(!qApp->quitOnLastWindowClosed());
    }

    void startScreenClosedFromInsideItsClick()
    {
        m_manager->start();
        QPointer<FrmIni> frm = m_manager->startScreen();
        QVERIFY(QTest::qWaitForWindowExposed(frm));
        QTest::mouseClick(frm->findChild<PictureButton*>(QStringLiteral("cmdQuery")), Qt::LeftButton);

        QCOMPARE(m_searches, 1);
        QVERIFY(!m_manager->startScreen());
        QVERIFY(frm.isNull() || !frm->isVisible());
        runDeferredDeletes();
        QVERIFY(frm.isNull());
        // The search window was open before the start screen closed: the program goes on.
        QCOMPARE(m_quits, 0);
        QCOMPARE(m_manager->openWindowCount(), 1);
        QVERIFY(m_manager->searchWindow()->isVisible());

        m_manager->searchWindow()->close();
        runDeferredDeletes();
        QCOMPARE(m_quits, 1);
    }

    // Steps, one letter each: q click cmdQuery, s user closes the start screen, w closes
    // the search window, h hides the search window, e opens the condition editor, x closes
    // it, u the record view closes the start screen, a the record view shows it again.
    // `quits` has one digit per step: the number of times the program ended so far.
    void lifecycle_data()
    {
        QTest::addColumn<bool>("findsRecords");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("quits");
        QTest::newRow("start screen closed before any search window") << false << "s" << "1";
        QTest::newRow("search window closed, start screen stays") << false << "qws" << "001";
        QTest::newRow("start screen closed, search window stays") << false << "qsw" << "001";
        QTest::newRow("start screen closed during the search window's load step") << true << "qw" << "01";
        QTest::newRow("hidden loaded search window counts") << false << "qhs" << "000";
        QTest::newRow("hidden search window closed last") << false << "qhsw" << "0001";
        QTest::newRow("condition editor outlives the others") << true << "qewx" << "0001";
        QTest::newRow("condition editor closed first") << true << "qexw" << "0001";
        QTest::newRow("start screen shown again, closed last") << true << "qaws" << "0001";
        QTest::newRow("start screen shown again and handed back") << true << "qauw" << "0001";
    }
    void lifecycle()
    {
        QFETCH(bool, findsRecords);
        QFETCH(QString, steps);
        QFETCH(QString, quits);
        m_findsRecords = findsRecords;
        m_manager->start();
        QPointer<QWidget> editor;
        QString seen;
        for (const QChar step : steps) {
            switch (step.toLatin1()) {
            case 'q':
                QVERIFY(m_manager->startScreen());
                QTest::mouseClick(m_manager->startScreen()->findChild<PictureButton*>(QStringLiteral("cmdQuery")),
                                  Qt::LeftButton);
                break;
            case 's': QVERIFY(m_manager->startScreen()->close()); break;
            case 'w': QVERIFY(m_manager->searchWindow()->close()); break;
            case 'h': m_manager->searchWindow()->hide(); break;
            case 'e':
                // Built as the editor is: parentless, destroyed when closed, found by name.
                editor = new QWidget;
                editor->setObjectName(QStringLiteral("frmBrowser"));
                editor->setAttribute(Qt::WA_DeleteOnClose);
                editor->show();
                break;
            case 'x': QVERIFY(editor->close()); break;
            case 'u': m_manager->hideAndUnloadStartScreen(); break;
            case 'a': m_manager->showStartScreen(); break;
            default: QFAIL("unknown step");
            }
            runDeferredDeletes();
            seen += QString::number(m_quits);
        }
        QCOMPARE(seen, quits);
    }

    void secondClickRaisesOpenSearchWindow()
    {
        m_findsRecords = false;  // the start screen stays beside the search window
        m_manager->start();
        FrmIni* frm = m_manager->startScreen();
        auto* query = frm->findChild<PictureButton*>(QStringLiteral("cmdQuery"));
        QTest::mouseClick(query, Qt::LeftButton);
        QPointer<QWidget> search = m_manager->searchWindow();
        QVERIFY(search);
        QVERIFY(QTest::qWaitForWindowExposed(search));

        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm));
        QTest::mouseClick(query, Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeWindow(), search.data());
        QCOMPARE(m_manager->searchWindow(), search.data());
        QCOMPARE(m_searches, 1);
        QCOMPARE(m_manager->openWindowCount(), 2);

        // Once closed, the next click opens a new one, with its load step and first search.
        search->close();
        runDeferredDeletes();
        QVERIFY(search.isNull());
        QTest::mouseClick(query, Qt::LeftButton);
        QVERIFY(m_manager->searchWindow());
        QCOMPARE(m_searches, 2);
        QCOMPARE(m_quits, 0);
    }

    // Shown again after it was closed, the start screen is a new window that went through
    // its load step: back at 0, 0 whatever was done to the old one.
    void startScreenReopenedAnew_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::newRow("closed by the record view") << false;
        QTest::newRow("closed by the user") << true;
    }
    void startScreenReopenedAnew()
    {
        QFETCH(bool, byUser);
        m_findsRecords = false;
        m_manager->start();
        QTest::mouseClick(m_manager->startScreen()->findChild<PictureButton*>(QStringLiteral("cmdQuery")),
                          Qt::LeftButton);
        QPointer<FrmIni> old = m_manager->startScreen();
        old->move(200, 150);
        old->resize(300, 200);
        if (byUser)
            old->close();
        else
            m_manager->hideAndUnloadStartScreen();
        program::connString().clear();
        // The record view may show it again before the old one is gone.
        m_manager->showStartScreen();
        FrmIni* again = m_manager->startScreen();
        QVERIFY(again);
        QVERIFY(again != old.data());
        QVERIFY(again->isVisible());
        QCOMPARE(again->frameGeometry(), QRect(0, 0, 808, 601));
        QCOMPARE(program::connString(), search::buildConnString(m_dir.path()));
        runDeferredDeletes();
        QVERIFY(old.isNull());
        QCOMPARE(m_manager->startScreen(), again);
        QCOMPARE(m_manager->openWindowCount(), 2);
        QCOMPARE(m_quits, 0);
    }

private:
    QTemporaryDir m_dir;
    WindowManager* m_manager = nullptr;
    int m_quits = 0;
    int m_searches = 0;
    bool m_findsRecords = true;
};

QTEST_MAIN(WindowManagerTest)
#include "windowmanager_test.moc"
