#include <support/storefixture.h>

#include <search/cataloguesearch.h>
#include <search/connection.h>
#include <search/connstring.h>
#include <search/contentindex.h>
#include <search/querybuilder.h>
#include <search/searchrun.h>
#include <search/storecache.h>
#include <search/storefile.h>
#include <search/storeindex.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

// The store cache gives back the rows and index it was written with, and is never used
// when the store changed or the file is not exactly what was written.
class StoreCacheTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void roundTrip();
    void searchOpensFromTheCache();
    void staleWhenTheStoreChanges_data();
    void staleWhenTheStoreChanges();
    void damagedFileIsNotUsed_data();
    void damagedFileIsNotUsed();

private:
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + "/store"; }
    QString database() const { return folder() + "/jst.mdb"; }
    QString writeCache();
};

void StoreCacheTest::init()
{
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toUtf8());
    clearCatalogueCache();
    std::vector<StoreRow> rows = {
        {"甲", "a.htm", "病人發熱頭痛，惡寒。人參三錢", "2020-05-01 08:00:00"},
        {"乙", "b.htm", "Fever it's 5%", "2021-01-01 00:00:00"},
        {"丙", std::nullopt, std::nullopt, std::nullopt},
        {"丁", "d.htm", "", "2020-05-01 08:00:00"},
        {"戊", "e.htm", "發熱而渴，人蔘湯主之", "2020-05-01 08:00:00"},
    };
    for (int i = 0; i < 50; ++i)
        rows.push_back({QString("s%1").arg(i), "s.htm", QString("第%1條 發熱").arg(i).repeated(1 + i * 13), "2019-01-01"});
    QVERIFY(orlemis::testing::writeStoreRows(folder(), rows));
}

QString StoreCacheTest::writeCache()
{
    setStoreCacheEnabled(false);
    const auto catalogue = loadCatalogue(database());
    setStoreCacheEnabled(true);
    if (!catalogue)
        return {};
    const auto index = ContentIndex::build(**catalogue, 16);
    const Result<QString> written = writeStoreCache(database(), **catalogue, *index);
    clearCatalogueCache();
    return written ? written.value() : QString();
}

void StoreCacheTest::roundTrip()
{
    setStoreCacheEnabled(false);
    const auto read = loadCatalogue(database());
    setStoreCacheEnabled(true);
    QVERIFY(read);
    const QString path = writeCache();
    QVERIFY(!path.isEmpty());
    QVERIFY(path.startsWith(m_dir.path() + "/cache/talvene-orlemis/"));
    const std::optional<CachedStore> cached = openStoreCache(database());
    QVERIFY(cached);
    const Catalogue& a = **read;
    const Catalogue& b = *cached->catalogue;
    QCOMPARE(b.size(), a.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c)
            QCOMPARE(b.value(r, Catalogue::Column(c)), a.value(r, Catalogue::Column(c)));
    }
    QCOMPARE(b.newestFirst(), a.newestFirst());
    for (const char* p : {"%發熱%", "%人[參蔘]%", "%第1_條%", "%%", "%it's%"}) {
        StatementPlan plan;
        plan.patterns = {p};
        SearchOptions options;
        options.index = cached->index.get();
        QCOMPARE(searchCatalogue(b, plan, options), searchCatalogue(a, plan));
    }
}

void StoreCacheTest::searchOpensFromTheCache()
{
    QVERIFY(!writeCache().isEmpty());
    const auto catalogue = loadCatalogue(database());
    QVERIFY(catalogue);
    QVERIFY(publishedIndex(**catalogue));  // opened from the cache, index and all
    const SearchOutcome indexed = runSearch(buildConnString(folder()), buildQuery("發熱"));
    const SearchOutcome scanned = runSearch(buildConnString(folder()), buildQuery("發熱"), false);
    QCOMPARE(int(indexed.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(indexed.rows->size(), scanned.rows->size());
    QCOMPARE(indexed.rows->size(), std::size_t(52));
}

void StoreCacheTest::staleWhenTheStoreChanges_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("rewritten") << 0;
    QTest::newRow("touched") << 1;
    QTest::newRow("a -wal file appears") << 2;
}

void StoreCacheTest::staleWhenTheStoreChanges()
{
    QFETCH(int, change);
    QVERIFY(!writeCache().isEmpty());
    QVERIFY(openStoreCache(database()));
    QTest::qWait(20);  // a later time stamp
    if (change == 0) {
        QVERIFY(orlemis::testing::writeStoreRows(folder(), {{"新", "n.htm", "發熱", "2024-01-01"}}));
    } else if (change == 1) {
        QFile f(database());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    } else {
        QFile wal(database() + "-wal");
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write("x");
    }
    QVERIFY(!openStoreCache(database()));
    if (change == 0) {
        // The search reads the store again and finds its new rows.
        const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("發熱"));
        QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
        QCOMPARE(o.rows->size(), std::size_t(1));
    }
}

void StoreCacheTest::damagedFileIsNotUsed_data()
{
    QTest::addColumn<int>("at");   // byte to change (-1: the last one), or
    QTest::addColumn<int>("cut");  // the length to cut the file to (-1: none; -2: half)
    QTest::newRow("magic") << 0 << -1;
    QTest::newRow("version") << 8 << -1;
    QTest::newRow("store key") << 24 << -1;
    QTest::newRow("section table") << 150 << -1;
    QTest::newRow("first record") << 320 << -1;
    QTest::newRow("middle") << 2000 << -1;
    QTest::newRow("last byte") << -1 << -1;
    QTest::newRow("cut in the header") << -2 << 100;
    QTest::newRow("cut in half") << -2 << -2;
    QTest::newRow("empty") << -2 << 0;
}

void StoreCacheTest::damagedFileIsNotUsed()
{
    QFETCH(int, at);
    QFETCH(int, cut);
    const QString path = writeCache();
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 3000);
    if (at == -1)
        at = int(bytes.size()) - 1;
    if (at >= 0)
        bytes[at] = char(bytes[at] ^ 0x5A);
    if (cut == -2)
        cut = int(bytes.size() / 2);
    if (cut >= 0)
        bytes.truncate(cut);
    QVERIFY(f.resize(0));
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    QVERIFY(!openStoreCache(database()));
    // The store is read instead, and searched as ever.
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("人參"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(StoreCacheTest)
#include "storecache_test.moc"
