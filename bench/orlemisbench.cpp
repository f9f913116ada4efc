// orlemis-bench STORE_FOLDER QUERIES_FILE [--rounds N]
//
// Times, for every query of the file (query box texts, one a line; blank lines and lines
// starting with "#" are skipped), over N rounds with the methods interleaved in one process:
//   a  our search as the program runs it: query text -> rows ready for the grid
//      (runSearch: connection, statement, rows), the store's rows and index loaded;
//   s  the same without the index (--no-index): the scan;
//   b  the same translated statement on stock SQLite, its built-in like, over the store's
//      own database file (a store in our SQLite format), pages cached by the system after
//      the first round; this is what running SQLite over jst.mdb directly costs;
//   m  the same on stock SQLite over a plain table in memory holding the same rows;
//   c  one pass over all content bytes: memchr for a byte that does not occur (the floor).
// and prints the medians, a/s, a/b, a/c, s/c, the row counts of a and b, and geometric means.
// Also the first open of the store, the index build (time, peak memory, cache size), the
// open from the cache, the listing of every record, and the record view of the largest
// document (and of a 1 MB one) against reading and writing its bytes; and a whole
// `orlemis search` process with the cache against the same with --no-index. Last, the
// peers (peerbench.h): SQLite FTS5 (unigram phrases, trigram) and ripgrep over the same
// rows, their rows checked against ours, in process and as whole processes.

#include "recordview.h"

#include "benchutil.h"
#include "peerbench.h"

#include "search/store/catalogue.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/index/storecache.h"
#include "search/index/storeindex.h"
#include "search/query/jetdialect.h"
#include "search/query/likefold.h"
#include "search/base/utf8.h"
#include "search/base/programfolder.h"
#include "search/query/querybuilder.h"
#include "search/query/queryswitches.h"
#include "search/store/resultrows.h"
#include "search/engine/searchrun.h"
#include "search/store/storeheader.h"
#include "search/index/storeload.h"
#include "search/results/viewfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orlemis;

namespace {

using bench::Clock;
using bench::fmt;
using bench::median;
using bench::msSince;
using bench::out;

// Every error in the program ends here: the message and a newline go to stderr as UTF-8 bytes and
// the process exits with 2, which keeps it apart from the 1 that main returns on row mismatches.
[[noreturn]] void fail(const QString& why)
{
    const QByteArray b = (why + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stderr);
    std::exit(2);
}

// Rows as (subject, htm) pairs, for comparing the two engines' answers.
using bench::RowList;

// A null pointer gives an empty list, so a search that returns no rows object compares equal to
// one that returns zero rows.
RowList rowList(const search::ResultRows* rows)
{
    RowList list;
    if (!rows)
        return list;
    list.reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i)
        list.emplace_back(rows->subjectUtf8(i), rows->htmUtf8(i));
    return list;
}

// Stock SQLite: the store's own file, or the catalogue's rows copied into a plain table
// in memory.
class StockDb {
public:
    // Read-only, so timing the built-in like over the store's own file cannot change the file; any
    // failure to open ends the program through fail.
    explicit StockDb(const QString& databaseFile)
    {
        const QByteArray path = databaseFile.toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open ") + databaseFile);
    }

