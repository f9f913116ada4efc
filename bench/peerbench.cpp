/*
 * Runs the peers' section of the benchmark. It builds a temporary SQLite database and, when rg is
 * found, a one-line-per-record export, then has each peer express every query, checks its rows
 * once against ours, and times it in process and as a whole process beside whole `orlemis search`
 * processes. Results collect in a grid of PeerResult, one per peer and query; the checking pass
 * fills it first and the timing rounds append to it. printPeerTable then reduces each peer's
 * column of that grid to medians, ratios and geometric-mean summaries. The temporary folder, the
 * database and the peers live only for one call to benchPeers.
 */
#include "peerbench.h"

#include "benchutil.h"

#include "search/store/catalogue.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace orlemis::bench {

namespace {

// One peer on one query.
struct PeerResult {
    // When this is empty, every later step for the pair skips it, both the timing rounds and the
    // table row.
    std::optional<PeerCommand> command;  // nothing: the peer cannot express the query
    std::size_t rows = 0;
    // Set by compareRows; printPeerTable counts a row that is not a mismatch as equal only when
    // this is exactly "yes".
    QString same;  // "yes", "+3" (more rows, as the peer's nature allows) or "NO -2 +1"
    bool mismatch = false;
    // Milliseconds, one entry for each successful round: inProcess only for peers that run in
    // process, process only for peers with a program.
    std::vector<double> inProcess, process;
    // Set when any one round's whole process fails; that round adds no time, and the table's note
    // says so.
    bool processFailed = false;
};

// The rows of `theirs` against `ours` as multisets.
//   ours {a, b}, theirs {a, b}      -> "yes"
//   ours {a},    theirs {a, c, d}   -> "+2" when the peer may find more, else "NO -0 +2"
//   ours {a, b}, theirs {a, c}      -> "NO -1 +1"
QString compareRows(RowList ours, RowList theirs, bool mayFindMore, bool& mismatch)
{
    // set_difference needs both ranges sorted; the lists arrive by value, so the callers' lists
    // keep their order.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    RowList missing, extra;
    // Multiset difference: a row twice in ours and once in theirs counts once as missing.
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(missing));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(extra));
    // Missing rows always make a mismatch; extra rows make one only for a peer that may not find
    // more.
    mismatch = !missing.empty() || (!extra.empty() && !mayFindMore);
    if (mismatch)
        return QStringLiteral("NO -%1 +%2").arg(missing.size()).arg(extra.size());
    return extra.empty() ? QStringLiteral("yes") : QStringLiteral("+%1").arg(extra.size());
}

// The query column, padded by display width: CJK characters take two columns.
QString padded(const QString& text, int width)
{
    // Counts UTF-16 units, and each unit at 0x1100 or above counts as two columns. For width 24
    // and "春風", used is 4 and 20 blanks follow; text wider than width gets no padding and is not
    // cut.
    int used = 0;
    for (QChar ch : text)
        used += ch.unicode() >= 0x1100 ? 2 : 1;
    return text + QString(std::max(0, width - used), QLatin1Char(' '));
}

// An empty list means every round failed or the peer never ran that way; it reads as 0, which the
// table prints as "-" and the summaries skip.
double medianOrZero(const std::vector<double>& v) { return v.empty() ? 0 : median(v); }

// Geometric means of two times over the queries both have, and the worst ratio of them.
struct RatioSummary {
    int count = 0;
    double logOurs = 0, logTheirs = 0;
    double worst = 0;
    QString worstQuery;
    void add(double ours, double theirs, const QString& query)
    {
        // Pairs with either time at zero or below are left out, so a missing time never enters the
        // means.
        if (ours <= 0 || theirs <= 0)
            return;
        ++count;
        // Sums logs so the means come out as exp(mean log): times 1 and 4 give a geometric mean of
        // 2.
        logOurs += std::log(ours);
        logTheirs += std::log(theirs);
        // Strictly greater, so on a tie the first query with the worst ratio is kept.
        if (ours / theirs > worst) {
            worst = ours / theirs;
            worstQuery = query;
        }
    }
    // max(1, count) keeps an empty summary from dividing by zero; it then gives exp(0) = 1, but
    // summaryText prints n/a before reading it.
    double ours() const { return std::exp(logOurs / std::max(1, count)); }
    double theirs() const { return std::exp(logTheirs / std::max(1, count)); }
};

QString summaryText(const RatioSummary& s, const QString& oursName, const QString& theirName)
{
    if (s.count == 0)
        return QStringLiteral("n/a");
    // The ratio of the two geometric means equals the geometric mean of the per-query ratios,
    // since both sums cover the same queries.
    return QStringLiteral("%1 %2 ms, %3 %4 ms, ratio %5 (worst %6, %7)")
        .arg(oursName, fmt(s.ours(), 3), theirName, fmt(s.theirs(), 3), fmt(s.ours() / s.theirs(), 3),
             fmt(s.worst, 3), s.worstQuery);
}

