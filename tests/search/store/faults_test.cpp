// Files that fail in ways the other tests do not reach: a store locked by another
// process, an unreadable store, a damaged Access store, a store short of one column, an
// unreadable or very large document, and a condition file save cut off by the file size
// limit. Each gives its message or outcome, and the process carries on afterwards.
#include <support/filebytes.h>
#include <support/storefixture.h>

#include "search/query/conditionfile.h"
#include "search/store/connstring.h"
#include "search/base/messages.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storeload.h"
#include "search/results/viewfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlemis::search;
using orlemis::testing::readBytes;
using orlemis::testing::StoreRow;
using orlemis::testing::writeBytes;

namespace {

// chmod 000 keeps nobody but root out: tests running as root cannot show it.
bool permissionsKeepReadersOut(const QString& path)
{
    // Failure to open is taken as proof that the permission bits take effect.
    QFile f(path);
    return !f.open(QIODevice::ReadOnly);
}

const std::vector<StoreRow> OneRow = {{"甲", "a.htm", "發熱", "2020-01-01 00:00:00"}};

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so a catalogue cached by an earlier test is never reused.
    void init() { clearCatalogueCache(); }
    void storeLockedByAnotherProcess();
    void storeUnreadable();
    void damagedAccessStore_data();
    void damagedAccessStore();
    void storeMissingOneColumn_data();
    void storeMissingOneColumn();
    void documentUnreadable();
    void documentOf200MB();
    void conditionSaveCutByFileSizeLimit();
};

void FaultsTest::storeLockedByAnotherProcess()
{
    QTemporaryDir dir;
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), OneRow));
    const QByteArray db = (dir.path() + "/jst.mdb").toUtf8();

    // ready carries the child's lock result to the parent; release tells the child to let go.
    int ready[2];
    int release[2];
    QVERIFY(pipe(ready) == 0 && pipe(release) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Holds an exclusive lock (a write transaction) until told to let go.
        sqlite3* h = nullptr;
        char c = 0;
        // The open insert keeps the exclusive write transaction, and its lock, in force.
        const bool ok = sqlite3_open(db.constData(), &h) == SQLITE_OK
                        && sqlite3_exec(h, "begin exclusive; insert into maindata(subject) values('x')", nullptr,
                                        nullptr, nullptr) == SQLITE_OK;
        // 'n' tells the parent the lock could not be taken, which fails the next comparison.
        c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Rollback drops the insert, so the store still holds only its one row.
        sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        // _exit skips the test framework's cleanup that the child copied from the parent.
        _exit(0);
    }
    char c = 0;
    QCOMPARE(read(ready[0], &c, 1), ssize_t(1));
    QCOMPARE(c, 'y');

    // The search runs while the child holds the lock. The release byte is written before any
    // check, so a failing comparison cannot leave the child blocked.
    const SearchOutcome locked = runSearch(buildConnString(dir.path()), buildQuery(""));
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    QCOMPARE(int(locked.kind), int(SearchOutcome::Kind::Failed));
    QVERIFY2(locked.message.contains(QStringLiteral("檔案被其他程式鎖定")), qPrintable(locked.message));

    // Once the other program lets go, the next search reads the store.
    const SearchOutcome later = runSearch(buildConnString(dir.path()), buildQuery(""));
    // The next search reads the store, so the earlier failure was not kept.
    QCOMPARE(int(later.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(later.rows->size(), std::size_t(1));
}

void FaultsTest::storeUnreadable()
{
    QTemporaryDir dir;
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), OneRow));
    const QString db = dir.path() + "/jst.mdb";
    // An empty permission set removes every access bit.
    QVERIFY(QFile::setPermissions(db, {}));
    if (!permissionsKeepReadersOut(db)) {
        QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSKIP("running as root: a file without read permission is still readable");
    }
    const SearchOutcome outcome = runSearch(buildConnString(dir.path()), buildQuery(""));
    // Permissions come back right after the search, before any check can return early.
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Failed));
    QVERIFY2(outcome.message.startsWith(QStringLiteral("無法讀取資料庫檔案：") + db), qPrintable(outcome.message));
}

void FaultsTest::damagedAccessStore_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause");
    QTest::newRow("cut inside the header") << "header" << "格式無法辨識";
    QTest::newRow("cut to half") << "half" << "損壞";
    QTest::newRow("cut to the catalogue pages") << "catalogue" << "損壞";
    QTest::newRow("data pages zeroed") << "zeroed" << "損壞";
}

