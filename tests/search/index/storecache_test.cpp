#include <support/filebytes.h>
#include <support/storefixture.h>

#include "search/engine/cataloguesearch.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storecache.h"
#include "search/index/storecacheformat.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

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
    void notWrittenWhenTheStoreChangedAfterItWasRead_data();
    void notWrittenWhenTheStoreChangedAfterItWasRead();
    void keptWhenOnlyTheStoresChangeTimeMoves_data();
    void keptWhenOnlyTheStoresChangeTimeMoves();
    void notKeptWhenNewBytesHideBehindTheOldTimes();
    void changedAfterItWasCheckedIsCheckedAgain_data();
    void changedAfterItWasCheckedIsCheckedAgain();
    void hostileCacheEntries_data();
    void hostileCacheEntries();
    void partialFilesOfGoneProcessesAreRemoved();

private:
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + "/store"; }
    QString database() const { return folder() + "/jst.mdb"; }
    QString writeCache();
    // Writes `bytes` over the cache at `path` (the same file): the cache is then refused,
    // and the store is read instead and searched as ever.
    void refusedAfterWriting(const QString& path, const QByteArray& bytes);
};

void StoreCacheTest::init()
{
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toUtf8());
    QDir(m_dir.path() + "/cache").removeRecursively();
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
    auto same = [](std::span<const std::uint32_t> x, std::span<const std::uint32_t> y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    };
    QVERIFY(same(b.newestFirst(), a.newestFirst()));
    QVERIFY(same(b.dateRank(), a.dateRank()));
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
    QByteArray bytes = orlemis::testing::readBytes(path);
    QVERIFY(bytes.size() > 3000);
    if (at == -1)
        at = int(bytes.size()) - 1;
    if (at >= 0)
        bytes[at] = char(bytes[at] ^ 0x5A);
    if (cut == -2)
        cut = int(bytes.size() / 2);
    if (cut >= 0)
        bytes.truncate(cut);
    refusedAfterWriting(path, bytes);
}

void StoreCacheTest::notWrittenWhenTheStoreChangedAfterItWasRead_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("a row updated (WAL commit)") << false;
    QTest::newRow("the store replaced by rename") << true;
}

// The rows are read, then the store changes while the index is built: a cache written now
// would put the old rows under the new state's key.
void StoreCacheTest::notWrittenWhenTheStoreChangedAfterItWasRead()
{
    QFETCH(bool, replace);
    setStoreCacheEnabled(false);
    const auto catalogue = loadCatalogue(database());
    setStoreCacheEnabled(true);
    QVERIFY(catalogue);
    QVERIFY((*catalogue)->readStamp());
    QTest::qWait(20);  // a later time stamp
    if (replace) {
        const QString other = m_dir.path() + "/other";
        QVERIFY(orlemis::testing::writeStoreRows(other, {{"新", "n.htm", "ZQXJV", "2024-01-01"}}));
        QVERIFY(::rename(QFile::encodeName(other + "/jst.mdb").constData(), QFile::encodeName(database()).constData())
                == 0);
    } else {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(database().toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "pragma journal_mode=wal; update maindata set content='ZQXJV' where rowid=5", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    const Result<QString> written = writeStoreCache(database(), **catalogue, *ContentIndex::build(**catalogue, 16));
    QVERIFY(!written);
    QVERIFY(written.error().contains(QStringLiteral("變更")));
    QVERIFY(!QFile::exists(storeCachePath(database())));
    clearCatalogueCache();
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("ZQXJV"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(1));
}

void StoreCacheTest::keptWhenOnlyTheStoresChangeTimeMoves_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("chmod") << "chmod";
    QTest::newRow("touch -r with its own times") << "touch -r";
    QTest::newRow("a second link made") << "link";
}

// What moves only the store's change time leaves its bytes as they were: the cache still
// serves it, with the rows it was written from, and keeps doing so.
void StoreCacheTest::keptWhenOnlyTheStoresChangeTimeMoves()
{
    QFETCH(QString, change);
    QVERIFY(!writeCache().isEmpty());
    const QByteArray db = QFile::encodeName(database());
    struct stat before {};
    QVERIFY(::stat(db.constData(), &before) == 0);
    QTest::qWait(20);  // a later change time
    if (change == "chmod") {
        QVERIFY(::chmod(db.constData(), 0640) == 0);
    } else if (change == "touch -r") {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, db.constData(), times, 0) == 0);
    } else {
        QVERIFY(::link(db.constData(), QFile::encodeName(m_dir.path() + "/second.mdb").constData()) == 0);
    }
    struct stat after {};
    QVERIFY(::stat(db.constData(), &after) == 0);
    QVERIFY(after.st_ctim.tv_nsec != before.st_ctim.tv_nsec || after.st_ctim.tv_sec != before.st_ctim.tv_sec);
    for (int open = 0; open < 2; ++open) {
        const std::optional<CachedStore> cached = openStoreCache(database());
        QVERIFY(cached);
        QCOMPARE(cached->catalogue->readStamp(), storeStampOf(database()));
    }
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("人參"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(1));
    QVERIFY(publishedIndex(*o.rows->catalogue()));  // from the cache
}

