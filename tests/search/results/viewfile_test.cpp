/*
 * Exercises markToViewFile, which reads a document stored under a program folder, wraps keyword
 * hits in font tags and writes the marked bytes to the record view's file, plus chooseViewFile and
 * removeViewFile. Documents are Big5 bytes from codepage::encode, written with writeBytes inside a
 * QTemporaryDir and compared byte for byte with readBytes and the report's marked field. Each call
 * returns a ViewFileReport whose per-step flags and readProblem say what failed, and whose
 * describe() text is checked for the user-facing message. Later cases cover paths and links
 * leading out of the store, special files, an oversized document and a child process with little
 * address space left.
 */
#include <support/sanitizers.h>
#include <support/filebytes.h>

#include "search/base/codepage.h"
#include "search/base/confinedfile.h"
#include "search/results/viewfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlemis::search;
using orlemis::testing::readBytes;
using orlemis::testing::writeBytes;

namespace {

// Keeps only the bytes of the encoding result.
QByteArray big5(const QString& text) { return codepage::encode(text).bytes; }
QString red(const QString& k) { return QStringLiteral("<font color=red>") + k + QStringLiteral("</font>"); }
// Under KeywordColours::EachOwn the rows expect red for the first keyword, blue for the second and
// green for the third.
QString blue(const QString& k) { return QStringLiteral("<font color=#0033cc>") + k + QStringLiteral("</font>"); }
QString green(const QString& k) { return QStringLiteral("<font color=#008000>") + k + QStringLiteral("</font>"); }

// The record view's marking as designed: each keyword in turn, every occurrence wrapped in
// red font tags, the text scanned once from left to right (QString::replace does just that).
QString designedMarking(QString text, const QString& keywordsText)
{
    // Splitting on single spaces yields empty parts where blanks repeat, which the isEmpty check
    // skips. A keyword given twice is replaced again inside its own tags, giving red(red(k)).
    for (const QString& k : keywordsText.split(QLatin1Char(' '))) {
        if (!k.isEmpty())
            text.replace(k, red(k));
    }
    return text;
}

}  // namespace

class ViewFileTest : public QObject {
    Q_OBJECT
private slots:
    void marksBig5BytesExactly();
    void everyKeywordRedUnlessColoursChosen_data();
    void everyKeywordRedUnlessColoursChosen();
    void storedPathsFindTheirDocument();
    void failures_data();
    void failures();
    void unloadRemovesViewFile();
    void viewFileFallsBackWhenFolderReadOnly();
    void hostileDocuments_data();
    void hostileDocuments();
    void hostileScratchFolders_data();
    void hostileScratchFolders();
    void documentTooLargeForMemoryLeft();
};

void ViewFileTest::marksBig5BytesExactly()
{
    QTemporaryDir dir;
    // 發熱 in Big5, around: a lone lead byte, an 0xFF byte, a trail byte that is also '\'
    // ("許" = A5 5C), and an ASCII keyword that must not match the second byte of a pair.
    const QByteArray head = big5(QStringLiteral("<p>發熱") ) + QByteArray("\xA4", 1) + "\xFF" + big5(QStringLiteral("許"))
                            + "\\";
    const QByteArray tail = big5(QStringLiteral("，頭痛</p>\r\n")) + QByteArray("\x81\x40", 2);
    // The lone "X" lets the ASCII keyword appear exactly once as its own byte, apart from the
    // second byte of any Big5 pair.
    const QByteArray doc = head + "X" + tail;
    QVERIFY(writeBytes(dir.filePath("data/a.htm"), doc));

    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    // The stored path uses a backslash, and the keyword list holds three words: 發熱, a single
    // backslash and X.
    const ViewFileReport report = markToViewFile(dir.path(), view, QStringLiteral("data\\a.htm"),
                                                 QStringLiteral("發熱 \\ X"));
    QVERIFY2(report.ok(), qPrintable(report.describe()));

    const QByteArray open = "<font color=red>";
    const QByteArray close = "</font>";
    // The lone A4 and FF bytes and the 5C byte inside 許 stay unmarked. Only the backslash after 許
    // and the X are wrapped, and the tail, including the final 81 40 pair, is copied as it was.
    QByteArray expected = big5(QStringLiteral("<p>")) + open + big5(QStringLiteral("發熱")) + close
                          + QByteArray("\xA4", 1) + "\xFF" + big5(QStringLiteral("許")) + open + "\\"
                          + close + open + "X" + close + tail;
    QCOMPARE(readBytes(view), expected);
}

