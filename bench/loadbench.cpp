// orlemis-loadbench: the program under load, measured (run on demand; not a test).
//
//   orlemis-loadbench [--records N] [--keyword-store N] [--arrow-rows N] [--no-window]
//
// 1. A store of N records (default 1,000,000) listed in "mod1": the first search (reading
//    the store) and a second one (rows reused), then a keyword search over all of it.
// 2. On a store of --keyword-store records (default 10,000): a query of 100,000
//    characters (one keyword of Chinese text, one with Latin letters compared without
//    case) and queries of 40,000 keywords, every keyword ("a b ...") and any keyword ("+a b ...").
// 3. The search window on a store of --arrow-rows + 1 records: the Down arrow pressed
//    --arrow-rows times (default 10,000) in the result grid, each press showing the record.
// Every step prints its time and the process's peak resident memory during the step.
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storeload.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "syntheticstore.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace orlemis;

namespace {

// Peak resident memory since the last reset, in MiB (VmHWM; reset through clear_refs).
double peakRssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void report(const char* step, const QElapsedTimer& t, const QString& outcome)
{
    std::printf("%-58s %9.1f ms  peak RSS %7.1f MiB  %s\n", step, double(t.nsecsElapsed()) / 1e6, peakRssMiB(),
                outcome.toUtf8().constData());
    std::fflush(stdout);
}

QString describe(const search::SearchOutcome& o)
{
    switch (o.kind) {
    case search::SearchOutcome::Kind::Rows:
        return QStringLiteral("%1 rows").arg(o.rows->size());
    case search::SearchOutcome::Kind::NoResult:
        return QStringLiteral("no result");
    case search::SearchOutcome::Kind::Failed:
        return QStringLiteral("FAILED: ") + o.message;
    }
    return {};
}

const QString Phrases[] = {
    QStringLiteral("太陽之為病，脈浮，頭項強痛而惡寒。"), QStringLiteral("病人發熱頭痛，身疼腰痛，骨節疼痛。"),
    QStringLiteral("Fever and headache, 桂枝湯主之。"), QStringLiteral("少陽之為病，口苦，咽乾，目眩也。"),
    QStringLiteral("溫病者，有風溫，有溫熱，有溫疫。"),
};

// A store of `count` records; record i's document is docs\d<i % docs>.htm.
bool writeBigStore(const QString& folder, int count, int docs)
{
    QDir().mkpath(folder + "/docs");
    for (int d = 0; d < docs; ++d) {
        QFile f(folder + QStringLiteral("/docs/d%1.htm").arg(d));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(search::codepage::encode(QStringLiteral("<html><body><p>第%1篇 ").arg(d) + Phrases[d % 5]
                                         + Phrases[(d + 1) % 5] + QStringLiteral("</p></body></html>"))
                    .bytes);
    }
    return bench::writeSyntheticStore(folder, count, [docs](int i) {
        return bench::SyntheticRecord{QStringLiteral("第%1條").arg(i).toUtf8(),
                                      QStringLiteral("docs\\d%1.htm").arg(i % docs).toUtf8(),
                                      (Phrases[i % 5] + Phrases[(i / 5) % 5] + QString::number(i)).toUtf8(),
                                      bench::syntheticDate(i)};
    });
}

search::SearchOutcome timedSearch(const char* step, const QString& folder, const QString& query)
{
    resetPeakRss();
    QElapsedTimer t;
    t.start();
    const search::SearchOutcome o = search::runSearch(search::buildConnString(folder), search::buildQuery(query));
    report(step, t, describe(o));
    return o;
}

int intOption(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    // The web engine refuses to start as root with its sandbox on.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ui::registerViewScheme();
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    const QStringList args = app.arguments();
    const int records = intOption(args, "--records", 1000000);
    const int keywordStore = intOption(args, "--keyword-store", 10000);
    const int arrowRows = intOption(args, "--arrow-rows", 10000);

    QTemporaryDir dir;
    QElapsedTimer t;

    // 1. A large store listed in full.
    const QString big = dir.filePath("big");
    resetPeakRss();
    t.start();
    if (!writeBigStore(big, records, 50))
        return 1;
    report(qPrintable(QStringLiteral("write a store of %1 records").arg(records)), t,
           QStringLiteral("%1 MiB").arg(double(QFileInfo(big + "/jst.mdb").size()) / 1048576.0, 0, 'f', 1));
    timedSearch("mod1, first search (reads the store)", big, "");
    timedSearch("mod1, second search (rows reused)", big, "");
    timedSearch("one keyword over the large store", big, QStringLiteral("發熱"));
    timedSearch("any of two keywords over the large store", big, QStringLiteral("+口苦 fever"));

    // 2. Long queries.
    const QString small = dir.filePath("small");
    if (!writeBigStore(small, keywordStore, 50))
        return 1;
    timedSearch("keyword store, first search", small, "");
    QString longChinese;
    while (longChinese.size() < 100000)
        longChinese += Phrases[longChinese.size() % 5];
    longChinese.truncate(100000);
    timedSearch("query of 100,000 characters, Chinese", small, longChinese);
    QString longLatin;
    while (longLatin.size() < 100000)
        longLatin += QStringLiteral("FeverAndHeadache");
    longLatin.truncate(100000);
    timedSearch("query of 100,000 characters, Latin (case folded)", small, longLatin);
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << QStringLiteral("k%1").arg(i);
    timedSearch("40,000 keywords, every one", small, many.join(' '));
    timedSearch("40,000 keywords, any one (+)", small, "+" + many.join(' '));
    QStringList manyHits;
    for (int i = 0; i < 40000; ++i)
        manyHits << Phrases[i % 5].mid(i % 10, 1 + i % 3);
    timedSearch("40,000 keywords each found somewhere, every one", small, manyHits.join(' '));

    // 3. Arrow keys through the result grid.
    if (!args.contains("--no-window") && arrowRows > 0) {
        const QString win = dir.filePath("win");
        if (!writeBigStore(win, arrowRows + 1, 50))
            return 1;
        ui::program::folder() = win;
        ui::program::connString() = search::buildConnString(win);
        resetPeakRss();
        t.start();
        ui::FrmCorvaneMain w(nullptr);
        w.load();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 1;
        QCoreApplication::processEvents();
        auto* counter = w.findChild<QLabel*>(QStringLiteral("ct"));
        auto* grid = w.findChild<ui::ResultGrid*>(QStringLiteral("Grd1"));
        if (!counter || !grid)
            return 1;
        report("search window: load and first search", t, counter->text());
        grid->setFocus();
        resetPeakRss();
        t.start();
        qint64 slowest = 0;
        QElapsedTimer one;
        for (int i = 0; i < arrowRows; ++i) {
            one.start();
            QTest::keyClick(grid, Qt::Key_Down);
            QCoreApplication::processEvents();
            slowest = std::max(slowest, one.nsecsElapsed());
        }
        // Whatever the web view still has queued.
        QTest::qWait(200);
        report(qPrintable(QStringLiteral("Down arrow x %1 in the grid").arg(arrowRows)), t,
               QStringLiteral("row %1, %2; slowest press %3 ms, mean %4 ms")
                   .arg(grid->row())
                   .arg(counter->text())
                   .arg(double(slowest) / 1e6, 0, 'f', 1)
                   .arg(double(t.nsecsElapsed()) / 1e6 / arrowRows, 0, 'f', 2));
    }
    return 0;
}
