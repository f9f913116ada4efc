// The store cache through the command line when its disk or its folder works against it:
// a full disk, and a cache folder that another user can write to.

#include <support/programrun.h>
#include <support/storefixture.h>

#include "search/index/contentindex.h"
#include "search/index/storecache.h"
#include "search/store/storestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using orlemis::testing::ProgramRun;

class CacheCliTest : public QObject {
    Q_OBJECT
private slots:
    void fullDiskIsReportedAndSearchGoesOn();
    void folderOfAnotherUserIsNotUsed();

private:
    static ProgramRun run(const QString& program, const QStringList& args, const QStringList& env = {})
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(e);
        p.start(program, args);
        p.waitForFinished(120000);
        const QByteArray out = p.readAllStandardOutput();
        return {p.exitCode(), QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()), out};
    }
};

// A cache folder on a file system with 64 KB of room: the cache does not fit. The build says
// so and leaves nothing behind, and the search runs from the store itself.
void CacheCliTest::fullDiskIsReportedAndSearchGoesOn()
{
    QTemporaryDir dir;
    std::vector<orlemis::testing::StoreRow> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back({QString("第%1").arg(i), "a.htm", QString("發熱頭痛惡寒%1").arg(i).repeated(60), "2020-01-01"});
    QVERIFY(orlemis::testing::writeStoreRows(dir.path() + "/store", rows));
    const QString cache = dir.path() + "/cache";
    QVERIFY(QDir().mkpath(cache));
    // A file system of its own, mounted in a namespace of this test's.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99\n"
        "\"$2\" index --folder \"$3\"; echo \"index $?\" >&2\n"
        "ls -A \"$1/talvene-orlemis\"\n"
        "\"$2\" search --folder \"$3\" 惡寒399 >&2; echo \"search $?\" >&2\n");
    const ProgramRun r = run("unshare", {"-rm", "sh", "-c", script, "sh", cache, ORLEMIS_EXECUTABLE, dir.path() + "/store"},
                             {"XDG_CACHE_HOME=" + cache});
    if (r.exit == 99 || r.err.contains("unshare:"))
        QSKIP("this system lets no test mount a file system of its own");
    QVERIFY2(r.err.contains("磁碟空間不足"), qPrintable(r.err));
    QVERIFY2(r.err.contains("index 2\n"), qPrintable(r.err));
    QCOMPARE(r.out, QString());  // no partial file left in the folder
    QVERIFY2(r.err.contains("第399\ta.htm\nsearch 0\n"), qPrintable(r.err));
}

// Another user made the cache folder in a shared XDG_CACHE_HOME, planted a cache that
// lists rows the store does not have, and links at the names a build might write to that
// point at the victim's own file. The victim's build and search use none of it.
void CacheCliTest::folderOfAnotherUserIsNotUsed()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root to run as two other users");
    const uid_t attacker = 61001;
    const uid_t victim = 61002;
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString store = dir.path() + "/store";
    QVERIFY(orlemis::testing::writeStoreRows(store, {{"真", "a.htm", "發熱", "2020-01-01"}}));
    const QString db = store + "/jst.mdb";
    for (const QString& p : {store, db})
        QVERIFY(::chown(QFile::encodeName(p).constData(), victim, victim) == 0);
    const QString mine = dir.path() + "/mine.txt";
    {
        QFile f(mine);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the victim's own words\n");
    }
    QVERIFY(::chown(QFile::encodeName(mine).constData(), victim, victim) == 0);

    // The planted cache: sound, keyed to the store as it is, with rows of the attacker's.
    const QString shared = dir.path() + "/shared";
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    qputenv("XDG_CACHE_HOME", shared.toUtf8());
    orlemis::search::Catalogue forged;
    forged.append("偽", "x.htm", "發熱", "2030-01-01");
    forged.setReadStamp(orlemis::search::storeStampOf(db));
    QVERIFY(orlemis::search::writeStoreCache(db, forged, *orlemis::search::ContentIndex::build(forged)).ok());
    const QString cachePath = orlemis::search::storeCachePath(db);
    const QString folder = QFileInfo(cachePath).path();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    QVERIFY(::chown(QFile::encodeName(folder).constData(), attacker, attacker) == 0);
    QVERIFY(::chown(QFile::encodeName(cachePath).constData(), attacker, attacker) == 0);
    // Links at the temporary names of the process ids that come next.
    QFile last("/proc/sys/kernel/ns_last_pid");
    const int from = last.open(QIODevice::ReadOnly) ? last.readAll().trimmed().toInt() : 0;
    for (int pid = from + 1; pid <= from + 400; ++pid) {
        const QByteArray link = QFile::encodeName(cachePath + ".tmp" + QString::number(pid));
        QVERIFY(::symlink(QFile::encodeName(mine).constData(), link.constData()) == 0);
        QVERIFY(::lchown(link.constData(), attacker, attacker) == 0);
    }

    const QStringList asVictim = {"--reuid=61002", "--regid=61002", "--clear-groups", ORLEMIS_EXECUTABLE};
    const QStringList env = {"XDG_CACHE_HOME=" + shared, "HOME=" + dir.path()};
    const ProgramRun index = run("setpriv", asVictim + QStringList{"index", "--folder", store}, env);
    QCOMPARE(index.exit, 2);
    QVERIFY2(index.err.contains("不予使用"), qPrintable(index.err));
    QFile f(mine);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the victim's own words\n"));
    const ProgramRun search = run("setpriv", asVictim + QStringList{"search", "--folder", store, "發熱"}, env);
    QCOMPARE(search.exit, 0);
    QCOMPARE(search.out, QString("真\ta.htm\n"));
}

QTEST_GUILESS_MAIN(CacheCliTest)
#include "cachecli_test.moc"