void FaultsTest::damagedAccessStore()
{
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QByteArray bytes = readBytes(QStringLiteral(ORLEMIS_FIXTURES "/mdb/maindata_basic.mdb"));
    // The file must exceed 16 pages so every damage below leaves a shorter or altered file.
    QVERIFY(bytes.size() > 16 * 4096);
    if (damage == "header")
        bytes.truncate(0x10);
    else if (damage == "half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == "catalogue")
        bytes.truncate(3 * 4096);
    else if (damage == "zeroed")
        bytes.replace(4 * 4096, bytes.size() - 4 * 4096, QByteArray(bytes.size() - 4 * 4096, '\0'));
    const QString db = dir.path() + "/jst.mdb";
    QVERIFY(writeBytes(db, bytes));

    const SearchOutcome outcome = runSearch(buildConnString(dir.path()), buildQuery("發熱"));
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Failed));
    QVERIFY2(outcome.message.contains(db) && outcome.message.contains(cause), qPrintable(outcome.message));
}

void FaultsTest::storeMissingOneColumn_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("missing");
    // Renaming subject to title also counts as missing subject.
    QTest::newRow("subject") << "create table maindata(title, htm, content, date)" << "subject";
    QTest::newRow("htm") << "create table maindata(subject, content, date)" << "htm";
    QTest::newRow("date") << "create table maindata(subject, htm, content)" << "date";
}

void FaultsTest::storeMissingOneColumn()
{
    QFETCH(QString, schema);
    QFETCH(QString, missing);
    QTemporaryDir dir;
    // No rows, only the given schema, so the column check alone decides the outcome.
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {}, schema.toUtf8().constData()));
    const SearchOutcome outcome = runSearch(buildConnString(dir.path()), buildQuery(""));
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Failed));
    // The message must equal exactly the one storeNoColumn builds from the store file path and the
    // column name.
    QCOMPARE(outcome.message, messages::storeNoColumn(dir.path() + "/jst.mdb", missing));
}

void FaultsTest::documentUnreadable()
{
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("data/a.htm"), "abc"));
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    // The view file first holds other text, so the test can show that the failed read empties it.
    QVERIFY(writeBytes(view, "earlier record"));
    QVERIFY(QFile::setPermissions(dir.filePath("data/a.htm"), {}));
    if (!permissionsKeepReadersOut(dir.filePath("data/a.htm")))
        QSKIP("running as root: a file without read permission is still readable");
    const ViewFileReport r = markToViewFile(dir.path(), view, QStringLiteral("data\\a.htm"), QStringLiteral("b"));
    QVERIFY(r.readFailed);
    // Only the read is flagged; creating and writing the view still succeeded.
    QVERIFY(!r.writeFailed && !r.createFailed);
    // The record view shows an empty page, not the earlier record.
    QCOMPARE(readBytes(view), QByteArray());
}

void FaultsTest::documentOf200MB()
{
    QTemporaryDir dir;
    // 200 MiB of Big5 text with a keyword every 64 KiB.
    const QByteArray block = QByteArray("\xB5\x6F\xBC\xF6", 4) + QByteArray(65536 - 4, 'x');
    // 16 blocks of 64 KiB per MiB, times 200, gives 3200 blocks.
    const int blocks = 200 * 16;
    {
        QFile f(dir.filePath("big.htm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(f.write(block), qint64(block.size()));
    }
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    const ViewFileReport r = markToViewFile(dir.path(), view, QStringLiteral("big.htm"), QStringLiteral("發熱"));
    QVERIFY2(r.ok(), qPrintable(r.describe()));
    // Each keyword gains an opening and a closing tag of 23 bytes together, so the view holds 3200
    // × 65536 + 3200 × 23 bytes.
    const qint64 tags = qint64(blocks) * qint64(qstrlen("<font color=red></font>"));
    QCOMPARE(QFileInfo(view).size(), qint64(blocks) * block.size() + tags);
    QFile f(view);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first 24 bytes are the 16-byte opening tag, the 4 keyword bytes and the first 4 bytes of
    // the closing tag.
    QCOMPARE(f.read(24), QByteArray("<font color=red>\xB5\x6F\xBC\xF6</font>", 27).left(24));
}

void FaultsTest::conditionSaveCutByFileSizeLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("條件.txt");
    QVERIFY(writeBytes(path, "earlier\r\n"));
    const QString longText(200000, QLatin1Char('a'));

    // The limit holds for the process that sets it, so the save runs in a child: writes past
    // 64 KiB fail with EFBIG (the signal that would end the process is ignored).
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit returns an error and does not end the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Status s = conditionfile::save(path, longText);
        const bool expected = !s.ok() && s.error().contains(QStringLiteral("原有的檔案內容沒有改變"))
                              && s.error().contains(path);
        // The exit status carries the result, since test checks in the child cannot report to the
        // parent.
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The earlier content is intact, and no extra file, hidden or not, is left beside it.
    QCOMPARE(readBytes(path), QByteArray("earlier\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"條件.txt"});

    // Without the limit the same save goes through.
    QVERIFY(conditionfile::save(path, longText).ok());
    // The saved file holds two bytes more than the 200000 characters.
    QCOMPARE(readBytes(path).size(), qsizetype(200002));
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "faults_test.moc"
