#include <support/filebytes.h>

#include <search/codepage.h>
#include <search/viewfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orlemis::search;
using orlemis::testing::readBytes;
using orlemis::testing::writeBytes;

namespace {

QByteArray big5(const QString& text) { return codepage::encode(text).bytes; }

}  // namespace

class ViewFileTest : public QObject {
    Q_OBJECT
private slots:
    void marksBig5BytesExactly();
    void storedPathsFindTheirDocument();
    void failures_data();
    void failures();
    void unloadRemovesViewFile();
    void viewFileFallsBackWhenFolderReadOnly();
};

void ViewFileTest::marksBig5BytesExactly()
{
    QTemporaryDir dir;
    // 發熱 in Big5, around: a lone lead byte, an 0xFF byte, a trail byte that is also '\'
    // ("許" = A5 5C), and an ASCII keyword that must not match the second byte of a pair.
    const QByteArray head = big5(QStringLiteral("<p>發熱") ) + QByteArray("\xA4", 1) + "\xFF" + big5(QStringLiteral("許"))
                            + "\\";
    const QByteArray tail = big5(QStringLiteral("，頭痛</p>\r\n")) + QByteArray("\x81\x40", 2);
    const QByteArray doc = head + "X" + tail;
    QVERIFY(writeBytes(dir.filePath("data/a.htm"), doc));

    const QString view = dir.filePath("tmp/TmpVELORA.htm");
    const ViewFileReport report = markToViewFile(dir.path(), view, QStringLiteral("data\\a.htm"),
                                                 QStringLiteral("發熱 \\ X"));
    QVERIFY2(report.ok(), qPrintable(report.describe()));

    const QByteArray open = "<font color=red>";
    const QByteArray close = "</font>";
    QByteArray expected = big5(QStringLiteral("<p>")) + open + big5(QStringLiteral("發熱")) + close
                          + QByteArray("\xA4", 1) + "\xFF" + big5(QStringLiteral("許")) + "<font color=#0033cc>\\"
                          + close + "<font color=#008000>X" + close + tail;
    QCOMPARE(readBytes(view), expected);
}

void ViewFileTest::storedPathsFindTheirDocument()
{
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("Books/Shang/Ch1.HTM"), big5(QStringLiteral("傷寒"))));
    const QString view = dir.filePath("tmp/TmpVELORA.htm");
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

    QTest::newRow("missing document: empty view file") << "old" << "none.htm" << QByteArray() << "read";
    QTest::newRow("path names no file (header text)") << "old" << "位置" << QByteArray() << "read";
    QTest::newRow("folder as document") << "old" << "data" << QByteArray() << "read";
    QTest::newRow("empty document") << "old" << "data/empty.htm" << QByteArray() << "";
    QTest::newRow("scratch folder missing is created") << "noscratch" << "data/a.htm" << QByteArray("abc") << "";
    QTest::newRow("scratch folder not creatable") << "scratchblocked" << "data/a.htm" << QByteArray("<missing>")
                                                  << "scratch,create,write";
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
        QVERIFY(writeBytes(view, "earlier record"));
    } else if (setup == "scratchblocked") {
        // The program folder's "tmp" is taken by a file, so the folder cannot be made.
        QVERIFY(writeBytes(dir.filePath("tmp"), "not a folder"));
    } else if (setup == "viewisfolder") {
        QVERIFY(QDir().mkpath(view));
    }

    const ViewFileReport r = markToViewFile(dir.path(), view, document, QStringLiteral("b"));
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
    QVERIFY(removeViewFile(view));  // nothing there: nothing to do
    QVERIFY(writeBytes(view, "x"));
    QVERIFY(removeViewFile(view));
    QVERIFY(!QFileInfo::exists(view));
    QVERIFY(QFileInfo(dir.filePath("tmp")).isDir());  // the scratch folder stays
}

void ViewFileTest::viewFileFallsBackWhenFolderReadOnly()
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QCOMPARE(chooseViewFile(dir.path()), dir.path() + "/tmp/TmpVELORA.htm");
    // A program folder that does not exist cannot hold the scratch folder.
    const QString elsewhere = chooseViewFile(dir.filePath("gone/deeper"));
    QVERIFY2(elsewhere.startsWith(dir.filePath("cache/")), qPrintable(elsewhere));
    QVERIFY(elsewhere.endsWith("/tmp/TmpVELORA.htm"));
    // The per-user parent exists, so the record view can make "tmp" in it and write there.
    const QString parent = QFileInfo(QFileInfo(elsewhere).absolutePath()).absolutePath();
    QVERIFY(QFileInfo(parent).isDir());
    const ViewFileReport r = markToViewFile(dir.path(), elsewhere, QStringLiteral("none.htm"), {});
    QVERIFY(!r.scratchFolderFailed && !r.createFailed && !r.writeFailed);
}

QTEST_GUILESS_MAIN(ViewFileTest)
#include "viewfile_test.moc"