void ViewFileTest::everyKeywordRedUnlessColoursChosen_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("switches");  // v: variants, p: punctuation skipped, a: NEAR and NOT
    QTest::addColumn<QString>("allRed");    // empty: the designed marking of the keywords
    QTest::addColumn<QString>("coloured");

    const QString end = QStringLiteral("桂枝湯主之。</p>\r\n");
    // An empty allRed column makes the test compute the expectation with designedMarking.
    QTest::newRow("two keywords") << "發熱 頭痛" << ""
        << QString() << "<p>太陽之為病，" + red("發熱") + blue("頭痛") + "，惡寒。人蔘三兩，" + end;
    QTest::newRow("three keywords, blanks between") << "惡寒  發熱 桂枝" << ""
        << QString() << "<p>太陽之為病，" + blue("發熱") + "頭痛，" + red("惡寒") + "。人蔘三兩，" + green("桂枝") + "湯主之。</p>\r\n";
    // The repeated 頭痛 takes red, the first keyword's colour, and is wrapped twice, like the
    // designed marking.
    QTest::newRow("a keyword repeated keeps its first colour") << "頭痛 發熱 頭痛" << ""
        << QString() << "<p>太陽之為病，" + blue("發熱") + red(red("頭痛")) + "，惡寒。人蔘三兩，" + end;
    // With variants on, 人參 finds 人蔘 in the text. allRed is spelled out because designedMarking's
    // literal replace would miss it.
    QTest::newRow("variants") << "人參 桂枝" << "v"
        << "<p>太陽之為病，發熱頭痛，惡寒。" + red("人蔘") + "三兩，" + red("桂枝") + "湯主之。</p>\r\n"
        << "<p>太陽之為病，發熱頭痛，惡寒。" + red("人蔘") + "三兩，" + blue("桂枝") + "湯主之。</p>\r\n";
    // With punctuation skipped, 頭痛惡寒 matches across the comma. All-red marking joins the
    // neighbouring hits 發熱 and 頭痛 into one span, each-own keeps them apart, and the comma stays
    // outside the tags.
    QTest::newRow("punctuation skipped: side by side hits") << "頭痛惡寒 發熱" << "p"
        << "<p>太陽之為病，" + red("發熱頭痛") + "，" + red("惡寒") + "。人蔘三兩，" + end
        << "<p>太陽之為病，" + blue("發熱") + red("頭痛") + "，" + red("惡寒") + "。人蔘三兩，" + end;
    // In advanced mode only the operands of NEAR/3 are marked; the operator word is never searched
    // for.
    QTest::newRow("NEAR") << "發熱 NEAR/3 惡寒" << "a"
        << "<p>太陽之為病，" + red("發熱") + "頭痛，" + red("惡寒") + "。人蔘三兩，" + end
        << "<p>太陽之為病，" + red("發熱") + "頭痛，" + blue("惡寒") + "。人蔘三兩，" + end;
}

