/*
 * Exercises the condition-file functions: how a path is formed and which names are listed, how
 * bytes load into text and save back, how text moves to and from the text box, and how a save
 * fails. Save cases that need a folder the user may not write in, or a file-size limit, run in a
 * forked child through runInChild, with the files first given to Nobody when the test runs as
 * root. Custom Writer callbacks passed to cf::save act as a full disk or a failing disk. After
 * each save the test checks the file's bytes, that no other file was left in the folder, and the
 * file's permissions.
 */
#include <support/filebytes.h>

#include "search/base/codepage.h"
#include "search/query/conditionfile.h"
#include "search/base/messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

using namespace orlemis::search;
namespace cf = orlemis::search::conditionfile;
using orlemis::testing::readBytes;
using orlemis::testing::writeBytes;

namespace {

// The file list of a folder, hidden files included: a save leaves no temporary file behind.
QStringList filesIn(const QString& folder)
{
    // Sorting by name keeps the list in a fixed order, so it can be compared with a literal list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Root writes into any folder, so the cases that need a folder the user may not write in run
// as "nobody" when the test runs as root.
constexpr uid_t Nobody = 65534;

// Acts only when the effective user is root; any other user already owns what it made and stays
// that user in the child.
void handOver(const QString& path)
{
    if (::geteuid() != 0)
        return;
    QVERIFY(::chown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0);
}

// Settings applied in the child before `body` runs.
struct ChildLimits {
    // When set and the test runs as root, the child drops its groups and becomes Nobody; as any
    // other user it has no effect.
    bool unprivileged = false;
    // RLIMIT_FSIZE in bytes; 0 leaves it. SIGXFSZ is ignored with it, as the program does,
    // so the write fails with EFBIG instead of killing the process.
    rlim_t fileSize = 0;
};

// Runs `body` in a child process with the limits and returns what it returned, or a text
// naming how the child ended when it did not return.
QString runInChild(const ChildLimits& limits, const std::function<QString()>& body)
{
    // The pipe carries the body's text back to the parent; the child leaves through _exit with its
    // own codes: 3 when dropping privileges failed, 4 when setrlimit failed, 5 when the text could
    // not be sent.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("<no fork>");
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Groups and gid are changed before uid, because once the uid is Nobody the process may no
        // longer change its groups.
        if (limits.unprivileged && ::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(3);
        if (limits.fileSize > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit get the same value, e.g. 4096 bytes in fileSizeLimit.
            const rlimit limit{limits.fileSize, limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(4);
        }
        // The body runs only after the identity and limits are in place, so the save inside it is
        // bound by them.
        const QByteArray out = body().toUtf8();
        const bool sent = ::write(pipeFds[1], out.constData(), std::size_t(out.size())) == out.size();
        ::_exit(sent ? 0 : 5);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[4096];
    // The parent reads to end of file before it waits, so a text larger than the pipe buffer
    // cannot leave both sides blocked; end of file comes only because the parent closed its own
    // write end; EINTR retries, and any other error keeps what arrived so far.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retries when a signal interrupts the wait, so `status` always belongs to the child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed, e.g. by SIGXFSZ if it were not ignored, yields a text that no expected
    // result equals, so the comparison shows it.
    if (WIFSIGNALED(status))
        return QStringLiteral("<killed by signal %1>").arg(WTERMSIG(status));
    // Covers the child's own codes 3, 4 and 5 as well as any other non-zero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<exit %1>").arg(WEXITSTATUS(status));
    return QString::fromUtf8(out);
}

// Turns a Status into one string that can cross the pipe and be compared in the parent.
QString describe(const Status& status)
{
    return status.ok() ? QStringLiteral("saved") : status.error();
}

// A disk with no free block: writes over bytes the file already has go through, a write
// that would make the file longer stops at its end and then fails with ENOSPC.
qint64 fullDiskWrite(int fd, const char* data, qint64 size, qint64 offset)
{
    // Follows the Writer form of pwrite: bytes written, or -1 with errno. Example: over a 26-byte
    // file, a 40-byte write at offset 0 has room 26 and writes 26; the next call, at offset 26,
    // has room 0 and fails with ENOSPC. A newly made, empty file has no room at all, so every
    // write to it fails.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    const qint64 room = std::max<qint64>(0, qint64(st.st_size) - offset);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::pwrite(fd, data, std::size_t(std::min(size, room)), off_t(offset));
}

// The first write at the start of the file puts half its bytes there and fails with EIO;
// `lasting` makes every later write fail too.
cf::Writer ioErrorWriter(bool lasting)
{
    // Held in a shared_ptr so every copy of the returned Writer sees the same flag.
    auto failed = std::make_shared<bool>(false);
    return [failed, lasting](int fd, const char* data, qint64 size, qint64 offset) -> qint64 {
        // Fails at offset 0 while nothing has failed yet, and after that only when `lasting`;
        // otherwise later writes go through, which lets the earlier bytes be written back.
        if ((offset == 0 && !*failed) || (lasting && *failed)) {
            // Only the first failure writes anything: for a 40-byte write, 20 bytes reach the file
            // before EIO.
            if (!*failed && ::pwrite(fd, data, std::size_t(size / 2), off_t(offset)) < 0)
                return -1;
            *failed = true;
            errno = EIO;
            return -1;
        }
        return ::pwrite(fd, data, std::size_t(size), off_t(offset));
    };
}

// Names a Writer in a data row, since a Writer cannot itself be a column value.
enum class WriterKind { System, FullDisk, IoErrorOnce, IoErrorLasting };

cf::Writer writerOf(WriterKind kind)
{
    switch (kind) {
    case WriterKind::System:
        // An empty Writer, used by the rows that expect an ordinary write.
        return {};
    case WriterKind::FullDisk:
        return fullDiskWrite;
    case WriterKind::IoErrorOnce:
        return ioErrorWriter(false);
    case WriterKind::IoErrorLasting:
        return ioErrorWriter(true);
    }
    // Reached only for a value the enum does not name.
    return {};
}

}  // namespace

// Registers WriterKind so QTest can hold it in a data column.
Q_DECLARE_METATYPE(WriterKind)

class ConditionFileTest : public QObject {
    Q_OBJECT
private slots:
    // Each `_data` slot fills a table, and QTest runs the slot of the same name once per row.
    void chosenPath_data();
    void chosenPath();
    void listedNames_data();
    void listedNames();
    void loadAndSave_data();
    void loadAndSave();
    void editorTextRoundTrips_data();
    void editorTextRoundTrips();
    void editorLinesBecomeCrLf();
    void unrepresentableCharactersRefuseTheSave();
    void failingWriteKeepsEarlierContent();
    void refusesReadOnlyFile();
    void savesWhereNoNewFileFits_data();
    void savesWhereNoNewFileFits();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void followsLinksAndRefusesSpecialFiles();
    void reportsMissingAndFolderPaths();
};

// The folder and the name are joined with one separator, and a folder's trailing separator is not
// doubled.
void ConditionFileTest::chosenPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << "/" << "a.txt" << "/a.txt";
    QTest::newRow("folder") << "/conds" << "a.txt" << "/conds/a.txt";
    QTest::newRow("folder with separator") << "/media/usb/" << "a.txt" << "/media/usb/a.txt";
    // An empty name leaves a trailing separator, so the path names the folder itself; load and
    // save reject it in reportsMissingAndFolderPaths.
    QTest::newRow("no selection names the folder") << "/conds" << "" << "/conds/";
    QTest::newRow("no selection at root") << "/" << "" << "/";
}

void ConditionFileTest::chosenPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(cf::chosenPath(folder, name), path);
}

// Only names ending in .txt or .set, in any case, count; hidden names do not, even with a listed
// ending.
void ConditionFileTest::listedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("txt") << "a.txt" << true;
    QTest::newRow("upper TXT") << "a.TXT" << true;
    QTest::newRow("mixed Set") << "條件.Set" << true;
    QTest::newRow("ini") << "a.ini" << false;
    // Only the last extension counts.
    QTest::newRow("txt inside name") << "a.txt.bak" << false;
    QTest::newRow("hidden") << ".a.txt" << false;
    QTest::newRow("no dot") << "atxt" << false;
}

