#pragma once
// F7: the title of the current row on the default printer, with no dialog: font 12 points,
// two empty lines, the title, end of the document.
//
// A print that cannot happen is said, never passed over: no printer, a printer that is
// stopped (its queue would keep the job without printing it), a printer that refuses jobs,
// a job the printing system did not take. The printing system is behind PrintSystem, so
// each of these can be shown without a print server.

#include "search/base/result.h"

#include <QString>
#include <QPrinter>

#include <memory>
#include <optional>

namespace orlemis::ui {

class PrintSystem {
public:
    enum class State {
        Ready,         // idle or printing: a job is printed in its turn
        Stopped,       // stopped or in error: a job would wait in the queue unprinted
        NotAccepting,  // the queue refuses new jobs
    };
    struct Printer {
        QString name;
        State state = State::Ready;
        QString reason;  // the printing system's own words on the state, when it gives any
    };
    struct Job {
        enum class Outcome {
            Sent,        // handed to the printing system, which took it
            NotStarted,  // the printer could not be opened for the page
            NotSent,     // the page could not be finished and sent
            Refused,     // the printing system answered the job with an error
        };
        Outcome outcome = Outcome::Sent;
        QString reason;  // the printing system's words for a refusal
    };

    virtual ~PrintSystem() = default;
    // The default printer, or nothing when none is installed.
    virtual std::optional<Printer> defaultPrinter() = 0;
    // Prints one page with `title` on the printer named `printerName` (the default printer
    // just asked for): font 12 points, two empty lines, the title.
    virtual Job printTitle(const QString& printerName, const QString& title) = 0;

    // The printer state from what Qt and the print server report. Stopped wins over not
    // accepting: starting the queue is the first thing the user has to do.
    //   (Idle, accepting "true") -> Ready       (Active, none) -> Ready
    //   (Error, any) -> Stopped                 (Idle, "false") -> NotAccepting
    static State stateOf(QPrinter::PrinterState printerState, const QString& acceptingJobs);
};

// The printing system of this machine: Qt's printers, and the print server (CUPS, when its
// library is there) for whether a queue accepts jobs and what it answered to a job.
std::unique_ptr<PrintSystem> makeSystemPrintSystem();

// The one F7 uses: this machine's unless a test put its own here (null puts back this
// machine's).
PrintSystem& currentPrintSystem();
void setCurrentPrintSystem(std::unique_ptr<PrintSystem> system);

// Prints `title` on the default printer of `system`; a failure carries the message for the
// user. A stopped printer or one that refuses jobs gets no job at all.
search::Status printTitle(PrintSystem& system, const QString& title);

}  // namespace orlemis::ui