void ViewFileTest::everyKeywordRedUnlessColoursChosen()
{
    QFETCH(QString, keywords);
    QFETCH(QString, switches);
    QFETCH(QString, allRed);
    QFETCH(QString, coloured);
    const QString document = QStringLiteral("<p>太陽之為病，發熱頭痛，惡寒。人蔘三兩，桂枝湯主之。</p>\r\n");
    if (allRed.isEmpty())
        allRed = designedMarking(document, keywords);
    QuerySwitches sw;
    sw.variants = switches.contains(QLatin1Char('v'));
    sw.ignorePunct = switches.contains(QLatin1Char('p'));
    sw.advanced = switches.contains(QLatin1Char('a'));

    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("data/a.htm"), big5(document)));
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    struct Case {
        KeywordColours colours;
        QString expected;
    };
    // Both modes write to the same view path in turn, so the second run replaces the first file.
    // Both the file and r.marked must match each mode's expectation.
    for (const Case& c : {Case{KeywordColours::AllRed, allRed}, Case{KeywordColours::EachOwn, coloured}}) {
        const ViewFileReport r = markToViewFile(dir.path(), view, QStringLiteral("data\\a.htm"), keywords, sw, c.colours);
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QCOMPARE(readBytes(view), big5(c.expected));
        QCOMPARE(r.marked, big5(c.expected));
    }
    // Without a choice, the view is marked all in red.
    const ViewFileReport r = markToViewFile(dir.path(), view, QStringLiteral("data\\a.htm"), keywords, sw);
    QVERIFY2(r.ok(), qPrintable(r.describe()));
    QCOMPARE(readBytes(view), big5(allRed));
}

void ViewFileTest::storedPathsFindTheirDocument()
{
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("Books/Shang/Ch1.HTM"), big5(QStringLiteral("傷寒"))));
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    // A leading backslash and different letter case still reach Books/Shang/Ch1.HTM. With no
    // keywords, the view holds the document unchanged.
    const ViewFileReport report = markToViewFile(dir.path(), view, QStringLiteral("\\books\\SHANG\\ch1.htm"), {});
    QVERIFY2(report.ok(), qPrintable(report.describe()));
    QCOMPARE(readBytes(view), big5(QStringLiteral("傷寒")));
}

void ViewFileTest::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QByteArray>("viewAfter");  // "<missing>" when there is no file
    QTest::addColumn<QString>("failedSteps");

    // A missing document flags only the read and empties the view, so the earlier record is not
    // shown.
    QTest::newRow("missing document: empty view file") << "old" << "none.htm" << QByteArray() << "read";
    QTest::newRow("path names no file (header text)") << "old" << "位置" << QByteArray() << "read";
    QTest::newRow("folder as document") << "old" << "data" << QByteArray() << "read";
    // An empty document is no failure and gives an empty view.
    QTest::newRow("empty document") << "old" << "data/empty.htm" << QByteArray() << "";
    // An expected "abc" is compared below with the document marked for keyword b.
    QTest::newRow("scratch folder missing is created") << "noscratch" << "data/a.htm" << QByteArray("abc") << "";
    // When the scratch folder cannot be made, creating and writing the view fail too, and no view
    // file exists.
    QTest::newRow("scratch folder not creatable") << "scratchblocked" << "data/a.htm" << QByteArray("<missing>")
                                                  << "scratch,create,write";
    // A folder standing at the view path makes create and write fail, and the folder is left as it
    // was.
    QTest::newRow("view file not creatable") << "viewisfolder" << "data/a.htm" << QByteArray("<missing>")
                                             << "create,write";
}

void ViewFileTest::failures()
{
    QFETCH(QString, setup);
    QFETCH(QString, document);
    QFETCH(QByteArray, viewAfter);
    QFETCH(QString, failedSteps);

    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("data/a.htm"), "abc"));
    QVERIFY(writeBytes(dir.filePath("data/empty.htm"), {}));
    QString view = dir.filePath("tmp/TmpVELORA.htm");
    if (setup == "old") {
        // An earlier record at the view path shows whether each row replaces it.
        QVERIFY(writeBytes(view, "earlier record"));
    } else if (setup == "scratchblocked") {
        // The program folder's "tmp" is taken by a file, so the folder cannot be made.
        QVERIFY(writeBytes(dir.filePath("tmp"), "not a folder"));
    } else if (setup == "viewisfolder") {
        QVERIFY(QDir().mkpath(view));
    }

    const ViewFileReport r = markToViewFile(dir.path(), view, document, QStringLiteral("b"));
    // Flags are collected in a fixed order, scratch, read, delete, create, write, so the joined
    // list can be compared with the failedSteps text.
    QStringList failed;
    if (r.scratchFolderFailed)
        failed << "scratch";
    if (r.readFailed)
        failed << "read";
    if (r.deleteFailed)
        failed << "delete";
    if (r.createFailed)
        failed << "create";
    if (r.writeFailed)
        failed << "write";
    QCOMPARE(failed.join(','), failedSteps);
    // readBytes cannot read a folder, so this row only checks that the folder is still there.
    if (setup == "viewisfolder")
        QVERIFY(QFileInfo(view).isDir());
    else if (viewAfter == "abc")
        QCOMPARE(readBytes(view), QByteArray("a<font color=red>b</font>c"));
    else
        QCOMPARE(readBytes(view), viewAfter);
}

