// orlemis-accessbench ACCESS_FOLDER SQLITE_FOLDER QUERIES_FILE [--rounds N]
//
// Compares, in one process, a content store whose jst.mdb is an Access (Jet 4) file with
// its twin in our SQLite format holding the same rows (checked first, value by value):
//   first open    the catalogue cache emptied, then the first search as the program runs it
//                 (runSearch of the empty query: the file is read, every record listed);
//                 also the file read alone (loadCatalogue);
//   later search  every query of the file (query box texts, one a line; "#" starts a
//                 comment line) with the rows already loaded, as every search after the
//                 first one runs.
// Both stores are timed alternately in each of N rounds; medians are printed side by side
// with the ratio Access / SQLite. The files are in the system's page cache after the first
// round (and usually before it): the figures are for reading and decoding, not for a disk.

#include "benchutil.h"

#include "search/store/catalogue.h"
#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/store/resultrows.h"
#include "search/engine/searchrun.h"
#include "search/store/storeheader.h"
#include "search/index/storeload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orlemis;

namespace {

using bench::Clock;
using bench::fmt;
using bench::median;
using bench::msSince;
using bench::out;

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "orlemis-accessbench: %s\n", why.toUtf8().constData());
    std::exit(1);
}

struct Store {
    QString name;
    QString connString;
    QString path;
};

// One timed search; returns the milliseconds and the number of rows.
double timeSearch(const Store& store, const search::BuiltQuery& query, std::size_t* rows)
{
    const auto start = Clock::now();
    const search::SearchOutcome o = search::runSearch(store.connString, query);
    const double ms = msSince(start);
    if (o.kind == search::SearchOutcome::Kind::Failed)
        fail(store.name + QStringLiteral(": search failed: ") + o.message);
    *rows = o.rows ? o.rows->size() : 0;
    return ms;
}

struct Line {
    QString label;
    search::BuiltQuery built;
    std::vector<double> ms[2];
    std::size_t rows[2] = {0, 0};
};