    // All inserts run inside one begin/commit pair, so the fill is a single transaction.
    // Parameters are bound in Catalogue column order (index c + 1, since SQLite counts parameters
    // from 1), so the table's columns must follow that order. A missing value becomes SQL NULL.
    explicit StockDb(const search::Catalogue& cat)
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            fail(QStringLiteral("cannot open an SQLite database in memory"));
        exec("create table maindata(subject text, htm text, content text, date text)");
        exec("begin");
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(m_db, "insert into maindata values(?,?,?,?)", -1, &ins, nullptr);
        for (std::size_t r = 0; r < cat.size(); ++r) {
            for (int c = 0; c < search::Catalogue::ColumnCount; ++c) {
                const auto v = cat.value(r, search::Catalogue::Column(c));
                if (v)
                    sqlite3_bind_text64(ins, c + 1, v->data(), v->size(), SQLITE_STATIC, SQLITE_UTF8);
                else
                    sqlite3_bind_null(ins, c + 1);
            }
            // SQLITE_STATIC tells SQLite not to copy the text, so the bytes each value points to
            // must stay valid until this step has used them.
            if (sqlite3_step(ins) != SQLITE_DONE)
                fail(QStringLiteral("cannot fill the stock table: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
            // Reset makes the same prepared statement ready for the next row; each parameter is
            // bound again on the next pass, so nothing carries over between rows.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("commit");
    }
    ~StockDb() { sqlite3_close(m_db); }

    // The first two columns of every result row are read as subject and htm and appended in the
    // order SQLite returns them. The row order matters because the comparisons with our engine's
    // rows are order-sensitive. Any prepare or step error ends the program.
    std::shared_ptr<search::ResultRows> run(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("stock SQLite rejects the statement: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        auto rows = std::make_shared<search::ResultRows>();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // sqlite3_column_text returns null for SQL NULL, which becomes an empty view. The byte
            // count is read after the text, so it is the length of the text just returned.
            auto text = [&](int column) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                return std::string_view(p ? p : "", p ? std::size_t(sqlite3_column_bytes(stmt, column)) : 0);
            };
            rows->append(text(0), text(1));
        }
        sqlite3_finalize(stmt);
        // The loop stops on any result other than SQLITE_ROW, and only SQLITE_DONE counts as a
        // normal end.
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("stock SQLite failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        return rows;
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    // Opened by either constructor and closed by the destructor.
    sqlite3* m_db = nullptr;
};

// Both likes mean the same for keywords without classes and without Latin letters beyond
// ASCII (the built-in like folds ASCII letters only).
bool likesAgree(const QStringList& keywords)
{
    // Any keyword containing '[' makes the query not comparable, because our like has classes. Any
    // code point of 0x80 or above for which isCaseInsensitiveLetter holds also rules it out. For
    // example, "fever" and "發熱" pass, while "[桂麻]" and a keyword with "É" fail.
    for (const QString& k : keywords) {
        const std::string u = k.toStdString();
        if (u.find('[') != std::string::npos)
            return false;
        for (std::size_t pos = 0; pos < u.size();) {
            // nextCodePoint advances pos past the code point it decodes, which moves the loop
            // forward.
            const char32_t c = search::nextCodePoint(u, pos);
            if (c >= 0x80 && search::isCaseInsensitiveLetter(c))
                return false;
        }
    }
    return true;
}

// One line of the queries file. It holds its built query and its SQLite translation, plus one
// timing vector per method (a, aw, s, b, m, c), each holding milliseconds with one entry per timed
// round.
struct Query {
    QString text;
    search::BuiltQuery built;
    std::string sql;
    // When false, a row difference against b is shown in parentheses and not counted as a
    // mismatch.
    bool comparable = true;
    std::vector<double> a, aw, s, b, m, c;
    std::size_t rowsA = 0, rowsB = 0;
    bool same = true;      // identical rows, in the same order (a and b)
    bool sameScan = true;  // a and s
    bool plain = true;     // keywords without pattern characters
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Seven rounds unless --rounds says otherwise. What takeRounds leaves in args must be exactly
    // the store folder and the queries file.
    const std::optional<int> roundsOption = bench::takeRounds(args, 7);
    if (!roundsOption)
        fail(QStringLiteral("--rounds needs a positive number"));
    const int rounds = *roundsOption;
    if (args.size() != 2)
        fail(QStringLiteral("usage: orlemis-bench STORE_FOLDER QUERIES_FILE [--rounds N]"));
    // Made absolute so that the connection string and the `orlemis search` processes started later
    // name the same folder.
    const QString folder = QDir(args[0]).absolutePath();
    const QString connString = search::buildConnString(folder);

    // Queries.
    QFile qf(args[1]);
    if (!qf.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read ") + args[1]);
    std::vector<Query> queries;
    // "@v 人參", "@p 桂枝芍藥", "@a 明月 !春風", "@vp ...": the query under the switches
    // (variants, punctuation skipped, advanced syntax), timed in a section of its own.
    struct SwitchQuery {
        QString text;
        search::QueryPlan plan;
        std::vector<double> a, s;
        std::size_t rowsA = 0, rowsS = 0;
        bool same = true;
    };
    std::vector<SwitchQuery> switchQueries;
    for (const QByteArray& raw : qf.readAll().split('\n')) {
        // Carriage returns are removed so a file with CRLF line ends gives the same query texts.
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The flags are the characters between '@' and the first space. For example, "@vp 桂枝"
        // turns on variants and ignorePunct and plans "桂枝". With no space, space is -1, so
        // line.mid(0) plans the whole line.
        if (line.startsWith(QLatin1Char('@'))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            const QString flags = line.mid(1, space - 1);
            search::QuerySwitches switches;
            switches.variants = flags.contains(QLatin1Char('v'));
            switches.ignorePunct = flags.contains(QLatin1Char('p'));
            switches.advanced = flags.contains(QLatin1Char('a'));
            SwitchQuery q;
            q.text = line;
            q.plan = search::planQuery(line.mid(space + 1), switches);
            switchQueries.push_back(std::move(q));
            continue;
        }
        // A plain line is built as the query box would build it, then translated from the Jet
        // statement into SQLite SQL for b and m. A line that cannot be translated ends the
        // program.
        Query q;
        q.text = line;
        q.built = search::buildQuery(line);
        const auto sql = search::translateJetStatement(q.built.sqlText);
        if (!sql)
            fail(QStringLiteral("cannot translate the statement of ") + line + QStringLiteral(": ") + sql.error());
        q.sql = sql.value();
        q.comparable = likesAgree(q.built.keywords);
        // A keyword with '%', '_' or '[' is a pattern, so the query leaves the plain set used for
        // the small-query worst case and for the process runs.
        for (const QString& k : q.built.keywords)
            if (k.contains(QLatin1Char('%')) || k.contains(QLatin1Char('_')) || k.contains(QLatin1Char('[')))
                q.plain = false;
        queries.push_back(std::move(q));
    }

    // First open: the store's rows read from the file (its cache left aside).
    search::setStoreCacheEnabled(false);
    // Without this, an earlier load of the catalogue could be reused and the first-open time would
    // not include reading the file.
    search::clearCatalogueCache();
    auto t0 = Clock::now();
    search::Connection first;
    if (search::Status s = first.open(connString); !s)
        fail(s.error());
    const double firstOpenMs = msSince(t0);
    const std::shared_ptr<const search::Catalogue> cat = first.catalogue();
    // A view into the catalogue's content bytes; cat holds the catalogue for the rest of main, so
    // the view stays valid for every floor pass.
    const std::string_view buffer = cat->contentBuffer();

    out(QStringLiteral("store %1 (%2, %3 bytes)")
            .arg(folder, QFileInfo(first.databasePath()).fileName())
            .arg(QFileInfo(first.databasePath()).size()));
    // The content byte count is raised to at least 1 so that an empty store does not divide by
    // zero.
    out(QStringLiteral("records %1, content %2 MB; in memory: texts %3 MB = %4 x content bytes")
            .arg(cat->size())
            .arg(fmt(cat->contentBytes() / 1e6))
            .arg(fmt(cat->textBytes() / 1e6))
            .arg(fmt(double(cat->textBytes()) / double(std::max<std::size_t>(1, cat->contentBytes())), 3)));
    out(QStringLiteral("first open (read the file into memory): %1 ms").arg(fmt(firstOpenMs, 1)));

    // The index: built once, published for the searches, and written to the cache.
    {
        // Peak memory is taken relative to the resident size just before the build, so the
        // catalogue already in memory is not counted. The values are in KB, so peak / 1024 is MB
        // and peak * 1024 / content is a ratio of bytes.
        const long rssBefore = bench::residentKb();
        bench::resetPeakKb();
        t0 = Clock::now();
        std::shared_ptr<const search::ContentIndex> index = search::ContentIndex::build(*cat);
        const double buildMs = msSince(t0);
        const long peak = bench::peakKb() - rssBefore;
        // Published before any search is timed, so every a and aw run below uses this index.
        search::publishIndex(cat, index);
        t0 = Clock::now();
        // On success the value is the path of the cache file, whose size is reported below.
        const auto written = search::writeStoreCache(first.databasePath(), *cat, *index);
        const double writeMs = msSince(t0);
        if (!written)
            fail(written.error());
        const double content = double(std::max<std::size_t>(1, cat->contentBytes()));
        out(QStringLiteral("index: %1 blocks, %2 keys (characters and pairs), lists %3 MB")
                .arg(index->blockCount())
                .arg(index->keyCount())
                .arg(fmt(index->parts().lists.size() / 1e6, 1)));
        out(QStringLiteral("index build: %1 ms (%2 x first open), peak memory +%3 MB (%4 x content); index %5 MB "
                           "(%6 x content); cache file written in %7 ms: %8 MB (%9 x content)")
                .arg(fmt(buildMs, 1))
                .arg(fmt(buildMs / firstOpenMs, 2))
                .arg(fmt(peak / 1024.0, 1))
                .arg(fmt(peak * 1024.0 / content, 2))
                .arg(fmt(index->bytes() / 1e6, 1))
                .arg(fmt(double(index->bytes()) / content, 2))
                .arg(fmt(writeMs, 1))
                .arg(fmt(QFileInfo(written.value()).size() / 1e6, 1))
                .arg(fmt(double(QFileInfo(written.value()).size()) / content, 2)));
        // The cache is opened five times and the median is reported; a cache that fails to open
        // even once ends the program.
        std::vector<double> opens;
        for (int r = 0; r < 5; ++r) {
            t0 = Clock::now();
            const std::optional<search::CachedStore> cached = search::openStoreCache(first.databasePath());
            opens.push_back(msSince(t0));
            if (!cached)
                fail(QStringLiteral("the cache just written does not open"));
        }
        out(QStringLiteral("open from the cache (map and check): %1 ms (%2 x first open)")
                .arg(fmt(median(opens), 1))
                .arg(fmt(median(opens) / firstOpenMs, 3)));
    }

    t0 = Clock::now();
    StockDb memoryStock(*cat);
    out(QStringLiteral("stock engine m: plain SQLite table in memory with the same rows, built in %1 ms; "
                       "built-in like")
            .arg(fmt(msSince(t0), 1)));
    // b runs over the store's file when the store is in our SQLite format, else over memory.
    std::unique_ptr<StockDb> fileStock;
    // b uses the store's own file only for the SQLite format, so fileStock stays empty for an
    // Access store and stock falls back to memoryStock.
    if (search::detectStoreFormat(first.databasePath()).value() == search::StoreFormat::SQLite)
        fileStock = std::make_unique<StockDb>(first.databasePath());
    StockDb& stock = fileStock ? *fileStock : memoryStock;
    out(fileStock ? QStringLiteral("stock engine b: SQLite over the store's file %1, built-in like")
                        .arg(first.databasePath())
                  : QStringLiteral("stock engine b: the store is no SQLite file; b runs in memory like m"));

    // The floor: a byte that occurs nowhere in the content.
    int absent = -1;
    {
        // A table of seen byte values over the whole content. The candidates are tried in the
        // order listed, and the first one that never occurs becomes the floor byte, so memchr must
        // read every content byte.
        bool seen[256] = {};
        for (unsigned char ch : buffer)
            seen[ch] = true;
        for (int v : {0xFF, 0xFE, 0xC0, 0xC1, 0xF8, 0x01})
            if (!seen[v]) {
                absent = v;
                break;
            }
        if (absent < 0)
            fail(QStringLiteral("every byte value occurs in the content"));
    }
    // The volatile store keeps the memchr result in use, so the call cannot be dropped as having
    // no effect.
    const void* volatile sink = nullptr;
    auto floorPass = [&] {
        const auto start = Clock::now();
        sink = std::memchr(buffer.data(), absent, buffer.size());
        return msSince(start);
    };

    // The listing of every record ("mod1"), a and b.
    Query listing;
    // The empty query builds the statement that lists every record; it runs only through a, b and
    // m, never through s or aw.
    listing.text = QStringLiteral("(empty query: mod1, every record)");
    listing.built = search::buildQuery(QString());
    listing.sql = search::translateJetStatement(listing.built.sqlText).value();

    // keep is false in the warm-up round, so nothing is recorded then. When rows is given, the
    // result is also returned as pairs for comparison. A missing rows object counts as 0 rows.
    auto runA = [&](Query& q, bool keep, RowList* rows) {
        const auto start = Clock::now();
        const search::SearchOutcome o = search::runSearch(connString, q.built);
        const double ms = msSince(start);
        if (o.kind == search::SearchOutcome::Kind::Failed)
            fail(QStringLiteral("search failed: ") + o.message);
        if (keep) {
            q.a.push_back(ms);
            q.rowsA = o.rows ? o.rows->size() : 0;
        }
        if (rows)
            *rows = rowList(o.rows.get());
    };
    // The same search once more straight after the first: what the search itself costs
    // while the processor's caches still hold the index and the program (the first run
    // follows other methods, which leave them cold).
    auto runAW = [&](Query& q) {
        const auto start = Clock::now();
        const search::SearchOutcome o = search::runSearch(connString, q.built);
        q.aw.push_back(msSince(start));
        if (o.kind == search::SearchOutcome::Kind::Failed)
            fail(QStringLiteral("search failed: ") + o.message);
    };
    // The third argument false runs the search without the index, which is the scan.
    auto runS = [&](Query& q, bool keep, RowList* rows) {
        const auto start = Clock::now();
        const search::SearchOutcome o = search::runSearch(connString, q.built, false);
        const double ms = msSince(start);
        if (o.kind == search::SearchOutcome::Kind::Failed)
            fail(QStringLiteral("search failed: ") + o.message);
        if (keep)
            q.s.push_back(ms);
        if (rows)
            *rows = rowList(o.rows.get());
    };
    // Failures are handled inside StockDb::run, which ends the program, so there is no outcome to
    // check here.
    auto runB = [&](Query& q, bool keep, RowList* rows) {
        const auto start = Clock::now();
        const auto r = stock.run(q.sql);
        const double ms = msSince(start);
        if (keep) {
            q.b.push_back(ms);
            q.rowsB = r->size();
        }
        if (rows)
            *rows = rowList(r.get());
    };
    // Only the time is kept; m's rows are never compared.
    auto runM = [&](Query& q) {
        const auto start = Clock::now();
        memoryStock.run(q.sql);
        q.m.push_back(msSince(start));
    };

    // Round 0 warms up and compares the rows; it is not timed.
    for (Query* q : [&] {
             // The listing comes first, then every query in file order. Each one runs a, s and b
             // once, untimed, and the results set same (a against b) and sameScan (a against s).
             std::vector<Query*> all{&listing};
             for (Query& x : queries)
                 all.push_back(&x);
             return all;
         }()) {
        RowList ra, rs, rb;
        runA(*q, false, &ra);
        runS(*q, false, &rs);
        runB(*q, false, &rb);
        q->same = ra == rb;
        q->sameScan = ra == rs;
    }
    // Because (r + i) % 3 changes with both the round and the query, each query meets all three
    // method orders within three rounds. For example, r = 0, i = 1 gives case 1: b, m and the
    // floor before a, aw and s. In every order aw comes straight after a.
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < queries.size(); ++i) {
            Query& q = queries[i];
            // Rotate the order of the methods from query to query and round to round.
            switch ((r + i) % 3) {
            case 0:
                runA(q, true, nullptr);
                runAW(q);
                runS(q, true, nullptr);
                runB(q, true, nullptr);
                runM(q);
                q.c.push_back(floorPass());
                break;
            case 1:
                runB(q, true, nullptr);
                runM(q);
                q.c.push_back(floorPass());
                runA(q, true, nullptr);
                runAW(q);
                runS(q, true, nullptr);
                break;
            default:
                q.c.push_back(floorPass());
                runS(q, true, nullptr);
                runA(q, true, nullptr);
                runAW(q);
                runM(q);
                runB(q, true, nullptr);
                break;
            }
        }
        // The listing always runs in the same order at the end of each round.
        runA(listing, true, nullptr);
        runB(listing, true, nullptr);
        runM(listing);
        listing.c.push_back(floorPass());
    }

    out(QStringLiteral("\nmedians of %1 rounds, ms (a: our search with the index; aw: a again straight after a; "
                       "s: our scan, --no-index; b: stock SQLite like over the store file; m: stock SQLite like in "
                       "memory; c: memchr floor)")
            .arg(rounds));
    out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
            .arg(QStringLiteral("query"), -24)
            .arg(QStringLiteral("rows a"), 7)
            .arg(QStringLiteral("rows b"), 7)
            .arg(QStringLiteral("same"), 5)
            .arg(QStringLiteral("a"), 8)
            .arg(QStringLiteral("aw"), 8)
            .arg(QStringLiteral("s"), 8)
            .arg(QStringLiteral("b"), 8)
            .arg(QStringLiteral("m"), 8)
            .arg(QStringLiteral("c"), 7)
            .arg(QStringLiteral("s/a"), 8)
            .arg(QStringLiteral("s/aw"), 8)
            .arg(QStringLiteral("a/b"), 8)
            .arg(QStringLiteral("s/c"), 6)
            .arg(QStringLiteral("a/c"), 7));
    // Logarithms of the ratios are summed and later divided by the query count, giving geometric
    // means. The worst s/a starts high and takes the minimum, because the smallest speedup is the
    // worst. The worst s/c takes the maximum.
    double logAB = 0, logAM = 0, logAC = 0, logSA = 0, logSC = 0, worstSC = 0;
    double worstSmallSA = 1e300, worstSA = 1e300, logSAW = 0, worstSmallSAW = 1e300;
    int mismatches = 0, smallPlain = 0;
    for (const Query& q : queries) {
        const double a = median(q.a), sc = median(q.s), b = median(q.b), mem = median(q.m), c = median(q.c);
        const double aw = median(q.aw);
        logSAW += std::log(sc / aw);
        logAB += std::log(a / b);
        logAM += std::log(a / mem);
        logAC += std::log(a / c);
        logSA += std::log(sc / a);
        logSC += std::log(sc / c);
        worstSC = std::max(worstSC, sc / c);
        worstSA = std::min(worstSA, sc / a);
        // The small set counts only plain queries of at most 1,000 rows.
        if (q.plain && q.rowsA <= 1000) {
            worstSmallSA = std::min(worstSmallSA, sc / a);
            worstSmallSAW = std::min(worstSmallSAW, sc / aw);
            ++smallPlain;
        }
        // A non-comparable query shows "(yes)" or "(no)" and never adds a mismatch. "SCAN"
        // replaces any label and always counts, because a and s run the same engine and must
        // agree.
        QString same = q.same ? QStringLiteral("yes") : QStringLiteral("NO");
        if (!q.comparable)
            same = q.same ? QStringLiteral("(yes)") : QStringLiteral("(no)");
        else if (!q.same)
            ++mismatches;
        if (!q.sameScan) {
            same = QStringLiteral("SCAN");
            ++mismatches;
        }
        // The query column is padded by display width: CJK characters take two columns.
        QString label = q.text;
        // Display width counts each code unit of 0x1100 or above as two columns. For example, "發熱
        // fever" is 2×2 + 6 = 10 wide and gets 14 spaces of padding.
        int width = 0;
        for (QChar ch : label)
            width += ch.unicode() >= 0x1100 ? 2 : 1;
        label += QString(std::max(0, 24 - width), QLatin1Char(' '));
        out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
                .arg(label)
                .arg(q.rowsA, 7)
                .arg(q.rowsB, 7)
                .arg(same, 5)
                .arg(fmt(a, 3), 8)
                .arg(fmt(aw, 3), 8)
                .arg(fmt(sc), 8)
                .arg(fmt(b), 8)
                .arg(fmt(mem), 8)
                .arg(fmt(c), 7)
                .arg(fmt(sc / a, 1), 8)
                .arg(fmt(sc / aw, 1), 8)
                .arg(fmt(a / b, 4), 8)
                .arg(fmt(sc / c, 2), 6)
                .arg(fmt(a / c, 3), 7));
    }
    // At least 1, so an empty queries file yields geometric means of exp(0) = 1 rather than
    // dividing by zero.
    const double n = double(std::max<std::size_t>(1, queries.size()));
    out(QStringLiteral("summary: %1 queries; index against scan: geometric mean s/a %2, worst s/a %3, worst s/a "
                       "of the %4 plain queries of at most 1,000 rows %5; against stock SQLite: geometric mean a/b "
                       "%6 (1/%7), a/m %8 (1/%9); scan against the floor: geometric mean s/c %10, worst %11; "
                       "a/c %12; row mismatches (a against s, and against b where both likes agree): %13")
            .arg(queries.size())
            .arg(fmt(std::exp(logSA / n), 1))
            .arg(fmt(worstSA, 2))
            .arg(smallPlain)
            .arg(fmt(smallPlain ? worstSmallSA : 0, 1))
            .arg(fmt(std::exp(logAB / n), 4))
            .arg(fmt(1 / std::exp(logAB / n), 1))
            .arg(fmt(std::exp(logAM / n), 4))
            .arg(fmt(1 / std::exp(logAM / n), 1))
            .arg(fmt(std::exp(logSC / n), 2))
            .arg(fmt(worstSC, 2))
            .arg(fmt(std::exp(logAC / n), 3))
            .arg(mismatches));
    out(QStringLiteral("summary, the search again straight after itself (aw): geometric mean s/aw %1, worst s/aw of "
                       "the plain queries of at most 1,000 rows %2")
            .arg(fmt(std::exp(logSAW / n), 1))
            .arg(fmt(smallPlain ? worstSmallSAW : 0, 1)));

