/*
 * Tests the condition-file helpers: how a folder and a selected name become a path, which file
 * names are listed, and how `cf::load` and `cf::save` turn file bytes into text and back. Each
 * file test writes raw bytes into its own `QTemporaryDir` and calls load or save. It then reads
 * the bytes back, so results are checked at the byte level rather than through the helpers
 * themselves. Saving always ends the text with one extra CR LF. Failed saves, whether refused or
 * broken off mid-write, must leave the earlier bytes on disk.
 */
#include <search/codepage.h>
#include <search/conditionfile.h>
#include <search/messages.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orlemis::search;
namespace cf = orlemis::search::conditionfile;

namespace {

// On failure this returns a marker instead of an empty array, so a file that cannot be opened
// never compares equal to expected empty or short content.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Succeeds only if the file opens and every byte is written; a short write counts as failure, so a
// test cannot start from a partly written file.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class ConditionFileTest : public QObject {
    Q_OBJECT
private slots:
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
    void reportsMissingAndFolderPaths();
};

// Folder and name are joined with exactly one separator; an empty name gives the folder path with
// a trailing separator, which reportsMissingAndFolderPaths uses to reach a folder.
void ConditionFileTest::chosenPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << "/" << "a.txt" << "/a.txt";
    QTest::newRow("folder") << "/conds" << "a.txt" << "/conds/a.txt";
    QTest::newRow("folder with separator") << "/media/usb/" << "a.txt" << "/media/usb/a.txt";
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

// The rows show .txt and .set accepted in any letter case, only as the final suffix, and names
// that start with a dot left out.
void ConditionFileTest::listedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("txt") << "a.txt" << true;
    QTest::newRow("upper TXT") << "a.TXT" << true;
    QTest::newRow("mixed Set") << "條件.Set" << true;
    QTest::newRow("ini") << "a.ini" << false;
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
    // Empty text still saves as one CR LF, the same single CR LF that every other row gains on
    // save.
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray("\r\n");
    QTest::newRow("crlf lines grow by one crlf") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n"
                                                 << QByteArray("a\r\nb\r\n\r\n");
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << "a\r\nb\r\n"
                                                 << QByteArray("a\r\nb\r\n\r\n");
    // A lone CR is taken as a line break and loads as CR LF, so "a\rb\r" becomes "a\r\nb\r\n".
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n\r\n");
    // LF alone does not break a line, so "a\nb\n" is one unterminated line; load gives it a CR LF
    // end and save adds the usual extra one.
    QTest::newRow("lf only is one line") << QByteArray("a\nb\n") << "a\nb\n\r\n" << QByteArray("a\nb\n\r\n\r\n");
    QTest::newRow("cr before crlf") << QByteArray("a\r\r\nb") << "a\r\n\r\nb\r\n"
                                    << QByteArray("a\r\n\r\nb\r\n\r\n");
    QTest::newRow("only crlf") << QByteArray("\r\n") << "\r\n" << QByteArray("\r\n\r\n");
    QTest::newRow("big5") << QByteArray("+\xA4\xA4\xC2\xE5 \xB6\xCB\r\n") << "+中醫 傷\r\n"
                          << QByteArray("+\xA4\xA4\xC2\xE5 \xB6\xCB\r\n\r\n");
    // Byte 0xA4 has no valid follower before CR, so it loads as U+DCA4 (0xDC00 plus the byte) and
    // saves back to the same byte.
    QTest::newRow("undecodable byte kept") << QByteArray("a\xA4\r\n") << QString("a") + QChar(0xDCA4) + "\r\n"
                                           << QByteArray("a\xA4\r\n\r\n");
}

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
    // The error text is read only when load failed, since `error()` is only meaningful then.
    QVERIFY2(loaded.ok(), qPrintable(loaded.ok() ? QString() : loaded.error()));
    QCOMPARE(*loaded, text);
    // Saves exactly the loaded text, so the saved bytes show what a load-then-save cycle does to
    // the file.
    QVERIFY(cf::save(path, *loaded).ok());
    QCOMPARE(readBytes(path), saved);
}

// What the text box shows and what it saves: lone LFs survive, CR LF are its line breaks.
void ConditionFileTest::editorTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("editor");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("crlf lines") << "a\r\nb\r\n" << "a\nb\n";
    QTest::newRow("lf inside a line") << "a\nb\n\r\n" << QString("a\u240Ab\u240A\n");
}