// results[i] and oursProcess[i] must belong to queries[i]; all three share indexes.
void printPeerTable(const Peer& peer, const std::vector<PeerBenchQuery>& queries,
                    const std::vector<PeerResult>& results, const std::vector<std::vector<double>>& oursProcess)
{
    const QString n = peer.name();
    out(QStringLiteral("\npeer %1: %2").arg(n, peer.description()));
    // These widths match the row format below so the headers line up; a positive width in
    // QString::arg pads on the left.
    out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
            .arg(padded(QStringLiteral("query"), 24))
            .arg(QStringLiteral("rows"), 7)
            .arg(QStringLiteral("rows p"), 7)
            .arg(QStringLiteral("same"), 10)
            .arg(QStringLiteral("a"), 8)
            .arg(QStringLiteral("p"), 9)
            .arg(QStringLiteral("a/p"), 7)
            .arg(QStringLiteral("proc"), 8)
            .arg(QStringLiteral("p proc"), 8)
            .arg(QStringLiteral("proc/p"), 7)
            .arg(QStringLiteral("note")));
    RatioSummary inProcess, process;
    int expressed = 0, equal = 0, more = 0, mismatched = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const PeerResult& r = results[i];
        const QString label = padded(queries[i].text, 24);
        // An unexpressed query shows only our row count and n/a. It counts in neither the tallies
        // nor the means.
        if (!r.command) {
            out(QStringLiteral("%1 %2 %3").arg(label).arg(queries[i].ours.size(), 7).arg(QStringLiteral("n/a"), 7));
            continue;
        }
        ++expressed;
        // Each expressed query falls in exactly one of mismatched, equal and more.
        if (r.mismatch)
            ++mismatched;
        else if (r.same == QLatin1String("yes"))
            ++equal;
        else
            ++more;
        // Our in-process time comes from the main section; the other three are medians of this
        // run's rounds.
        const double a = queries[i].oursMs, p = medianOrZero(r.inProcess);
        const double proc = medianOrZero(oursProcess[i]), pProc = medianOrZero(r.process);
        inProcess.add(a, p, queries[i].text);
        process.add(proc, pProc, queries[i].text);
        // A time of 0 means none was taken, so the cell prints "-"; a ratio prints "-" when either
        // side is 0.
        auto cell = [](double v, int decimals) { return v > 0 ? fmt(v, decimals) : QStringLiteral("-"); };
        auto ratio = [](double x, double y) { return x > 0 && y > 0 ? fmt(x / y, 3) : QStringLiteral("-"); };
        out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                .arg(label)
                .arg(queries[i].ours.size(), 7)
                .arg(r.rows, 7)
                .arg(r.same, 10)
                .arg(fmt(a, 3), 8)
                .arg(cell(p, 3), 9)
                .arg(ratio(a, p), 7)
                .arg(cell(proc, 2), 8)
                .arg(cell(pProc, 2), 8)
                .arg(ratio(proc, pProc), 7)
                .arg(r.processFailed ? QStringLiteral("its process failed ") + r.command->note : r.command->note));
    }
    out(QStringLiteral("%1 summary: %2 of %3 queries expressed; rows equal %4, more rows by its nature %5, "
                       "mismatched %6")
            .arg(n)
            .arg(expressed)
            .arg(queries.size())
            .arg(equal)
            .arg(more)
            .arg(mismatched));
    // The labels "a" and the peer name follow the header's column names.
    out(QStringLiteral("%1 in process (geometric mean): %2").arg(n, summaryText(inProcess, QStringLiteral("a"), n)));
    out(QStringLiteral("%1 whole process (geometric mean): %2")
            .arg(n, summaryText(process, QStringLiteral("orlemis search"), n)));
}

// The start-up of each program, doing next to nothing: the floor under its process times.
void printStartup(const QString& orlemisProgram, const QString& sqliteProgram, const QString& dbPath,
                  const QString& rgProgram, int rounds)
{
    struct Floor {
        QString label, program;
        QStringList args;
    };
    const std::vector<Floor> floors{
        {QStringLiteral("orlemis statement 明月"), orlemisProgram, {QStringLiteral("statement"), QStringLiteral("明月")}},
        {QStringLiteral("sqlite3 db 'select 1'"), sqliteProgram, {QStringLiteral("-readonly"), dbPath, QStringLiteral("select 1")}},
        {QStringLiteral("rg --version"), rgProgram, {QStringLiteral("--version")}},
    };
    QStringList parts;
    for (const Floor& f : floors) {
        // A program that was not found has an empty path and is left out of the line.
        if (f.program.isEmpty())
            continue;
        std::vector<double> ms;
        // Failed rounds add nothing; if all of them fail, the median prints as 0.
        for (int r = 0; r < rounds; ++r)
            if (const auto t = runProcessMs(f.program, f.args))
                ms.push_back(*t);
        parts << QStringLiteral("%1 %2 ms").arg(f.label, fmt(medianOrZero(ms), 2));
    }
    out(QStringLiteral("process start-up (median of %1): %2").arg(rounds).arg(parts.join(QStringLiteral(", "))));
}

}  // namespace