// New bytes of the same length written into the store, its modification time then put back
// as it was: only the change time tells, and the fingerprint finds the new bytes.
void StoreCacheTest::notKeptWhenNewBytesHideBehindTheOldTimes()
{
    QVERIFY(!writeCache().isEmpty());
    const QByteArray db = QFile::encodeName(database());
    struct stat before {};
    QVERIFY(::stat(db.constData(), &before) == 0);
    QFile f(database());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(QStringLiteral("人參三錢").toUtf8());
    QVERIFY(at > 0);
    bytes.replace(at, 12, QStringLiteral("人蔘三錢").toUtf8());  // as long, in UTF-8
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, db.constData(), times, 0) == 0);
    struct stat after {};
    QVERIFY(::stat(db.constData(), &after) == 0);
    QCOMPARE(qint64(after.st_size), qint64(before.st_size));

    QVERIFY(!openStoreCache(database()));
    QVERIFY(storeCacheRefused());
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("人蔘"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(2));
}

void StoreCacheTest::changedAfterItWasCheckedIsCheckedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a byte of the records") << "record";
    QTest::newRow("a byte of the content") << "content";
    QTest::newRow("the last byte") << "last";
    QTest::newRow("the date order, resealed") << "order";
    QTest::newRow("the date ranks, resealed") << "rank";
    QTest::newRow("a record's offset, resealed") << "offset";
    QTest::newRow("cut short") << "cut";
}

// Once a cache is checked whole and recorded, later opens take it as it is while it stays
// the same file. Bytes written into it afterwards make it another file (its change time
// moves), so it is checked again and refused: a damaged cache never gives rows, even with
// its checksums made to match where its structure is unsound.
void StoreCacheTest::changedAfterItWasCheckedIsCheckedAgain()
{
    QFETCH(QString, change);
    const QString path = writeCache();
    QVERIFY(!path.isEmpty());
    QTest::qWait(1100);  // past the clock tick it was written in
    QVERIFY(openStoreCache(database()));
    QVERIFY(QFile::exists(path + ".verified"));
    QVERIFY(openStoreCache(database()));  // taken on its record

    QByteArray bytes = orlemis::testing::readBytes(path);
    const qsizetype records = sizeof(cachefile::Header);
    if (change == "record") {
        bytes[records + 8] = char(bytes[records + 8] ^ 0x40);  // the first record's meta offset
    } else if (change == "content") {
        const qsizetype at = bytes.indexOf(QStringLiteral("人參").toUtf8());
        QVERIFY(at > 0);
        bytes[at + 1] = char(bytes[at + 1] ^ 0x01);
    } else if (change == "last") {
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
    } else if (change == "order" || change == "rank" || change == "offset") {
        // Forged with checksums that vouch for the forgery: only the structure is left.
        if (change == "offset") {
            bytes[records + 32] = char(bytes[records + 32] + 1);  // the second record's content
        } else {
            // The first entry of the date order (or of the ranks) made a copy of the second
            // (the section table starts at byte 144; the order is its fourth entry, the
            // ranks its fifth).
            quint64 section = 0;
            std::memcpy(&section, bytes.constData() + 144 + (change == "order" ? 3 : 4) * 16, 8);
            std::memcpy(bytes.data() + section, bytes.constData() + section + 4, 4);
        }
        cachefile::reseal({reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size())});
    } else {
        bytes.chop(8);
    }
    refusedAfterWriting(path, bytes);
}