void ConditionFileTest::listedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(cf::isListedName(name), listed);
}

// The format: file bytes -> loaded text -> bytes of the file after saving that text unchanged.
void ConditionFileTest::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");
    // An empty file loads as empty text, and saving empty text writes a single CR LF.
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray("\r\n");
    // Save always adds one CR LF after the text, so a file saved unchanged gains one empty line
    // each time.
    QTest::newRow("crlf lines grow by one crlf") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n"
                                                 << QByteArray("a\r\nb\r\n\r\n");
    // Load ends the last line with CR LF when the file does not.
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << "a\r\nb\r\n"
                                                 << QByteArray("a\r\nb\r\n\r\n");
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n\r\n");
    // A lone LF is no line break: it stays inside the line, and load adds the CR LF that ends it.
    QTest::newRow("lf only is one line") << QByteArray("a\nb\n") << "a\nb\n\r\n" << QByteArray("a\nb\n\r\n\r\n");
    // The lone CR ends one line and the CR LF after it ends another, giving an empty line between
    // a and b.
    QTest::newRow("cr before crlf") << QByteArray("a\r\r\nb") << "a\r\n\r\nb\r\n"
                                    << QByteArray("a\r\n\r\nb\r\n\r\n");
    QTest::newRow("only crlf") << QByteArray("\r\n") << "\r\n" << QByteArray("\r\n\r\n");
    QTest::newRow("big5") << QByteArray("+\xA4\xA4\xC2\xE5 \xB6\xCB\r\n") << "+中醫 傷\r\n"
                          << QByteArray("+\xA4\xA4\xC2\xE5 \xB6\xCB\r\n\r\n");
    // The undecodable byte becomes 0xDC00 plus the byte's value (0xA4 gives 0xDCA4), and save
    // writes the same byte back.
    QTest::newRow("undecodable byte kept") << QByteArray("a\xA4\r\n") << QString("a") + QChar(0xDCA4) + "\r\n"
                                           << QByteArray("a\xA4\r\n\r\n");
}