void printLine(const Line& l)
{
    const double a = median(l.ms[0]), s = median(l.ms[1]);
    QString note;
    if (l.rows[0] != l.rows[1])
        note = QStringLiteral("  ROW COUNTS DIFFER");
    out(QStringLiteral("%1 %2 %3 %4  %5%6")
            .arg(fmt(a, a < 100 ? 2 : 0), 10)
            .arg(fmt(s, s < 100 ? 2 : 0), 10)
            .arg(fmt(a / std::max(s, 1e-6), 2), 7)
            .arg(l.rows[0], 6)
            .arg(l.label, note));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::optional<int> roundsOption = bench::takeRounds(args, 5);
    if (!roundsOption)
        fail(QStringLiteral("--rounds needs a positive number"));
    const int rounds = *roundsOption;
    if (args.size() != 3)
        fail(QStringLiteral("usage: orlemis-accessbench ACCESS_FOLDER SQLITE_FOLDER QUERIES_FILE [--rounds N]"));

    Store stores[2];
    for (int s = 0; s < 2; ++s) {
        const QString folder = QDir(args[s]).absolutePath();
        stores[s].name = s == 0 ? QStringLiteral("Access") : QStringLiteral("SQLite");
        stores[s].connString = search::buildConnString(folder);
        const auto path = search::connStringDatabasePath(stores[s].connString);
        if (!path)
            fail(path.error());
        stores[s].path = path.value();
        const auto format = search::detectStoreFormat(stores[s].path);
        if (!format)
            fail(format.error());
        const bool jet = format.value() != search::StoreFormat::SQLite;
        if (jet != (s == 0))
            fail(stores[s].path + (s == 0 ? QStringLiteral(" is no Access file") : QStringLiteral(" is no SQLite file")));
    }

    std::vector<Line> queries;
    QFile qf(args[2]);
    if (!qf.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read ") + args[2]);
    for (const QByteArray& raw : qf.readAll().split('\n')) {
        const QString text = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        Line l;
        l.label = text;
        l.built = search::buildQuery(text);
        queries.push_back(std::move(l));
    }

    // The same rows in both, in the same order.
    {
        search::clearCatalogueCache();
        const auto a = search::loadCatalogue(stores[0].path);
        const auto s = search::loadCatalogue(stores[1].path);
        if (!a || !s)
            fail(!a ? a.error() : s.error());
        const search::Catalogue& ca = **a;
        const search::Catalogue& cs = **s;
        if (ca.size() != cs.size())
            fail(QStringLiteral("the stores hold %1 and %2 records").arg(ca.size()).arg(cs.size()));
        for (std::size_t r = 0; r < ca.size(); ++r) {
            for (int c = 0; c < search::Catalogue::ColumnCount; ++c) {
                if (ca.value(r, search::Catalogue::Column(c)) != cs.value(r, search::Catalogue::Column(c)))
                    fail(QStringLiteral("the stores differ at record %1, column %2").arg(r + 1).arg(c));
            }
        }
        for (int i = 0; i < 2; ++i) {
            out(QStringLiteral("%1: %2 (%3 MB)")
                    .arg(stores[i].name, stores[i].path)
                    .arg(fmt(double(QFileInfo(stores[i].path).size()) / 1e6, 1)));
        }
        out(QStringLiteral("both: %1 records, content %2 MB (UTF-8), the same values in the same order")
                .arg(ca.size())
                .arg(fmt(double(ca.contentBytes()) / 1e6, 1)));
    }

    // First open, alternating the stores within each round.
    Line load{QStringLiteral("read the file (loadCatalogue)"), {}, {}, {}};
    Line first{QStringLiteral("first search: empty query, cache emptied before"), search::buildQuery(QString()), {}, {}};
    Line again{QStringLiteral("the same search again, rows loaded"), search::buildQuery(QString()), {}, {}};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int s = (r + k) % 2;
            search::clearCatalogueCache();
            auto start = Clock::now();
            const auto c = search::loadCatalogue(stores[s].path);
            load.ms[s].push_back(msSince(start));
            if (!c)
                fail(c.error());
            load.rows[s] = (*c)->size();
            search::clearCatalogueCache();
            first.ms[s].push_back(timeSearch(stores[s], first.built, &first.rows[s]));
            again.ms[s].push_back(timeSearch(stores[s], again.built, &again.rows[s]));
        }
    }
    const QString header = QStringLiteral("%1 %2 %3 %4  %5")
                               .arg(QStringLiteral("Access ms"), 10)
                               .arg(QStringLiteral("SQLite ms"), 10)
                               .arg(QStringLiteral("ratio"), 7)
                               .arg(QStringLiteral("rows"), 6)
                               .arg(QStringLiteral("what"));
    out(QStringLiteral("\nfirst open, medians of %1 rounds (ratio = Access / SQLite)").arg(rounds));
    out(header);
    printLine(load);
    printLine(first);
    printLine(again);

    // Later searches: both catalogues loaded (the cache holds both files), one round
    // untimed so that neither store pays for the other's first touch of memory.
    for (const Store& store : stores) {
        if (const auto c = search::loadCatalogue(store.path); !c)
            fail(c.error());
    }
    for (Line& q : queries) {
        for (const Store& store : stores)
            timeSearch(store, q.built, &q.rows[0]);
    }
    for (int r = 0; r < rounds; ++r) {
        for (Line& q : queries) {
            for (int k = 0; k < 2; ++k) {
                const int s = (r + k) % 2;
                q.ms[s].push_back(timeSearch(stores[s], q.built, &q.rows[s]));
            }
        }
    }
    out(QStringLiteral("\nlater search, rows already loaded, medians of %1 rounds").arg(rounds));
    out(header);
    double logSum = 0;
    for (const Line& q : queries) {
        printLine(q);
        logSum += std::log(median(q.ms[0]) / std::max(median(q.ms[1]), 1e-6));
    }
    if (!queries.empty())
        out(QStringLiteral("geometric mean of the ratios: %1").arg(fmt(std::exp(logSum / double(queries.size())), 2)));
    return 0;
}