void ViewFileTest::unloadRemovesViewFile()
{
    QTemporaryDir dir;
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    // Removing a view file that does not exist counts as success.
    QVERIFY(removeViewFile(view));  // nothing there: nothing to do
    QVERIFY(writeBytes(view, "x"));
    QVERIFY(removeViewFile(view));
    QVERIFY(!QFileInfo::exists(view));
    QVERIFY(QFileInfo(dir.filePath("tmp")).isDir());  // the scratch folder stays
}

void ViewFileTest::viewFileFallsBackWhenFolderReadOnly()
{
    QTemporaryDir dir;
    // Points the per-user cache into the temporary folder so the fallback lands there. The
    // variable stays set for the rest of the process.
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QCOMPARE(chooseViewFile(dir.path()), dir.path() + "/tmp/TmpVELORA.htm");
    // A program folder that does not exist cannot hold the scratch folder.
    const QString elsewhere = chooseViewFile(dir.filePath("gone/deeper"));
    QVERIFY2(elsewhere.startsWith(dir.filePath("cache/")), qPrintable(elsewhere));
    QVERIFY(elsewhere.endsWith("/tmp/TmpVELORA.htm"));
    // The per-user parent exists, so the record view can make "tmp" in it and write there.
    const QString parent = QFileInfo(QFileInfo(elsewhere).absolutePath()).absolutePath();
    QVERIFY(QFileInfo(parent).isDir());
    // none.htm is missing, so only the read may fail; the scratch folder, creation and writing in
    // the fallback place must all succeed.
    const ViewFileReport r = markToViewFile(dir.path(), elsewhere, QStringLiteral("none.htm"), {});
    QVERIFY(!r.scratchFolderFailed && !r.createFailed && !r.writeFailed);
}


using Problem = ViewFileReport::ReadProblem;

// A store next to a folder "outside" that holds a secret; each row plants something in the
// store and names the stored path of a record.
void ViewFileTest::hostileDocuments_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("htm");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QByteArray>("viewAfter");

    const int none = int(Problem::None);
    // Backslashes count as separators, so "..\\" climbs out of the store.
    QTest::newRow("..\\ up and out of the store") << "" << "..\\outside\\secret.htm" << int(Problem::OutsideStore) << QByteArray();
    // Twenty levels up reach the root from any depth of temporary folder and then descend to
    // /proc.
    QTest::newRow("..\\ to /proc/self/environ") << "" << QString("..\\").repeated(20) + "proc\\self\\environ"
                                                << int(Problem::OutsideStore) << QByteArray();
    QTest::newRow("link in the store to a file outside") << "leak.htm->outside" << "books\\leak.htm"
                                                          << int(Problem::OutsideStore) << QByteArray();
    QTest::newRow("link in the store to a folder outside") << "out->outsidedir" << "books\\out\\secret.htm"
                                                            << int(Problem::OutsideStore) << QByteArray();
    // The link leads out of the store, so /dev/zero is refused before any read.
    QTest::newRow("link to /dev/zero") << "zero.htm->/dev/zero" << "books\\zero.htm" << int(Problem::OutsideStore)
                                       << QByteArray();
    // A FIFO is refused as not a regular file.
    QTest::newRow("FIFO in the store") << "fifo" << "books\\fifo.htm" << int(Problem::NotRegular) << QByteArray();
    QTest::newRow("larger than any document") << "huge" << "books\\huge.htm" << int(Problem::TooLarge) << QByteArray();
    // Links that resolve inside the store are followed, and the document is marked normally.
    QTest::newRow("link in the store to a file in it") << "alias.htm->a.htm" << "books\\alias.htm" << none
                                                        << QByteArray("a<font color=red>b</font>c");
    QTest::newRow("folder link that stays in the store") << "inner->books" << "inner\\a.htm" << none
                                                          << QByteArray("a<font color=red>b</font>c");
}