    // The switches: our search with the index against the scan, rows compared.
    if (!switchQueries.empty()) {
        // Returns the time and the rows as pairs, and stores the row count through the reference,
        // so the last timed run sets rowsA and rowsS.
        auto runPlan = [&](const search::QueryPlan& plan, bool useIndex, std::size_t& rows) {
            const auto start = Clock::now();
            const search::SearchOutcome o = search::runSearch(connString, plan, useIndex);
            const double ms = msSince(start);
            if (o.kind == search::SearchOutcome::Kind::Failed)
                fail(QStringLiteral("search failed: ") + o.message);
            rows = o.rows ? o.rows->size() : 0;
            return std::make_pair(ms, rowList(o.rows.get()));
        };
        for (SwitchQuery& q : switchQueries) {
            // The first pair is untimed and only compares rows. The timed rounds then alternate
            // which of a and s goes first.
            const auto a = runPlan(q.plan, true, q.rowsA);
            const auto sc = runPlan(q.plan, false, q.rowsS);
            q.same = a.second == sc.second;
            for (int r = 0; r < rounds; ++r) {
                if (r % 2 == 0) {
                    q.a.push_back(runPlan(q.plan, true, q.rowsA).first);
                    q.s.push_back(runPlan(q.plan, false, q.rowsS).first);
                } else {
                    q.s.push_back(runPlan(q.plan, false, q.rowsS).first);
                    q.a.push_back(runPlan(q.plan, true, q.rowsA).first);
                }
            }
        }
        out(QStringLiteral("\nswitches (@v variants, @p punctuation skipped): medians of %1 rounds, ms (a: with the "
                           "index; s: --no-index)")
                .arg(rounds));
        double logSA = 0;
        int mismatches = 0;
        for (const SwitchQuery& q : switchQueries) {
            const double a = median(q.a), sc = median(q.s);
            logSA += std::log(sc / a);
            if (!q.same)
                ++mismatches;
            out(QStringLiteral("%1 rows %2 same %3 a %4 s %5 s/a %6 (%7)")
                    .arg(q.text, -16)
                    .arg(q.rowsA, 6)
                    .arg(q.same ? QStringLiteral("yes") : QStringLiteral("NO"))
                    .arg(fmt(a, 3), 8)
                    .arg(fmt(sc), 8)
                    .arg(fmt(sc / a, 1), 7)
                    .arg(q.plan.built.keywords.join(QLatin1Char(' '))));
        }
        // switchQueries is not empty inside this branch, so the division is by at least 1.
        out(QStringLiteral("switches summary: %1 queries; geometric mean s/a %2; row mismatches %3")
                .arg(switchQueries.size())
                .arg(fmt(std::exp(logSA / double(switchQueries.size())), 1))
                .arg(mismatches));
    }
    out(QStringLiteral("listing of every record (mod1): a %1 ms, b %2 ms, m %3 ms, a/b %4, %5 rows, same rows: %6")
            .arg(fmt(median(listing.a)), fmt(median(listing.b)), fmt(median(listing.m)))
            .arg(fmt(median(listing.a) / median(listing.b), 3))
            .arg(listing.rowsA)
            .arg(listing.same ? QStringLiteral("yes") : QStringLiteral("NO")));

