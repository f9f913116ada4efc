// orlemis-concordancebench: what the concordance (逐處) costs on a result of about 100,000
// hits (run on demand; not a test).
//
//   orlemis-concordancebench [--records N] [--hits-per-record H] [--rounds R]
//   orlemis-concordancebench --folder STORE --query QUERY [--rounds R]
//
// Without --folder, a store of N records (default 20,000) of about 800 characters, each
// holding 桂枝 H times (default 5), is made and searched for 桂枝. Timed, R times each
// (default 5), medians reported, each also as a ratio to the baseline, one search of the
// store from the query to the rows (the search every concordance follows):
//   open        the hits counted and the first screen of 40 lines made (the library), and
//               the same through the widget: setResult and the first screen painted
//   scroll      50 screens of 40 lines one after another: the lines made (the library), and
//               each screen scrolled to and painted (the widget), by the clock and by the
//               processor time of the window's thread; both held against a frame of 16 ms
//   sort        each order from a fresh concordance (every hit read, keys made, sorted), and
//               a second order once the hits are read
//   collocations  following and preceding, one and two characters, from a fresh concordance
//               and once the hits are read; and the widget from setResult until its lists
//               show (they are counted beside the window, every length at once)

#include "benchutil.h"

#include "search/results/concordance.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/queryswitches.h"
#include "search/engine/searchrun.h"
#include "search/base/workshare.h"
#include <ui/concordancemodel.h>
#include <ui/concordanceview.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTreeWidget>

#include "syntheticstore.h"

#include <ctime>
#include <functional>

using namespace orlemis;

namespace {

constexpr int ScreenLines = 40;
constexpr int Screens = 50;
constexpr double FrameMs = 16.0;

const QString Phrases[] = {
    QStringLiteral("太陽病，頭痛發熱，汗出惡風者，"),
    QStringLiteral("傷寒脈浮緩，身不疼但重，乍有輕時，"),
    QStringLiteral("少陽之為病，口苦，咽乾，目眩也。"),
    QStringLiteral("病人身大熱，反欲得衣者，熱在皮膚，"),
    QStringLiteral("下之後，復發汗，晝日煩躁不得眠，"),
    QStringLiteral("發汗後，腹脹滿者，厚朴生薑甘草半夏人參湯主之。"),
};
const QString Formulas[] = {QStringLiteral("桂枝湯主之。"),       QStringLiteral("桂枝加葛根湯主之。"),
                            QStringLiteral("桂枝去芍藥湯主之。"), QStringLiteral("與桂枝二麻黃一湯。"),
                            QStringLiteral("宜桂枝甘草湯。"),     QStringLiteral("桂枝人參湯主之。")};

bool writeStore(const QString& folder, int records, int hitsPerRecord)
{
    return bench::writeSyntheticStore(folder, records, [hitsPerRecord](int i) {
        // About 800 characters; the formulas (each with 桂枝 once) spread through the text.
        QString text;
        unsigned k = unsigned(i) * 2654435761u;
        for (int h = 0; h < hitsPerRecord; ++h) {
            for (int p = 0; p < 5; ++p, k = k * 1103515245u + 12345u)
                text += Phrases[(k >> 16) % 6];
            text += Formulas[(k >> 8) % 6];
        }
        return bench::SyntheticRecord{QStringLiteral("傷寒論%1 第%2條").arg(i % 40).arg(i).toUtf8(),
                                      QStringLiteral("book%1\\d%2.htm").arg(i % 40).arg(i).toUtf8(), text.toUtf8(),
                                      bench::syntheticDate(i)};
    });
}

QString option(const QStringList& args, const QString& name, const QString& fallback = {})
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

double timed(const std::function<void()>& work)
{
    const auto start = bench::Clock::now();
    work();
    return bench::msSince(start);
}

// The median of R runs of `work`, each after `prepare` (not timed).
double medianOf(int rounds, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        prepare();
        ms.push_back(timed(work));
    }
    return bench::median(ms);
}

QString line(const QString& what, double ms, double baseline)
{
    return QStringLiteral("%1 %2 ms  (%3 x search)")
        .arg(what.leftJustified(58), bench::fmt(ms).rightJustified(9), bench::fmt(baseline > 0 ? ms / baseline : 0));
}

// Processor time of this thread, in ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct Spread {
    double median = 0, p95 = 0, slowest = 0;
};
Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {bench::median(ms), ms[ms.size() * 95 / 100], ms.back()};
}

