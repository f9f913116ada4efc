/*
 * Tests title printing: how a printer's queue state and its accepting-jobs answer reduce to one
 * state, how printTitle turns each printer state and job outcome into a status, and how F7 in the
 * search window prints the current row's title or warns. FakePrintSystem answers with a set
 * default printer and job result and logs every job it is handed. The window test installs it
 * through setCurrentPrintSystem before the window exists, and cleanup resets the current system to
 * null so no test leaves its fake behind for the next.
 */
#include <support/messageboxanswerer.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/resultgrid.h>
#include <ui/titleprint.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orlemis;
using ui::PrintSystem;
using State = ui::PrintSystem::State;
using Outcome = ui::PrintSystem::Job::Outcome;

// These declarations let QTest::addColumn and QFETCH carry the printer state, State and Outcome
// enums in data rows.
Q_DECLARE_METATYPE(QPrinter::PrinterState)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Outcome)

namespace {

// A printing system that answers as told and remembers the jobs it was given.
struct FakePrintSystem : PrintSystem {
    // The log sits behind a shared_ptr so a test can still read it after the fake itself has been
    // moved into setCurrentPrintSystem.
    struct Log {
        QStringList printed;  // "printer: title"
    };
    // Left empty, there is no default printer, as in the "no printer" row.
    std::optional<Printer> printer;
    Job answer;
    std::shared_ptr<Log> log = std::make_shared<Log>();

    std::optional<Printer> defaultPrinter() override { return printer; }
    // The job is logged before the answer is returned, so a job that is refused or fails still
    // shows in the log; that is why those rows expect jobGiven true.
    Job printTitle(const QString& printerName, const QString& title) override
    {
        log->printed << printerName + QStringLiteral(": ") + title;
        return answer;
    }
};

}  // namespace

class TitlePrintTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::setCurrentPrintSystem(nullptr); }

    void stateOfPrinter_data();
    void stateOfPrinter();
    void printOrSayWhyNot_data();
    void printOrSayWhyNot();
    void f7PrintsTheCurrentTitleOrSaysWhyNot();
};

// acceptingJobs is the server's answer as text: empty counts as ready, while "false" and "0" both
// mean not accepting.
void TitlePrintTest::stateOfPrinter_data()
{
    QTest::addColumn<QPrinter::PrinterState>("printerState");
    QTest::addColumn<QString>("acceptingJobs");
    QTest::addColumn<State>("state");
    QTest::newRow("idle") << QPrinter::Idle << "true" << State::Ready;
    QTest::newRow("printing") << QPrinter::Active << "true" << State::Ready;
    QTest::newRow("no word from the server") << QPrinter::Idle << "" << State::Ready;
    QTest::newRow("stopped queue") << QPrinter::Error << "true" << State::Stopped;
    QTest::newRow("aborted") << QPrinter::Aborted << "" << State::Stopped;
    QTest::newRow("rejecting queue") << QPrinter::Idle << "false" << State::NotAccepting;
    QTest::newRow("rejecting, as a number") << QPrinter::Idle << "0" << State::NotAccepting;
    // A queue both stopped and rejecting reports Stopped, not NotAccepting.
    QTest::newRow("stopped and rejecting: start it first") << QPrinter::Error << "false" << State::Stopped;
}

void TitlePrintTest::stateOfPrinter()
{
    QFETCH(QPrinter::PrinterState, printerState);
    QFETCH(QString, acceptingJobs);
    QFETCH(State, state);
    QCOMPARE(PrintSystem::stateOf(printerState, acceptingJobs), state);
}

// Every way a print can go; only a ready printer gets the job, and every failure is said,
// naming the printer and, where the printing system gave one, its reason.
void TitlePrintTest::printOrSayWhyNot_data()
{
    QTest::addColumn<bool>("hasPrinter");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("stateReason");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("jobReason");
    QTest::addColumn<bool>("jobGiven");
    QTest::addColumn<QStringList>("messageHolds");  // empty: printed, no message

    // Only this row expects an ok status; every other row expects an error holding each listed
    // fragment.
    QTest::newRow("printed") << true << State::Ready << "" << Outcome::Sent << "" << true << QStringList{};
    QTest::newRow("no printer") << false << State::Ready << "" << Outcome::Sent << "" << false
                                << QStringList{"找不到預設印表機"};
    // The printer's stateReason is expected to reach the message unchanged.
    QTest::newRow("stopped queue") << true << State::Stopped << "Paused by the administrator" << Outcome::Sent << ""
                                   << false << QStringList{"「PDF」", "已停止", "Paused by the administrator"};
    QTest::newRow("rejecting queue") << true << State::NotAccepting << "" << Outcome::Sent << "" << false
                                     << QStringList{"「PDF」", "不接受列印工作"};
    QTest::newRow("refused job") << true << State::Ready << "" << Outcome::Refused
                                 << "Destination \"PDF\" is not accepting jobs." << true
                                 << QStringList{"「PDF」", "沒有接受", "is not accepting jobs"};
    QTest::newRow("printer not opened") << true << State::Ready << "" << Outcome::NotStarted << "" << true
                                        << QStringList{"「PDF」", "無法", "開始列印"};
    QTest::newRow("page not sent") << true << State::Ready << "" << Outcome::NotSent << "" << true
                                   << QStringList{"「PDF」", "列印失敗"};
}