void ViewFileTest::hostileDocuments()
{
    QFETCH(QString, plant);
    QFETCH(QString, htm);
    QFETCH(int, problem);
    QFETCH(QByteArray, viewAfter);

    QTemporaryDir top;
    const QString store = top.filePath("store");
    const QString books = store + "/books";
    QVERIFY(writeBytes(books + "/a.htm", "abc"));
    QVERIFY(writeBytes(top.filePath("outside/secret.htm"), "SECRET b"));
    const QString view = store + "/tmp/TmpVELORA.htm";
    // The view starts with another record so refused rows prove it is replaced by an empty page.
    QVERIFY(writeBytes(view, "another record"));

    if (plant == "leak.htm->outside")
        QVERIFY(QFile::link(top.filePath("outside/secret.htm"), books + "/leak.htm"));
    else if (plant == "out->outsidedir")
        QVERIFY(QFile::link(top.filePath("outside"), books + "/out"));
    else if (plant == "zero.htm->/dev/zero")
        QVERIFY(QFile::link("/dev/zero", books + "/zero.htm"));
    else if (plant == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(books + "/fifo.htm").constData(), 0644), 0);
    else if (plant == "huge") {
        QFile f(books + "/huge.htm");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over MaxDocumentBytes is enough to trip the size limit.
        QVERIFY(f.resize(MaxDocumentBytes + 1));  // sparse: nothing is written
    } else if (plant == "alias.htm->a.htm")
        QVERIFY(QFile::link("a.htm", books + "/alias.htm"));
    else if (plant == "inner->books")
        QVERIFY(QFile::link("books", store + "/inner"));

    const ViewFileReport r = markToViewFile(store, view, htm, QStringLiteral("b"));
    QCOMPARE(int(r.readProblem), problem);
    // readFailed is set exactly when readProblem is not None.
    QCOMPARE(r.readFailed, problem != int(Problem::None));
    // A refused document counts only as a read failure: the view file is still created and
    // written.
    QVERIFY2(!r.createFailed && !r.writeFailed, qPrintable(r.describe()));
    // What the record view shows is the marked text of this run; a refused document is an
    // empty page, never the earlier record and never the file outside.
    QCOMPARE(r.marked, viewAfter);
    QCOMPARE(readBytes(view), viewAfter);
    // Refusals for leaving the store must be named in the report's text.
    if (problem == int(Problem::OutsideStore))
        QVERIFY2(r.describe().contains(QStringLiteral("程式資料夾之外")), qPrintable(r.describe()));
}

void ViewFileTest::hostileScratchFolders_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("refused");

    // Only a tmp link leading out of the store, dangling or not, is refused. A view-file link is
    // not refused; the link itself is replaced, and the outside file stays as it was.
    QTest::newRow("tmp is a link to a folder outside") << "tmp->outside" << true;
    QTest::newRow("tmp is a dangling link to outside") << "tmp->outside/new" << true;
    QTest::newRow("tmp is a link that stays in the store") << "tmp->scratch" << false;
    QTest::newRow("view file is a link to a new file outside") << "view->outside/new.txt" << false;
    QTest::newRow("view file is a link to a file outside") << "view->outside/victim.txt" << false;
    QTest::newRow("a stale part file of another run") << "part" << false;
}