// Saves exactly what was loaded, so any change in the bytes comes from save's own handling.
void ConditionFileTest::loadAndSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeBytes(path, file));

    const Result<QString> loaded = cf::load(path);
    // The failure message is built only when the load has failed.
    QVERIFY2(loaded.ok(), qPrintable(loaded.ok() ? QString() : loaded.error()));
    QCOMPARE(*loaded, text);
    QVERIFY(cf::save(path, *loaded).ok());
    QCOMPARE(readBytes(path), saved);
}

// What the text box shows and what it saves: lone LFs survive, CR LF are its line breaks.
void ConditionFileTest::editorTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("editor");
    // Empty text gives an empty text box.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("crlf lines") << "a\r\nb\r\n" << "a\nb\n";
    // A lone LF is shown as U+240A, and the CR LF that ends the line becomes the text box's own
    // newline.
    QTest::newRow("lf inside a line") << "a\nb\n\r\n" << QString("a\u240Ab\u240A\n");
}

void ConditionFileTest::editorTextRoundTrips()
{
    QFETCH(QString, text);
    QFETCH(QString, editor);
    QCOMPARE(cf::editorTextFromText(text), editor);
    // Splitting on '\n' gives the lines the text box hands back, and joining them must restore the
    // file text exactly.
    QCOMPARE(cf::textFromEditorLines(editor.split(QLatin1Char('\n'))), text);
}

void ConditionFileTest::editorLinesBecomeCrLf()
{
    // One empty line is empty text, not a CR LF.
    QCOMPARE(cf::textFromEditorLines({""}), QString());
    // A U+2028 inside a line also becomes CR LF, and the lines are joined with CR LF and no
    // trailing one.
    QCOMPARE(cf::textFromEditorLines({QString("a\u2028b"), "c"}), QString("a\r\nb\r\nc"));
    // The symbol the text box uses for an LF is not in the code page, so it cannot stand
    // for a character of the user's own.
    QVERIFY(!codepage::encode(QString(QChar(0x240A))).unrepresentable.isEmpty());
}