void TitlePrintTest::printOrSayWhyNot()
{
    QFETCH(bool, hasPrinter);
    QFETCH(State, state);
    QFETCH(QString, stateReason);
    QFETCH(Outcome, outcome);
    QFETCH(QString, jobReason);
    QFETCH(bool, jobGiven);
    QFETCH(QStringList, messageHolds);

    // A fresh fake for each row; without a printer, the row's state and stateReason are never
    // used.
    FakePrintSystem system;
    if (hasPrinter)
        system.printer = PrintSystem::Printer{QStringLiteral("PDF"), state, stateReason};
    system.answer = {outcome, jobReason};

    const search::Status status = ui::printTitle(system, QStringLiteral("傷寒論 卷一"));
    QCOMPARE(system.log->printed, jobGiven ? QStringList{"PDF: 傷寒論 卷一"} : QStringList{});
    // A status is ok exactly when no fragments are expected, and each expected fragment must be
    // somewhere in the error text.
    QCOMPARE(status.ok(), messageHolds.isEmpty());
    for (const QString& part : messageHolds)
        QVERIFY2(status.error().contains(part), qPrintable(status.error()));
}

// F7 in the search window: the title of the current row goes to the printer, and a printer
// that cannot print says so in a warning.
void TitlePrintTest::f7PrintsTheCurrentTitleOrSaysWhyNot()
{
    QTemporaryDir dir;
    QVERIFY(testing::writeStore(dir.path(), {{"傷寒論 卷一", "a.htm", "發熱", "2020-01-02 00:00:00", "<p>發熱</p>"},
                                             {"金匱要略", "b.htm", "發熱", "2020-01-01 00:00:00", "<p>發熱</p>"}}));
    // The folder and connection string must point at the temporary store before the window loads,
    // or it would open some other store.
    ui::program::folder() = dir.path();
    ui::program::connString() = search::buildConnString(dir.path());
    orlemis::testing::MessageBoxAnswerer messages;

    auto fake = std::make_unique<FakePrintSystem>();
    // A printer name is the user's own text: the message shows it as written.
    fake->printer = PrintSystem::Printer{QStringLiteral("<i>PDF</i>"), State::Stopped, {}};
    const std::shared_ptr<FakePrintSystem::Log> log = fake->log;
    // A raw pointer is kept so the test can change the printer state and answer after ownership
    // moves; it stays valid until cleanup resets the current system.
    FakePrintSystem* system = fake.get();
    ui::setCurrentPrintSystem(std::move(fake));

    ui::FrmCorvaneMain window(nullptr);
    window.load();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    auto* grid = window.findChild<ui::ResultGrid*>(QStringLiteral("Grd1"));
    QVERIFY(grid);
    // Three rows: the grid counts a heading row besides the two records.
    QTRY_COMPARE(grid->rows(), 3);
    grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    // Messages shown while loading are dropped so the counts below start from zero.
    messages.seen.clear();

    // Stopped: no job, a warning.
    QTest::keyClick(grid, Qt::Key_F7);
    QTRY_COMPARE(messages.seen.size(), 1);
    QVERIFY2(messages.seen[0].text.contains(QStringLiteral("「<i>PDF</i>」已停止")), qPrintable(messages.seen[0].text));
    QCOMPARE(messages.seen[0].icon, QMessageBox::Warning);
    // The plain-text format is why the name "<i>PDF</i>" is shown as written rather than as
    // markup.
    QCOMPARE(messages.seen[0].format, Qt::PlainText);
    QVERIFY(log->printed.isEmpty());

    // Ready: the current row's title, once, and nothing to say.
    system->printer->state = State::Ready;
    // Row 2 holds the second record, so its title 金匱要略 is the one printed.
    grid->setRow(2);
    QTest::keyClick(grid, Qt::Key_F7);
    QCOMPARE(log->printed, QStringList{"<i>PDF</i>: 金匱要略"});
    // Events are processed before counting, so a late message would still be caught; the count
    // staying at 1 shows a sent job says nothing.
    QCoreApplication::processEvents();
    QCOMPARE(messages.seen.size(), 1);

    // Refused by the print server: a warning with its reason.
    system->answer = {Outcome::Refused, QStringLiteral("Destination is not accepting jobs.")};
    // The printer is still ready, so the job is logged (two in all) and the refusal comes back as
    // a second warning.
    QTest::keyClick(grid, Qt::Key_F7);
    QTRY_COMPARE(messages.seen.size(), 2);
    QVERIFY(messages.seen[1].text.contains(QStringLiteral("Destination is not accepting jobs.")));
    QCOMPARE(log->printed.size(), 2);
}

QTEST_MAIN(TitlePrintTest)
#include "titleprint_test.moc"