    // The record view.
    QString largest;
    qint64 largestSize = -1;
    // Each record's htm is resolved under the program folder with a leading backslash, and the
    // largest file wins. Records without htm are skipped. largestSize starts at -1, so the first
    // resolved path is taken even when its size reads as 0.
    for (std::size_t r = 0; r < cat->size(); ++r) {
        const auto htm = cat->htm(r);
        if (!htm)
            continue;
        const QString path = search::resolveStoredPath(
            search::programPath(folder, QStringLiteral("\\") + QString::fromUtf8(htm->data(), qsizetype(htm->size()))));
        const qint64 size = QFileInfo(path).size();
        if (size > largestSize) {
            largestSize = size;
            largest = path;
        }
    }
    QTemporaryDir tmp;
    if (largest.isEmpty() || !tmp.isValid()) {
        out(QStringLiteral("record view: no document found"));
    } else {
        const QStringList keywords{QStringLiteral("之"), QStringLiteral("不"), QStringLiteral("人")};
        // A 1 MB document: the largest one repeated.
        const QString big = tmp.filePath(QStringLiteral("big.htm"));
        {
            QFile src(largest);
            src.open(QIODevice::ReadOnly);
            const QByteArray once = src.readAll();
            QByteArray bytes;
            // The document is repeated until it reaches at least 1 MiB; the empty check stops the
            // loop when the source reads as nothing.
            while (!once.isEmpty() && bytes.size() < (1 << 20))
                bytes += once;
            QFile dst(big);
            dst.open(QIODevice::WriteOnly);
            dst.write(bytes);
        }
        const QString view = tmp.filePath(QStringLiteral("TmpVELORA.htm"));
        for (const QString& doc : {largest, big}) {
            std::vector<double> tv, tc;
            qint64 written = 0;
            // Round 0 is run but not kept, as a warm-up. Both steps write to the same view path,
            // so the copy overwrites the marked view each round.
            for (int r = 0; r < rounds + 1; ++r) {
                auto s = Clock::now();
                written = search::markToViewFile(QFileInfo(doc).absolutePath(), view, QFileInfo(doc).fileName(),
                                                 keywords.join(QLatin1Char(' ')))
                              .bytesWritten;
                const double v = msSince(s);
                s = Clock::now();
                bench::copyBytes(doc, view);
                const double c = msSince(s);
                if (r > 0) {
                    tv.push_back(v);
                    tc.push_back(c);
                }
            }
            out(QStringLiteral("record view of %1 (%2 bytes, keywords 之 不 人, %3 bytes written): %4 ms; "
                               "read+write its bytes %5 ms; ratio %6")
                    .arg(doc == big ? QStringLiteral("a 1 MB document (the largest repeated)")
                                    : QStringLiteral("the largest document ") + QDir(folder).relativeFilePath(doc))
                    .arg(QFileInfo(doc).size())
                    .arg(written)
                    .arg(fmt(median(tv)), fmt(median(tc)))
                    .arg(fmt(median(tv) / median(tc), 2)));
        }
    }

