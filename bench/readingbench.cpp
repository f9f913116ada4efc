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

#include <search/books.h>
#include <search/connstring.h>
#include <search/hits.h>
#include <search/querybuilder.h>
#include <search/resultexport.h>
#include <search/searchrun.h>
#include <ui/resultgrid.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace orlemis;

namespace {

const QString Phrases[] = {
    QStringLiteral("太陽之為病，脈浮，頭項強痛而惡寒。"), QStringLiteral("病人發熱頭痛，身疼腰痛，骨節疼痛。"),
    QStringLiteral("少陽之為病，口苦，咽乾，目眩也。"), QStringLiteral("溫病者，有風溫，有溫熱，有溫疫。"),
    QStringLiteral("傷寒脈浮緩，身不疼但重，乍有輕時。"),
};

bool writeStore(const QString& folder, int count, int chars)
{
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/jst.mdb").toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "pragma journal_mode=off; pragma synchronous=off; begin;"
                     "create table maindata(subject text, htm text, content text, date text)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into maindata values(?,?,?,?)", -1, &st, nullptr);
    bool ok = st != nullptr;
    for (int i = 0; i < count && ok; ++i) {
        QString text;
        for (int k = i; text.size() < chars; k = k * 7 + 3)
            text += Phrases[std::abs(k) % 5];
        const QByteArray subject = QStringLiteral("書%1 第%2條").arg(i % 40).arg(i).toUtf8();
        const QByteArray htm = QStringLiteral("book%1\\d%2.htm").arg(i % 40).arg(i).toUtf8();
        const QByteArray content = text.toUtf8();
        const QByteArray date = QStringLiteral("20%1-%2-%3 00:00:00")
                                    .arg(10 + i % 15)
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                    .toUtf8();
        sqlite3_bind_text(st, 1, subject.constData(), int(subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, htm.constData(), int(htm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, content.constData(), int(content.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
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
