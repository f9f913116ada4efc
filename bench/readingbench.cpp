// orlemis-readingbench: what the reading columns (hits, snippet) cost on a large result
// (run on demand; not a test).
//
//   orlemis-readingbench [--records N] [--chars C] [--rounds R]
//
// A store of N records (default 100,000) of about C characters each (default 2,000), every
// record holding the keywords, is searched once; then, R times each (default 5), the result
// is bound to a result grid the size of the search window's list and its first screen is
// painted, with the reading columns on and with them off. A second pair of lines does the
// same for a screen in the middle of the result (a jump with the scroll bar). Reported:
// the medians, their ratio, and how many rows were read, which must be about one screen,
// not the result. Then the books of the whole result (every search in the window lists
// them), and for scale, counting the hits of every row of the result.

#include "benchutil.h"

#include "search/results/books.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/querybuilder.h"
#include "search/results/resultexport.h"
#include "search/engine/searchrun.h"
#include <ui/resultgrid.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include "syntheticstore.h"

using namespace orlemis;

namespace {

bool writeStore(const QString& folder, int count, int chars)
{
    return bench::writeSyntheticStore(folder, count, [chars](int i) {
        QString text;
        for (int k = i; text.size() < chars; k = k * 7 + 3)
            text += bench::MedicalPhrases[std::abs(k) % 5];
        return bench::SyntheticRecord{QStringLiteral("書%1 第%2條").arg(i % 40).arg(i).toUtf8(),
                                      QStringLiteral("book%1\\d%2.htm").arg(i % 40).arg(i).toUtf8(), text.toUtf8(),
                                      bench::syntheticDate(i)};
    });
}

int intOption(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

struct Screen {
    double ms = 0;
    int rowsRead = 0;
};

// Binds the rows and paints one screen (the first, or the one in the middle).
Screen paintScreen(ui::ResultGrid& grid, const std::shared_ptr<const search::ResultRows>& rows,
                   const QStringList& keywords, bool columns, bool middle)
{
    const auto start = bench::Clock::now();
    grid.setReadingColumns(columns);
    grid.bindRows(rows);
    grid.gridModel()->setHitKeywords(columns ? keywords : QStringList());
    if (middle)
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    const QPixmap shot = grid.grab();
    Screen s;
    s.ms = bench::msSince(start);
    s.rowsRead = grid.gridModel()->rowsRead();
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const std::optional<int> rounds = bench::takeRounds(args, 5);
    if (!rounds) {
        bench::out(QStringLiteral("usage: orlemis-readingbench [--records N] [--chars C] [--rounds R]"));
        return 64;
    }
    const int records = intOption(args, "--records", 100000);
    const int chars = intOption(args, "--chars", 2000);

    QTemporaryDir dir;
    auto t = bench::Clock::now();
    if (!writeStore(dir.path(), records, chars))
        return 1;
    bench::out(QStringLiteral("store of %1 records, about %2 characters each: %3 ms")
                   .arg(records)
                   .arg(chars)
                   .arg(bench::fmt(bench::msSince(t), 0)));

    const QString query = QStringLiteral("病 浮");
    t = bench::Clock::now();
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(dir.path()), search::buildQuery(query));
    if (outcome.kind != search::SearchOutcome::Kind::Rows) {
        bench::out(QStringLiteral("FAILED: ") + outcome.message);
        return 1;
    }
    bench::out(QStringLiteral("search \"%1\": %2 rows, %3 ms")
                   .arg(query)
                   .arg(outcome.rows->size())
                   .arg(bench::fmt(bench::msSince(t), 0)));
    const QStringList keywords = search::hitKeywords(query);

    // The list at the size it has in a 1920 x 1080 window with the list widened.
    ui::ResultGrid grid;
    grid.resize(700, 900);
    grid.setColWidth(0, 3500);
    grid.setColWidth(1, 0);
    grid.show();

    for (const bool middle : {false, true}) {
        std::vector<double> on, off;
        int readOn = 0, readOff = 0;
        for (int r = 0; r < *rounds; ++r) {
            const Screen a = paintScreen(grid, outcome.rows, keywords, true, middle);
            const Screen b = paintScreen(grid, outcome.rows, keywords, false, middle);
            on.push_back(a.ms);
            off.push_back(b.ms);
            readOn = a.rowsRead;
            readOff = b.rowsRead;
        }
        const double mOn = bench::median(on), mOff = bench::median(off);
        const QString where = middle ? QStringLiteral("a screen in the middle") : QStringLiteral("the first screen");
        bench::out(QStringLiteral("%1, columns on:  %2 ms (%3 rows read)").arg(where, bench::fmt(mOn)).arg(readOn));
        bench::out(QStringLiteral("%1, columns off: %2 ms (%3 rows read)").arg(where, bench::fmt(mOff)).arg(readOff));
        bench::out(QStringLiteral("%1, ratio on/off: %2").arg(where, bench::fmt(mOff > 0 ? mOn / mOff : 0)));
    }

    // The books of the whole result, worked out by every search in the window.
    t = bench::Clock::now();
    const std::vector<search::Book> books = search::listBooks(*outcome.rows);
    bench::out(QStringLiteral("books of all %1 rows: %2 books, %3 ms")
                   .arg(outcome.rows->size())
                   .arg(books.size())
                   .arg(bench::fmt(bench::msSince(t), 1)));

    // For scale: what reading every row would cost (as sorting by hits does).
    const search::HitMatcher matcher(keywords);
    t = bench::Clock::now();
    const std::vector<int> hits = search::countRows(*outcome.rows, matcher, 1);
    bench::out(QStringLiteral("hits of all %1 rows, one thread: %2 ms").arg(hits.size()).arg(bench::fmt(bench::msSince(t), 0)));
    return 0;
}