void benchPeers(const search::Catalogue& catalogue, const QString& storeFolder, const QString& orlemisProgram,
                const std::vector<PeerBenchQuery>& queries, int rounds)
{
    // The order of steps matters: the database and export must exist before the peers that read
    // them, rows are checked before any timing, and tables print only after every round.
    out(QStringLiteral("\npeers: the same rows searched by other tools in this run; medians of %1 rounds, ms (a: "
                       "our search in process, as above; p: the peer in process; proc: a whole `orlemis search` "
                       "process with the cache; p proc: the peer's whole process; same: its rows against ours, "
                       "n/a: it cannot express the query)")
            .arg(rounds));
    // The folder goes away, with the database and the export, when the function returns. The peers
    // hold references to db and catalogue, and peers is destroyed before db.
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        out(QStringLiteral("peers: no temporary folder"));
        return;
    }
    const PeerDatabase db(catalogue, tmp.filePath(QStringLiteral("peers.db")));
    out(db.report());
    const QString sqliteProgram = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString rgProgram = QStandardPaths::findExecutable(QStringLiteral("rg"));
    // Without sqlite3 the FTS5 peers get an empty program, so the timing loop takes only their
    // in-process times.
    if (sqliteProgram.isEmpty())
        out(QStringLiteral("the sqlite3 program is not installed: the FTS5 peers have no whole-process times"));
    std::vector<std::unique_ptr<Peer>> peers;
    peers.push_back(unigramPeer(db, sqliteProgram));
    peers.push_back(trigramPeer(db, sqliteProgram));
    if (rgProgram.isEmpty()) {
        out(QStringLiteral("rg is not installed (Debian package ripgrep): no rg peer"));
    } else {
        const auto start = Clock::now();
        const QString exportFile = exportRecordLines(catalogue, tmp.filePath(QStringLiteral("records.txt")));
        out(QStringLiteral("export for rg, one record a line: %1 ms").arg(fmt(msSince(start), 0)));
        peers.push_back(ripgrepPeer(catalogue, exportFile, rgProgram));
    }
    // Empty program paths are passed through and skipped inside printStartup.
    printStartup(orlemisProgram, sqliteProgram, db.path(), rgProgram, rounds);

    // The rows, checked once before the timing.
    std::vector<std::vector<PeerResult>> results(peers.size(), std::vector<PeerResult>(queries.size()));
    for (std::size_t p = 0; p < peers.size(); ++p) {
        for (std::size_t i = 0; i < queries.size(); ++i) {
            PeerResult& r = results[p][i];
            // express runs once per pair here; the timing loop reuses the stored command rather
            // than expressing again.
            r.command = peers[p]->express(queries[i].query);
            if (!r.command)
                continue;
            const RowList theirs = peers[p]->rows(*r.command);
            r.rows = theirs.size();
            r.same = compareRows(queries[i].ours, theirs, peers[p]->mayFindMore(), r.mismatch);
        }
    }

    // The timing: for each query our process and every peer, in an order that turns from
    // query to query and round to round.
    std::vector<std::vector<double>> oursProcess(queries.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const std::size_t turns = peers.size() + 1;
            for (std::size_t k = 0; k < turns; ++k) {
                // Rotates who goes first. With two peers, turns is 3: round 0 query 0 runs peer 0,
                // peer 1, then ours; query 1 of round 0 and query 0 of round 1 both start at peer
                // 1. No program always runs first.
                const std::size_t which = (k + std::size_t(round) + i) % turns;
                if (which == peers.size()) {
                    const QStringList args{QStringLiteral("search"), QStringLiteral("--folder"), storeFolder,
                                           queries[i].text};
                    // Exit codes 0 and 1 count as success for our process; a failed round just
                    // adds no time.
                    if (const auto ms = runProcessMs(orlemisProgram, args, 1))
                        oursProcess[i].push_back(*ms);
                    continue;
                }
                Peer& peer = *peers[which];
                PeerResult& r = results[which][i];
                if (!r.command)
                    continue;
                if (peer.runsInProcess()) {
                    const auto start = Clock::now();
                    // Repeats the peer's query and discards its rows; only the time is kept.
                    peer.rows(*r.command);
                    r.inProcess.push_back(msSince(start));
                }
                // A peer without a program, such as an FTS5 peer when sqlite3 is missing, gets no
                // whole-process time.
                if (peer.program().isEmpty())
                    continue;
                // okExit comes from the command: the rg peer sets 1, since rg exits with 1 when no
                // line matches.
                if (const auto ms = runProcessMs(peer.program(), r.command->processArgs, r.command->okExit))
                    r.process.push_back(*ms);
                else
                    r.processFailed = true;
            }
        }
    }
    for (std::size_t p = 0; p < peers.size(); ++p)
        printPeerTable(*peers[p], queries, results[p], oursProcess);
}

}  // namespace orlemis::bench