void StoreCacheTest::refusedAfterWriting(const QString& path, const QByteArray& bytes)
{
    QVERIFY(orlemis::testing::writeBytes(path, bytes));
    QVERIFY(!openStoreCache(database()));
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("人參"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(1));
}

void StoreCacheTest::hostileCacheEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("used");
    QTest::newRow("a named pipe") << "pipe" << false;
    QTest::newRow("a link to a sound cache") << "link" << false;
    QTest::newRow("a cache others can write") << "writable" << false;
    QTest::newRow("the folder a link to a folder with a sound cache") << "folder link" << false;
    QTest::newRow("a file 1 GB longer than its header says") << "long" << false;
    QTest::newRow("our own folder, open to others") << "open folder" << true;
}

// What sits at the cache's place may have been put there by somebody else, or be no file
// at all: the store is then searched without it, at once and without reading what is there.
void StoreCacheTest::hostileCacheEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, used);
    const QString path = writeCache();
    QVERIFY(!path.isEmpty());
    const QString cacheFolder = QFileInfo(path).path();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray aside = QFile::encodeName(m_dir.path() + "/aside.cache");
    if (entry == "pipe") {
        QVERIFY(::unlink(file.constData()) == 0);
        QVERIFY(::mkfifo(file.constData(), 0600) == 0);
    } else if (entry == "link") {
        QVERIFY(::rename(file.constData(), aside.constData()) == 0);
        QVERIFY(::symlink(aside.constData(), file.constData()) == 0);
    } else if (entry == "writable") {
        QVERIFY(::chmod(file.constData(), 0666) == 0);
    } else if (entry == "folder link") {
        const QByteArray real = QFile::encodeName(m_dir.path() + "/realfolder");
        QVERIFY(::rename(QFile::encodeName(cacheFolder).constData(), real.constData()) == 0);
        QVERIFY(::symlink(real.constData(), QFile::encodeName(cacheFolder).constData()) == 0);
    } else if (entry == "long") {
        QVERIFY(::truncate(file.constData(), QFileInfo(path).size() + (off_t(1) << 30)) == 0);
    } else if (entry == "open folder") {
        QVERIFY(::chmod(QFile::encodeName(cacheFolder).constData(), 0777) == 0);
    }

    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    auto opening = std::async(std::launch::async, [&] { return openStoreCache(database()).has_value(); });
    if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the stuck reader go (a writer opens the pipe), then fail.
        const int w = ::open(file.constData(), O_WRONLY | O_NONBLOCK);
        opening.wait();
        ::close(w);
        QFAIL("opening the cache waited on what is at its place");
    }
    QCOMPARE(opening.get(), used);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Nothing of the gigabyte past the header's end was read in.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024, qPrintable(QString::number(after.ru_maxrss)));
    if (entry == "open folder") {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(cacheFolder).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
    // The store is searched all the same.
    const SearchOutcome o = runSearch(buildConnString(folder()), buildQuery("人參"));
    QCOMPARE(int(o.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(o.rows->size(), std::size_t(1));
}

// A build killed while writing leaves "<cache>.tmp<pid>" behind; the next build removes
// those of processes that are gone and leaves a running build's own alone.
void StoreCacheTest::partialFilesOfGoneProcessesAreRemoved()
{
    const QString path = writeCache();
    QVERIFY(!path.isEmpty());
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    QVERIFY(child > 0);
    QCOMPARE(waitpid(child, nullptr, 0), child);
    const QString gone = path + ".tmp" + QString::number(child);
    const QString running = path + ".tmp" + QString::number(getppid());
    const QString other = QFileInfo(path).path() + "/notes.tmp" + QString::number(child);
    for (const QString& name : {gone, running, other}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QVERIFY(!writeCache().isEmpty());
    QVERIFY(!QFile::exists(gone));
    QVERIFY(QFile::exists(running));
    QVERIFY(QFile::exists(other));
    // Nothing of the build itself is left beside the cache.
    const QStringList left = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::System);
    QCOMPARE(left.size(), 3);
}

QTEST_GUILESS_MAIN(StoreCacheTest)
#include "storecache_test.moc"
