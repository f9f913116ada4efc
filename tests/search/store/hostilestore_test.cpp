// Stores made to hurt: a `maindata` that is a view (plain or recursive) or a virtual table,
// a jst.mdb that is a named pipe, an Access file whose system catalogue holds a damaged
// property block, and a store in WAL journal mode that another process writes to. Each
// search runs in a child process under a time limit and, where the build allows it, a
// memory limit, so a hang, a crash or a runaway allocation fails the test instead of
// stopping the suite.
#include <support/sanitizers.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storecache.h"
#include "search/index/storeload.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

namespace {

constexpr bool AddressLimitUsable = !orlemis::testing::UnderAddressSanitizer;

// Runs `sql` on the database at `dbPath` and closes it; a database in WAL mode is left as
// a program that stops without a checkpoint leaves it: the commits in the -wal file only.
bool execAll(const QString& dbPath, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(dbPath.toUtf8().constData(), &db) == SQLITE_OK
                    && sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK
                    && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Runs a search over the store in `folder` in a child process with at most 60 seconds and
// (outside sanitizer builds) 1 GiB of address space. Returns the failure message, or a
// text starting with "!" that says what happened instead.
QString searchInChild(const QString& folder)
{
    int out[2];
    if (pipe(out) != 0)
        return QStringLiteral("!pipe");
    const pid_t child = fork();
    if (child < 0)
        return QStringLiteral("!fork");
    if (child == 0) {
        close(out[0]);
        alarm(60);
        if (AddressLimitUsable) {
            const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
            setrlimit(RLIMIT_AS, &limit);
        }
        const SearchOutcome outcome = runSearch(buildConnString(folder), buildQuery(""));
        const QByteArray text = outcome.kind == SearchOutcome::Kind::Failed
                                    ? outcome.message.toUtf8()
                                    : QByteArray("!the search did not fail");
        (void)!write(out[1], text.constData(), std::size_t(text.size()));
        _exit(0);
    }
    close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, n);
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return QStringLiteral("!the search was ended by signal %1").arg(WTERMSIG(status));
    return QString::fromUtf8(text);
}

QByteArray fixtureBytes(const QString& name)
{
    QFile f(QStringLiteral(ORLEMIS_FIXTURES "/mdb/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const std::vector<StoreRow> OneRow = {{"甲", "a.htm", "發熱", "2020-01-01 00:00:00"}};

}  // namespace

class HostileStoreTest : public QObject {
    Q_OBJECT
private slots:
    void refusedWithMessage_data();
    void refusedWithMessage();
    void walCommitSeenByNextSearch_data();
    void walCommitSeenByNextSearch();
};

void HostileStoreTest::refusedWithMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("maindata is a view") << "view" << "maindata 不是一般的資料表，而是檢視表";
    QTest::newRow("maindata is a recursive view") << "recursive view" << "maindata 不是一般的資料表，而是檢視表";
    QTest::newRow("maindata is a virtual table") << "virtual table" << "maindata 不是一般的資料表，而是虛擬資料表";
    QTest::newRow("jst.mdb is a named pipe") << "fifo" << "不是一般檔案";
    // In the Access file, byte 59342 is the high byte of the length of the first chunk of
    // an object's property block (just after its signature "MR2\0").
    QTest::newRow("catalogue property length 0x04") << "props 04" << "資料庫檔案已損壞";
    QTest::newRow("catalogue property length 0x7f") << "props 7f" << "資料庫檔案已損壞";
}

void HostileStoreTest::refusedWithMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath("jst.mdb");
    if (kind == "view") {
        QVERIFY(execAll(db, "create table base(subject, htm, content, date); "
                            "insert into base values('甲', 'a.htm', '發熱', '2020-01-01 00:00:00'); "
                            "create view maindata as select * from base"));
    } else if (kind == "recursive view") {
        QVERIFY(orlemis::testing::writeStoreRows(
            dir.path(), {},
            "create view maindata(subject, htm, content, date) as with recursive r(n) as "
            "(select 1 union all select n + 1 from r) select n, n, n, n from r"));
    } else if (kind == "virtual table") {
        if (!orlemis::testing::writeStoreRows(
                dir.path(), OneRow, "create virtual table maindata using fts5(subject, htm, content, date)"))
            QSKIP("this SQLite has no FTS5 to make a virtual table with");
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(db).constData(), 0600), 0);
    } else if (kind.startsWith("props")) {
        QByteArray bytes = fixtureBytes("maindata_basic_v2003.mdb");
        QVERIFY(bytes.size() > 59342);
        QCOMPARE(bytes.mid(59335, 4), QByteArray("MR2\0", 4));
        bytes[59342] = char(kind.endsWith("04") ? 0x04 : 0x7f);
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const QString message = searchInChild(dir.path());
    QVERIFY2(message.contains(expected) && message.contains(db), qPrintable(message));
}

void HostileStoreTest::walCommitSeenByNextSearch_data()
{
    QTest::addColumn<bool>("fromCache");
    QTest::newRow("rows read from the store") << false;
    // Rows taken from the store cache come with no SQLite connection to ask.
    QTest::newRow("rows opened from the store cache") << true;
}

void HostileStoreTest::walCommitSeenByNextSearch()
{
    QFETCH(bool, fromCache);
    QTemporaryDir dir;
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), OneRow));
    const QString db = dir.filePath("jst.mdb");
    // The other program keeps the store open, so its commits stay in the -wal file
    // instead of being copied back into jst.mdb when it closes.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(db.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "pragma journal_mode=wal; select count(*) from maindata", nullptr, nullptr, nullptr),
             SQLITE_OK);
    if (fromCache) {
        const auto catalogue = loadCatalogue(db);
        QVERIFY(catalogue.ok());
        QVERIFY(writeStoreCache(db, **catalogue, *ContentIndex::build(**catalogue)).ok());
        clearCatalogueCache();
        QVERIFY(openStoreCache(db));
    }

    const SearchOutcome before = runSearch(buildConnString(dir.path()), buildQuery(""));
    QCOMPARE(int(before.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(before.rows->size(), std::size_t(1));

    const auto fileState = [&] {
        const QFileInfo info(db);
        return std::make_pair(info.size(), info.lastModified());
    };
    const auto storeBefore = fileState();
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        _exit(execAll(db, "insert into maindata values('乙', 'b.htm', '發熱', '2021-01-01 00:00:00')") ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The commit is in jst.mdb-wal only: the database file itself looks untouched.
    QVERIFY(QFileInfo::exists(db + "-wal"));
    QVERIFY(fileState() == storeBefore);

    const SearchOutcome after = runSearch(buildConnString(dir.path()), buildQuery(""));
    sqlite3_close(other);
    QCOMPARE(int(after.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(after.rows->size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(HostileStoreTest)
#include "hostilestore_test.moc"