// The refusal names each character the code page lacks once, in 「」 brackets, and a character
// outside the Basic Multilingual Plane by its U+ code; characters it can encode, such as 中, are
// not named, and the file keeps its bytes.
void ConditionFileTest::unrepresentableCharactersRefuseTheSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeBytes(path, "old\r\n"));

    const Status status = cf::save(path, QStringLiteral("中医简体简\U0001F600"));
    QVERIFY(!status.ok());
    QVERIFY2(status.error().contains(QStringLiteral("「医」")), qPrintable(status.error()));
    QVERIFY(status.error().contains(QStringLiteral("「简」")));
    // 简 appears twice in the text but only once in the message.
    QCOMPARE(status.error().count(QStringLiteral("简")), 1);
    QVERIFY(status.error().contains(QStringLiteral("U+1F600")));
    QVERIFY(!status.error().contains(QStringLiteral("「中」")));
    QCOMPARE(readBytes(path), QByteArray("old\r\n"));
}

void ConditionFileTest::failingWriteKeepsEarlierContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeBytes(path, "earlier\r\n"));

    int calls = 0;
    // Writes the first half of whatever it is given to the descriptor it is given, then fails with
    // EIO.
    const cf::Writer halfThenFail = [&calls](int fd, const char* data, qint64 size, qint64 offset) -> qint64 {
        ++calls;
        if (::pwrite(fd, data, std::size_t(size / 2), off_t(offset)) < 0)
            return -1;
        errno = EIO;
        return -1;
    };
    const Status status = cf::save(path, QStringLiteral("a much longer replacement text"), halfThenFail);
    // A single call shows the save stops at the first failed write.
    QCOMPARE(calls, 1);
    QVERIFY(!status.ok());
    // The message combines the cause (an I/O error) with the outcome (the earlier content is
    // kept).
    QCOMPARE(status.error(), messages::conditionSaveFailed(path, messages::conditionCauseIo(),
                                                           messages::conditionKeptEarlier()));
    QCOMPARE(readBytes(path), QByteArray("earlier\r\n"));
    // The half-written new file does not stay behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});

    // A save that does complete replaces the content and keeps the file's permissions.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Read before the save so the check after it shows the rewritten file keeps read and write for
    // its owner only.
    const QFileDevice::Permissions before = QFile::permissions(path);
    QVERIFY(cf::save(path, QStringLiteral("new")).ok());
    QCOMPARE(readBytes(path), QByteArray("new\r\n"));
    QCOMPARE(QFile::permissions(path), before);
}

// The file has no write bit while its folder stays writable, and the save is still refused with
// conditionReadOnly.
void ConditionFileTest::refusesReadOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.set");
    QVERIFY(writeBytes(path, "keep\r\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup));

    const Status status = cf::save(path, QStringLiteral("x"));
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), messages::conditionReadOnly(path));
    QCOMPARE(readBytes(path), QByteArray("keep\r\n"));
    // Reading a read-only file is fine.
    QCOMPARE(cf::load(path).value(), QStringLiteral("keep\r\n"));
}