// editorTextFromText drops the CR of each CR LF and shows a lone LF as U+240A; textFromEditorLines
// takes the editor text split at LF and rebuilds it. Example: "a\nb\n\r\n" shows as "a␊b␊\n",
// splits into "a␊b␊" and "", and joins back to "a\nb\n\r\n".
void ConditionFileTest::editorTextRoundTrips()
{
    QFETCH(QString, text);
    QFETCH(QString, editor);
    QCOMPARE(cf::editorTextFromText(text), editor);
    QCOMPARE(cf::textFromEditorLines(editor.split(QLatin1Char('\n'))), text);
}

void ConditionFileTest::editorLinesBecomeCrLf()
{
    // A single empty line gives empty text, and lines are joined by CR LF with none after the last
    // one.
    QCOMPARE(cf::textFromEditorLines({""}), QString());
    // A U+2028 inside an editor line also becomes a CR LF in the text.
    QCOMPARE(cf::textFromEditorLines({QString("a\u2028b"), "c"}), QString("a\r\nb\r\nc"));
    // The symbol the text box uses for an LF is not in the code page, so it cannot stand
    // for a character of the user's own.
    QVERIFY(!codepage::encode(QString(QChar(0x240A))).unrepresentable.isEmpty());
}

void ConditionFileTest::unrepresentableCharactersRefuseTheSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeBytes(path, "old\r\n"));

    // The input holds representable 中, unrepresentable 医 and 简, a second 简, and a character
    // outside the basic plane.
    const Status status = cf::save(path, QStringLiteral("中医简体简\U0001F600"));
    QVERIFY(!status.ok());
    QVERIFY2(status.error().contains(QStringLiteral("「医」")), qPrintable(status.error()));
    QVERIFY(status.error().contains(QStringLiteral("「简」")));
    // A character that occurs twice is named only once in the message.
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
    // Writes half the bytes and then reports failure, so the save stops with a partly written new
    // file on disk.
    const cf::Writer halfThenFail = [&calls](QFileDevice& file, QByteArrayView bytes) -> qint64 {
        ++calls;
        file.write(bytes.first(bytes.size() / 2).toByteArray());
        return -1;
    };
    const Status status = cf::save(path, QStringLiteral("a much longer replacement text"), halfThenFail);
    QCOMPARE(calls, 1);
    QVERIFY(!status.ok());
    QVERIFY2(status.error().contains(QStringLiteral("原有的檔案內容沒有改變")), qPrintable(status.error()));
    // The earlier content survives and the message says so, so the half write must not have
    // reached the original file.
    QCOMPARE(readBytes(path), QByteArray("earlier\r\n"));
    // The half-written new file does not stay behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});

    // A save that does complete replaces the content and keeps the file's permissions.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Permissions are read after being set, so the comparison shows the completed save keeps them
    // unchanged.
    const QFileDevice::Permissions before = QFile::permissions(path);
    QVERIFY(cf::save(path, QStringLiteral("new")).ok());
    QCOMPARE(readBytes(path), QByteArray("new\r\n"));
    QCOMPARE(QFile::permissions(path), before);
}

void ConditionFileTest::refusesReadOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.set");
    QVERIFY(writeBytes(path, "keep\r\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup));

    // Only read permissions are set, so the save is refused with the read-only message and the
    // content stays as it was.
    const Status status = cf::save(path, QStringLiteral("x"));
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), messages::conditionReadOnly(path));
    QCOMPARE(readBytes(path), QByteArray("keep\r\n"));
    // Reading a read-only file is fine.
    QCOMPARE(cf::load(path).value(), QStringLiteral("keep\r\n"));
}

void ConditionFileTest::reportsMissingAndFolderPaths()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.txt");
    QCOMPARE(cf::load(missing).error(), messages::conditionMissing(missing));

    // With no file selected the chosen path names the folder itself.
    const QString folderPath = cf::chosenPath(dir.path(), QString());
    QCOMPARE(cf::load(folderPath).error(), messages::conditionIsFolder(folderPath));
    // Both load and save report a folder path as a folder rather than trying to open it.
    QCOMPARE(cf::save(folderPath, "x").error(), messages::conditionIsFolder(folderPath));

    const QString noFolder = dir.filePath("nothere/a.txt");
    // A missing parent folder is reported by its own path, not the file's, and no file is created.
    QCOMPARE(cf::save(noFolder, "x").error(), messages::conditionFolderMissing(dir.filePath("nothere")));
    QVERIFY(!QFile::exists(noFolder));

    // A missing file in an existing folder is created.
    QVERIFY(cf::save(missing, "").ok());
    QCOMPARE(readBytes(missing), QByteArray("\r\n"));
}

QTEST_GUILESS_MAIN(ConditionFileTest)
#include "conditionfile_test.moc"