void ViewFileTest::hostileScratchFolders()
{
    QFETCH(QString, plant);
    QFETCH(bool, refused);

    QTemporaryDir top;
    const QString store = top.filePath("store");
    const QString outside = top.filePath("outside");
    QVERIFY(writeBytes(store + "/a.htm", "abc"));
    QVERIFY(writeBytes(outside + "/victim.txt", "victim"));
    const QString tmp = store + "/tmp";
    const QString view = tmp + "/TmpVELORA.htm";
    if (plant == "tmp->outside") {
        // QFile::link takes the target first and the new link's name second.
        QVERIFY(QFile::link(outside, tmp));
    } else if (plant == "tmp->outside/new") {
        QVERIFY(QFile::link(outside + "/new", tmp));
    } else if (plant == "tmp->scratch") {
        QVERIFY(QDir().mkpath(store + "/scratch"));
        QVERIFY(QFile::link("scratch", tmp));
    } else if (plant == "view->outside/new.txt" || plant == "view->outside/victim.txt") {
        QVERIFY(QDir().mkpath(tmp));
        // plant.mid from the first '/' gives "/new.txt" or "/victim.txt", which is appended to the
        // outside folder.
        QVERIFY(QFile::link(outside + plant.mid(plant.indexOf('/')), view));
    } else if (plant == "part") {
        // A leftover part file from another run must neither block this run nor be removed.
        QVERIFY(writeBytes(tmp + "/.TmpVELORA.htm.1.x.part", "partial"));
    }
    // Hidden entries are included, so a dot-file left outside would also show.
    const QStringList outsideBefore = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const ViewFileReport r = markToViewFile(store, view, QStringLiteral("a.htm"), QStringLiteral("b"));
    QCOMPARE(r.scratchFolderRefused, refused);
    // The marked text is produced even when the scratch folder is refused.
    QCOMPARE(r.marked, QByteArray("a<font color=red>b</font>c"));
    // Nothing is created or changed outside the store, whatever the links say.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), outsideBefore);
    QCOMPARE(readBytes(outside + "/victim.txt"), QByteArray("victim"));
    if (refused) {
        // When the scratch folder is refused, no view is written, so create and write are both
        // flagged.
        QVERIFY(r.createFailed && r.writeFailed);
        QVERIFY2(r.describe().contains(QStringLiteral("程式資料夾以外的連結")), qPrintable(r.describe()));
        return;
    }
    QVERIFY2(r.ok(), qPrintable(r.describe()));
    // The view must be a regular file: a link at the view path is replaced, not written through.
    QVERIFY(!QFileInfo(view).isSymLink());
    QCOMPARE(readBytes(view), r.marked);
    // Only the view file (and a stale file of another run) is left: no part file of this one.
    QStringList left = QDir(tmp).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(".TmpVELORA.htm.1.x.part");
    QCOMPARE(left, QStringList{"TmpVELORA.htm"});
}

void ViewFileTest::documentTooLargeForMemoryLeft()
{
    // Under the address sanitizer the limit below would leave too little address space, so the
    // test is skipped.
    if (orlemis::testing::UnderAddressSanitizer)
        QSKIP("the address sanitizer reserves more address space than the limit leaves");
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("big.htm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 256 MiB, sparse on disk, is far over the 64 MiB of address space the child gets.
        QVERIFY(f.resize(qint64(256) * 1024 * 1024));  // sparse
    }
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    // The limit holds for the process that sets it, so the record view runs in a child with
    // 64 MiB of address space left: the document cannot be held in memory.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The first field of /proc/self/statm is the process size in pages. If reading fails,
        // pages stays 0 and the limit is just 64 MiB.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The limit is the current size plus 64 MiB. For example, 50000 pages of 4096 bytes is
        // about 195 MiB, giving about 259 MiB.
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 64 * 1024 * 1024;
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        const ViewFileReport r = markToViewFile(dir.path(), view, QStringLiteral("big.htm"), QStringLiteral("b"));
        const bool expected = r.readFailed && r.readProblem == Problem::TooLarge && r.marked.isEmpty()
                              && r.describe().contains(QStringLiteral("文件太大"));
        // _exit skips the exit handlers and Qt teardown copied from the parent, and the exit
        // status alone carries the result.
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A child killed by a signal, such as an abort when allocation fails, would not count as
    // exited.
    QVERIFY2(WIFEXITED(status), "the record view ended the program");
    QCOMPARE(WEXITSTATUS(status), 0);
    // The child ran in the same file system, so its empty view file is seen here.
    QCOMPARE(readBytes(view), QByteArray());
}

QTEST_GUILESS_MAIN(ViewFileTest)
#include "viewfile_test.moc"