// A writable file in a folder that takes no new file (no permission, or no room for a copy)
// is rewritten in place; what stops the write midway leaves the earlier content.
void ConditionFileTest::savesWhereNoNewFileFits_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<WriterKind>("writer");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cause");  // empty: saved
    QTest::addColumn<QString>("outcome");

    const QByteArray shortEarlier("old\r\n");
    const QByteArray longEarlier("a long earlier condition\r\n");
    const QString longer = QStringLiteral("發熱 頭痛 惡寒 a longer new condition");
    const QString shorter = QStringLiteral("短");
    const QString kept = messages::conditionKeptEarlier();
    const QString diskFull = messages::conditionCauseDiskFull();

    // Folder closed to new files and a normal write: the save succeeds in place, with longer and
    // with shorter text.
    QTest::newRow("read-only folder, longer text") << false << WriterKind::System << shortEarlier << longer
                                                   << QString() << QString();
    QTest::newRow("read-only folder, shorter text") << false << WriterKind::System << longEarlier << shorter
                                                    << QString() << QString();
    // In place the write stops at the old file's end and then fails with ENOSPC; the earlier bytes
    // are expected back.
    QTest::newRow("read-only folder, full disk, longer text")
        << false << WriterKind::FullDisk << shortEarlier << longer << diskFull << kept;
    // Shorter text lies wholly over bytes the file already has, so the full disk never stops it.
    QTest::newRow("read-only folder, full disk, shorter text fits in place")
        << false << WriterKind::FullDisk << longEarlier << shorter << QString() << QString();
    // The folder takes a new file, but the copy is empty and every write to it fails; the save
    // then succeeds in place.
    QTest::newRow("full disk, no room for a copy, shorter text fits in place")
        << true << WriterKind::FullDisk << longEarlier << shorter << QString() << QString();
    QTest::newRow("full disk, longer text") << true << WriterKind::FullDisk << shortEarlier << longer << diskFull
                                            << kept;
    // Only the first write fails, so the later write-back of the earlier bytes succeeds.
    QTest::newRow("read-only folder, I/O error, earlier bytes written back")
        << false << WriterKind::IoErrorOnce << longEarlier << longer << messages::conditionCauseIo() << kept;
    // The write-back fails too, so the outcome is "may be incomplete" and the file's bytes are not
    // checked.
    QTest::newRow("read-only folder, lasting I/O error")
        << false << WriterKind::IoErrorLasting << longEarlier << shorter << messages::conditionCauseIo()
        << messages::conditionMayBeIncomplete();
}

void ConditionFileTest::savesWhereNoNewFileFits()
{
    QFETCH(bool, folderWritable);
    QFETCH(WriterKind, writer);
    QFETCH(QByteArray, earlier);
    QFETCH(QString, text);
    QFETCH(QString, cause);
    QFETCH(QString, outcome);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("conds");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/a.txt";
    QVERIFY(writeBytes(path, earlier));
    // Given to Nobody before the chmod, so the child, as Nobody, owns the file while the 0555
    // folder still denies it new files.
    handOver(dir.path());
    handOver(folder);
    handOver(path);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!folderWritable)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    // The save runs in the unprivileged child; the parent, still root when it started as root,
    // only checks the outcome.
    const QString result = runInChild({.unprivileged = true}, [&] {
        return describe(cf::save(path, text, writerOf(writer)));
    });

    if (cause.isEmpty()) {
        QCOMPARE(result, QStringLiteral("saved"));
        // bytesFromText gives the bytes a successful save must leave.
        QCOMPARE(readBytes(path), cf::bytesFromText(text).value());
    } else {
        QCOMPARE(result, messages::conditionSaveFailed(path, cause, outcome));
        // The bytes are checked only when the outcome promises the earlier content.
        if (outcome == messages::conditionKeptEarlier())
            QCOMPARE(readBytes(path), earlier);
    }
    QCOMPARE(filesIn(folder), QStringList{"a.txt"});
    // The mask checks that owner read and write survive and that read for others was not added.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Makes the folder writable again so QTemporaryDir can remove what is in it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

// A file-size limit (ulimit -f): the write fails with EFBIG, the save says so in words, the
// earlier content stays and a new file is not left half-written. The process goes on.
void ConditionFileTest::fileSizeLimit_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<bool>("saved");

    // 5000 characters take at least 5000 bytes, beyond the 4096-byte limit set in the child.
    QTest::newRow("existing file") << true << true << 5000 << false;
    QTest::newRow("existing file in a read-only folder") << false << true << 5000 << false;
    // A new file that cannot be written is not left behind, and the outcome is
    // conditionNotCreated.
    QTest::newRow("new file") << true << false << 5000 << false;
    QTest::newRow("within the limit") << true << true << 100 << true;
}