// Lets the window run until the collocations counted beside it are listed.
void waitForCollocations(QApplication& app, ui::ConcordanceView& view)
{
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("followingList"));
    const auto start = bench::Clock::now();
    while (list->topLevelItemCount() == 0 && bench::msSince(start) < 60000) {
        app.processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const std::optional<int> rounds = bench::takeRounds(args, 5);
    const int threads = search::threadCount();
    if (!rounds || (args.contains("--folder") != args.contains("--query"))) {
        bench::out(QStringLiteral("usage: orlemis-concordancebench [--records N] [--hits-per-record H] [--rounds R]\n"
                                  "       orlemis-concordancebench --folder STORE --query QUERY [--rounds R]"));
        return 64;
    }
    QTemporaryDir dir;
    QString folder = option(args, "--folder");
    QString query = option(args, "--query", QStringLiteral("桂枝"));
    if (folder.isEmpty()) {
        folder = dir.path();
        const int records = option(args, "--records", "20000").toInt();
        const int perRecord = option(args, "--hits-per-record", "5").toInt();
        const double ms = timed([&] { writeStore(folder, records, perRecord); });
        bench::out(QStringLiteral("store of %1 records, %2 hits of 桂枝 each: %3 ms")
                       .arg(records)
                       .arg(perRecord)
                       .arg(bench::fmt(ms, 0)));
    }

    const QString conn = search::buildConnString(QDir(folder).absolutePath());
    const search::QueryPlan plan = search::planQuery(query, {});
    const QStringList keywords = search::hitKeywords(plan);
    search::SearchOutcome outcome = search::runSearch(conn, plan);  // the first open, not timed
    if (outcome.kind != search::SearchOutcome::Kind::Rows) {
        bench::out(QStringLiteral("FAILED: ") + outcome.message);
        return 1;
    }
    const auto rows = outcome.rows;
    const double searchMs = medianOf(
        *rounds, [] {}, [&] { outcome = search::runSearch(conn, plan); });
    {
        const search::Concordance probe(rows, keywords, search::ConcordanceCap, threads);
        bench::out(QStringLiteral("query \"%1\": %2 rows, %3 hits, %4 lines%5; %6 threads")
                       .arg(query)
                       .arg(rows->size())
                       .arg(probe.totalHits())
                       .arg(probe.size())
                       .arg(probe.capped() ? QStringLiteral(" (capped)") : QString())
                       .arg(threads));
        if (probe.size() < std::size_t(ScreenLines * Screens)) {
            bench::out(QStringLiteral("FAILED: fewer lines than %1 screens").arg(Screens));
            return 1;
        }
    }
    bench::out(line(QStringLiteral("baseline: the search, query to rows"), searchMs, searchMs));

    // Open: count and the first screen.
    std::unique_ptr<search::Concordance> c;
    const double openMs = medianOf(
        *rounds, [&] { c.reset(); },
        [&] {
            c = std::make_unique<search::Concordance>(rows, keywords, search::ConcordanceCap, threads);
            for (int i = 0; i < ScreenLines; ++i)
                c->line(std::size_t(i), search::DefaultSnippetContext);
        });
    bench::out(line(QStringLiteral("open: hits counted, first 40 lines made"), openMs, searchMs));

    // Scroll: 50 screens of lines, from a fresh concordance each round.
    std::vector<double> screens;
    const double scrollMs = medianOf(
        *rounds, [&] { c = std::make_unique<search::Concordance>(rows, keywords, search::ConcordanceCap, threads); },
        [&] {
            for (int s = 0; s < Screens; ++s) {
                screens.push_back(timed([&] {
                    for (int i = 0; i < ScreenLines; ++i)
                        c->line(std::size_t(s * ScreenLines + i), search::DefaultSnippetContext);
                }));
            }
        });
    bench::out(line(QStringLiteral("scroll: 50 screens of 40 lines made"), scrollMs, searchMs));
    bench::out(QStringLiteral("  a screen of lines: median %1 ms, slowest %2 ms")
                   .arg(bench::fmt(bench::median(screens), 3),
                        bench::fmt(*std::max_element(screens.begin(), screens.end()), 3)));

    // The widget: the result set and the first screen painted, then 50 screens scrolled.
    ui::ConcordanceView view;
    view.resize(1200, 40 * 26 + 80);
    view.show();
    auto* table = view.findChild<QTableView*>(QStringLiteral("concordanceTable"));
    const double widgetOpenMs = medianOf(
        *rounds,
        [&] {
            // The collocations of the round before, counted beside the window, are not
            // left running into this one.
            QThreadPool::globalInstance()->waitForDone();
            view.setResult(nullptr, {});
            app.processEvents();
        },
        [&] {
            view.setResult(rows, keywords);
            table->viewport()->grab();
        });
    bench::out(line(QStringLiteral("widget open: setResult, first screen painted"), widgetOpenMs, searchMs));
    bench::out(QStringLiteral("  lines made for it: %1 (a screen is %2 rows)")
                   .arg(view.model()->linesMade())
                   .arg(table->viewport()->height() / std::max(table->rowHeight(0), 1)));
    // Each screen timed by the clock and by the processor time of this thread: on a
    // machine busy with other work the clock also counts the time spent waiting for a
    // processor, which no code of ours can save.
    std::vector<double> painted, paintedCpu;
    const double widgetScrollMs = medianOf(
        *rounds,
        [&] {
            view.setResult(rows, keywords);
            waitForCollocations(app, view);  // counted beside the window: not while timing
        },
        [&] {
            const int perScreen = table->viewport()->height() / std::max(table->rowHeight(0), 1);
            for (int s = 1; s <= Screens; ++s) {
                const double cpuStart = threadCpuMs();
                painted.push_back(timed([&] {
                    table->verticalScrollBar()->setValue(s * perScreen);
                    table->viewport()->grab();
                }));
                paintedCpu.push_back(threadCpuMs() - cpuStart);
            }
        });
    bench::out(line(QStringLiteral("widget scroll: 50 screens scrolled to and painted"), widgetScrollMs, searchMs));
    const Spread wall = spread(painted), cpu = spread(paintedCpu);
    bench::out(QStringLiteral("  a screen painted, clock:          median %1 ms, 95th percentile %2 ms, slowest %3 ms")
                   .arg(bench::fmt(wall.median), bench::fmt(wall.p95), bench::fmt(wall.slowest)));
    bench::out(QStringLiteral("  a screen painted, processor time: median %1 ms, 95th percentile %2 ms, slowest %3 ms")
                   .arg(bench::fmt(cpu.median), bench::fmt(cpu.p95), bench::fmt(cpu.slowest)));
    auto verdict = [](const Spread& t) {
        return t.slowest <= FrameMs ? QStringLiteral("holds for every screen")
               : t.p95 <= FrameMs   ? QStringLiteral("holds for 95% of screens, not the slowest")
                                    : QStringLiteral("MISSED");
    };
    bench::out(QStringLiteral("  frame of %1 ms: by the clock %2; by processor time %3")
                   .arg(bench::fmt(FrameMs, 0), verdict(wall), verdict(cpu)));
    const double collocationsMs = medianOf(
        *rounds,
        [&] {
            view.setResult(nullptr, {});
            app.processEvents();
        },
        [&] {
            view.setResult(rows, keywords);
            waitForCollocations(app, view);
        });
    bench::out(line(QStringLiteral("widget open until its collocations are shown (counted beside the window)"),
                    collocationsMs, searchMs));

    // Sorts.
    const std::pair<search::ConcordanceOrder, QString> orders[] = {
        {search::ConcordanceOrder::Left, QStringLiteral("left")},
        {search::ConcordanceOrder::Right, QStringLiteral("right")},
        {search::ConcordanceOrder::Form, QStringLiteral("form")},
        {search::ConcordanceOrder::Book, QStringLiteral("book")},
    };
    for (const auto& [sortOrder, name] : orders) {
        // A copy the lambdas can take: a structured binding cannot be captured before C++20
        // compilers caught up (clang 14 refuses it).
        const search::ConcordanceOrder order = sortOrder;
        const double fresh = medianOf(
            *rounds,
            [&] { c = std::make_unique<search::Concordance>(rows, keywords, search::ConcordanceCap, threads); },
            [&] { c->sort(order); });
        const double again = medianOf(
            *rounds,
            [&] {
                c = std::make_unique<search::Concordance>(rows, keywords, search::ConcordanceCap, threads);
                c->sort(order == search::ConcordanceOrder::Left ? search::ConcordanceOrder::Right
                                                                : search::ConcordanceOrder::Left);
            },
            [&] { c->sort(order); });
        bench::out(line(QStringLiteral("sort by %1, hits read first").arg(name), fresh, searchMs));
        bench::out(line(QStringLiteral("sort by %1, hits already read").arg(name), again, searchMs));
    }

    // Collocations.
    for (const int length : {1, 2}) {
        const double fresh = medianOf(
            *rounds,
            [&] { c = std::make_unique<search::Concordance>(rows, keywords, search::ConcordanceCap, threads); },
            [&] {
                c->collocations(search::CollocationSide::Following, length);
                c->collocations(search::CollocationSide::Preceding, length);
            });
        const double again = medianOf(
            *rounds, [] {},
            [&] {
                c->collocations(search::CollocationSide::Following, length);
                c->collocations(search::CollocationSide::Preceding, length);
            });
        bench::out(
            line(QStringLiteral("collocations of %1, both sides, hits read first").arg(length), fresh, searchMs));
        bench::out(
            line(QStringLiteral("collocations of %1, both sides, hits already read").arg(length), again, searchMs));
    }
    return 0;
}