    // A whole `orlemis search` process, as a script runs it: with the fresh cache written
    // above, and with --no-index (the store read from its file and scanned).
    {
        // At most the first three plain queries in file order are run as whole processes.
        std::vector<const Query*> picked;
        for (const Query& q : queries) {
            if (q.plain && picked.size() < 3)
                picked.push_back(&q);
        }
        std::vector<double> withCache, without;
        // The timing includes starting the process. A run that does not finish within 120,000 ms,
        // does not exit normally, or exits with a code above 1 ends the program.
        auto runProcess = [&](const Query& q, bool index) {
            QStringList args{QStringLiteral("search"), QStringLiteral("--folder"), folder};
            if (!index)
                args << QStringLiteral("--no-index");
            args << q.text;
            QProcess p;
            const auto start = Clock::now();
            p.start(QStringLiteral(ORLEMIS_EXECUTABLE), args);
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1)
                fail(QStringLiteral("orlemis search failed: ") + QString::fromUtf8(p.readAllStandardError()));
            return msSince(start);
        };
        for (int r = 0; r < rounds; ++r) {
            for (const Query* q : picked) {
                if (r % 2 == 0) {
                    withCache.push_back(runProcess(*q, true));
                    without.push_back(runProcess(*q, false));
                } else {
                    without.push_back(runProcess(*q, false));
                    withCache.push_back(runProcess(*q, true));
                }
            }
        }
        QStringList texts;
        for (const Query* q : picked)
            texts << q->text;
        out(QStringLiteral("whole orlemis search process (%1): with the cache %2 ms, --no-index %3 ms, ratio %4")
                .arg(texts.join(QStringLiteral(", ")), fmt(median(withCache)), fmt(median(without)))
                .arg(fmt(median(withCache) / median(without), 3)));
    }

    // Each query is run once more, untimed, to give the peers our rows to check against; its
    // reported time is the median of the a rounds already taken.
    std::vector<bench::PeerBenchQuery> peerQueries;
    for (const Query& q : queries) {
        bench::PeerBenchQuery p;
        p.text = q.text;
        for (const QString& k : q.built.keywords)
            p.query.keywords.push_back(k.toStdString());
        p.query.any = q.built.mode == search::SearchMode::Any;
        p.ours = rowList(search::runSearch(connString, q.built).rows.get());
        p.oursMs = median(q.a);
        peerQueries.push_back(std::move(p));
    }
    bench::benchPeers(*cat, folder, QStringLiteral(ORLEMIS_EXECUTABLE), peerQueries, rounds);
    (void)sink;
    // Mismatches counted in the main table and in the switches table are separate counts; only the
    // main table's count decides this exit code of 1, apart from fail's 2.
    return mismatches == 0 ? 0 : 1;
}