void ConditionFileTest::fileSizeLimit()
{
    QFETCH(bool, folderWritable);
    QFETCH(bool, exists);
    QFETCH(int, textLength);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("conds");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/a.txt";
    const QByteArray earlier("earlier condition\r\n");
    if (exists) {
        QVERIFY(writeBytes(path, earlier));
        // Only an existing file is handed over; a new file is made by the child as Nobody.
        handOver(path);
    }
    handOver(dir.path());
    handOver(folder);
    if (!folderWritable)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    const QString text(textLength, QChar(u'熱'));
    const QString result = runInChild({.unprivileged = true, .fileSize = 4096}, [&] {
        return describe(cf::save(path, text));
    });

    if (saved) {
        QCOMPARE(result, QStringLiteral("saved"));
        QCOMPARE(readBytes(path), cf::bytesFromText(text).value());
    } else {
        QCOMPARE(result, messages::conditionSaveFailed(path, messages::conditionCauseTooLarge(),
                                                       exists ? messages::conditionKeptEarlier()
                                                              : messages::conditionNotCreated()));
        if (exists)
            QCOMPARE(readBytes(path), earlier);
    }
    // No file remains after a failed save of a new file.
    QCOMPARE(filesIn(folder), exists || saved ? QStringList{"a.txt"} : QStringList{});
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

void ConditionFileTest::followsLinksAndRefusesSpecialFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A link is saved through: the file it names changes, the link stays.
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    QVERIFY(writeBytes(target, "old\r\n"));
    QVERIFY(QFile::link(target, link));
    // The saved bytes land in the target, and the link itself is left as a link.
    QVERIFY(cf::save(link, QStringLiteral("新")).ok());
    QCOMPARE(readBytes(target), cf::bytesFromText(QStringLiteral("新")).value());
    QVERIFY(QFileInfo(link).isSymLink());

    // A device or a pipe under a condition file's name is not replaced by a file, nor is a
    // scratch file made beside it (in /dev).
    const QString fifo = dir.filePath("pipe.txt");
    // A FIFO under a listed name is reported as not a regular file.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    QCOMPARE(cf::save(fifo, "x").error(), messages::conditionNotRegularFile(fifo));
    QVERIFY(QFileInfo(fifo).isFile() == false);
    // Where /dev/full exists, a link to it must be refused too, and /dev must list the same files
    // before and after.
    if (QFileInfo::exists("/dev/full")) {
        const QString device = dir.filePath("full.txt");
        QVERIFY(QFile::link("/dev/full", device));
        const QStringList devBefore = filesIn("/dev");
        QCOMPARE(cf::save(device, "x").error(), messages::conditionNotRegularFile(device));
        QCOMPARE(filesIn("/dev"), devBefore);
    }
}

void ConditionFileTest::reportsMissingAndFolderPaths()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.txt");
    // A missing file gets conditionMissing on load, not an empty text.
    QCOMPARE(cf::load(missing).error(), messages::conditionMissing(missing));

    // With no file selected the chosen path names the folder itself.
    const QString folderPath = cf::chosenPath(dir.path(), QString());
    // Both load and save report the folder path with conditionIsFolder.
    QCOMPARE(cf::load(folderPath).error(), messages::conditionIsFolder(folderPath));
    QCOMPARE(cf::save(folderPath, "x").error(), messages::conditionIsFolder(folderPath));

    const QString noFolder = dir.filePath("nothere/a.txt");
    // The message names the missing folder, not the file, and nothing is made.
    QCOMPARE(cf::save(noFolder, "x").error(), messages::conditionFolderMissing(dir.filePath("nothere")));
    QVERIFY(!QFile::exists(noFolder));

    // A missing file in an existing folder is created.
    QVERIFY(cf::save(missing, "").ok());
    // An empty text saves as one CR LF, as in the "empty file" row.
    QCOMPARE(readBytes(missing), QByteArray("\r\n"));
}

// Runs the slots under a non-GUI application object.
QTEST_GUILESS_MAIN(ConditionFileTest)
#include "conditionfile_test.moc"
