/*
 * Runs the show command in-process against a three-record store written once into a temporary
 * folder, capturing its standard output and standard error in memory buffers. Each data row checks
 * the exit status, the exact output and a piece of the error text, covering keyword marking, row
 * choice, citations and terminal controls. The command wraps each keyword match in a red font tag.
 * rawBytes checks that the byte output also lands in the view file under tmp, and
 * printsItsOwnRecord blocks that file's name with a folder to show that printing does not depend
 * on it.
 */
#include <support/storefixture.h>

#include <showcommand.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using orlemis::app::runShowCommand;
using orlemis::testing::StoreRecord;

namespace {
// A document that ends in a lone lead byte (0xA4), which decodes to no character.
const QString Doc1 = QStringLiteral("<p>太陽病，發熱頭痛。</p>") + QChar(0xDCA4);
const QString Doc2 = QStringLiteral("<p>頭痛。</p>");
// A document that would retitle and clear the terminal, ring it and back over a character.
const QString Doc3 = QStringLiteral("<p>\x1b]0;x\x07\x1b[2J惡寒\b</p>\r\n<p>\t甲</p>\n");
}  // namespace

class ShowCommandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void show_data();
    void show();
    void rawBytes();
    void printsItsOwnRecord();

private:
    // Holds the store for every test; its path is what each run passes as --folder.
    QTemporaryDir m_dir;
};

void ShowCommandTest::initTestCase()
{
    // Results list newest date first, so for 頭痛 row 1 is the first record and row 2 the second;
    // the third record lacks 頭痛, so --row 3 is outside the list.
    QVERIFY(orlemis::testing::writeStore(
        m_dir.path(), {
                          {QStringLiteral("傷寒論"), QStringLiteral("Books\\a.htm"), QStringLiteral("太陽病發熱頭痛"),
                           QStringLiteral("2020-01-02 00:00:00"), Doc1},
                          {QStringLiteral("金匱"), QStringLiteral("Books\\b.htm"), QStringLiteral("頭痛"),
                           QStringLiteral("2020-01-01 00:00:00"), Doc2},
                          {QStringLiteral("雜"), QStringLiteral("Books\\c.htm"), QStringLiteral("惡寒"),
                           QStringLiteral("2019-01-01 00:00:00"), Doc3},
                      }));
}

void ShowCommandTest::show_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // exact standard output
    QTest::addColumn<QString>("err");  // contained in standard error

    const QString f = m_dir.path();
    // The mark that show puts around each match of the keyword.
    const QString red = QStringLiteral("<font color=red>%1</font>");
    // An empty keyword lists the whole catalogue, and row 1 is the newest record; the trailing
    // U+DCA4 cannot be written as UTF-8 text, so the expected output has U+FFFD in its place.
    QTest::newRow("catalogue, row 1") << QStringList{"--folder", f, ""} << 0 << QString(Doc1).replace(QChar(0xDCA4), QChar(0xFFFD)) << "";
    // The spaces around the keyword are trimmed, and every occurrence in the record is marked.
    QTest::newRow("plain keyword") << QStringList{"--folder", f, " 頭痛 "} << 0
                                   << QString(Doc1).replace("頭痛", red.arg("頭痛")).replace(QChar(0xDCA4), QChar(0xFFFD))
                                   << "";
    // The leading minus is not part of the marked text; only 頭痛 is wrapped.
    QTest::newRow("operator mode drops the operator") << QStringList{"--folder", f, "--row", "2", "-頭痛"} << 0
                                                      << QString(Doc2).replace("頭痛", red.arg("頭痛")) << "";
    // ESC, BEL and backspace each become U+FFFD, while CR, LF and tab pass through unchanged; only
    // the keyword itself is marked.
    QTest::newRow("terminal controls as U+FFFD, lines and tabs kept")
        << QStringList{"--folder", f, "惡寒"} << 0
        << QStringLiteral("<p>\uFFFD]0;x\uFFFD\uFFFD[2J<font color=red>惡寒</font>\uFFFD</p>\r\n<p>\t甲</p>\n") << "";
    QTest::newRow("a citation of the row's record instead of the record")
        << QStringList{"--folder", f, "--cite", "發熱", "頭痛"} << 0 << "《傷寒論》第 1 段第 4–5 字：發熱\n" << "";
    // The quoted text does not occur in the second record, and the expected line has only the
    // title and the text, with ESC turned into U+FFFD.
    QTest::newRow("a citation's text without terminal controls")
        << QStringList{"--folder", f, "--row", "2", "--cite", "甲\x1b[2J", "頭痛"} << 0 << "《金匱》甲\uFFFD[2J\n" << "";
    // Finding nothing gives status 1 and empty output.
    QTest::newRow("no result") << QStringList{"--folder", f, "無此字"} << 1 << ""
                               << " 全文檢索搜尋\u3000[ 無此字 ]\u3000資料不存在";
    // A row outside the list and a missing store give status 2; a row that is not an integer gives
    // 64.
    QTest::newRow("row outside the list") << QStringList{"--folder", f, "--row", "3", "頭痛"} << 2 << ""
                                          << "列號 3 不在查詢結果之內";
    QTest::newRow("row 0") << QStringList{"--folder", f, "--row", "0", ""} << 2 << "" << "列號 0";
    QTest::newRow("store missing") << QStringList{"--folder", f + "/nowhere", "頭痛"} << 2 << "" << "jst.mdb";
    QTest::newRow("bad row number") << QStringList{"--folder", f, "--row", "x", "a"} << 64 << "" << "列號必須是整數";
}

void ShowCommandTest::show()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The buffers must be open for writing before the command can print into them; their contents
    // are read back as UTF-8.
    QBuffer o;
    QBuffer e;
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    QCOMPARE(runShowCommand(args, o, e), status);
    QCOMPARE(QString::fromUtf8(o.data()), out);
    // Checks containment, so an empty expected error always passes; on failure the whole error
    // text is shown.
    QVERIFY2(QString::fromUtf8(e.data()).contains(err), e.data().constData());
}

void ShowCommandTest::rawBytes()
{
    QBuffer o;
    QBuffer e;
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    // With --bytes the record is written in its code page, with no decoding to UTF-8.
    QCOMPARE(runShowCommand({"--folder", m_dir.path(), "--bytes", "發熱"}, o, e), 0);
    QByteArray expected = orlemis::search::codepage::encode(Doc1).bytes;
    const QByteArray kw = orlemis::search::codepage::encode(QStringLiteral("發熱")).bytes;
    // The mark is placed around the encoded keyword bytes, so the keyword's encoding is searched
    // for in the encoded document.
    expected.replace(kw, "<font color=red>" + kw + "</font>");
    QCOMPARE(o.data(), expected);
    QVERIFY(o.data().endsWith('\xA4'));
    // The view file is what was printed.
    QFile view(m_dir.filePath("tmp/TmpVELORA.htm"));
    QVERIFY(view.open(QIODevice::ReadOnly));
    QCOMPARE(view.readAll(), expected);
}

void ShowCommandTest::printsItsOwnRecord()
{
    // The view file's name is taken by something this run cannot replace (here a folder;
    // another run's file behaves alike): the record printed is still the one this run marked.
    const QString view = m_dir.filePath("tmp/TmpVELORA.htm");
    // Removes the view file that rawBytes left, so that mkpath can make a folder with that name.
    QFile::remove(view);
    // A folder with an entry in it cannot be removed or overwritten as a file.
    QVERIFY(QDir().mkpath(view + "/another run"));
    QBuffer o;
    QBuffer e;
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    const int status = runShowCommand({"--folder", m_dir.path(), "--row", "2", "頭痛"}, o, e);
    // Cleans up before the checks, since a failing QCOMPARE returns at once and would leave the
    // folder behind.
    QVERIFY(QDir(view).removeRecursively());
    QCOMPARE(status, 0);
    QCOMPARE(QString::fromUtf8(o.data()), QString(Doc2).replace("頭痛", "<font color=red>頭痛</font>"));
    // The command still reports that the view file could not be made, while printing the record
    // and exiting with 0.
    QVERIFY2(QString::fromUtf8(e.data()).contains(QStringLiteral("無法建立顯示檔")), e.data().constData());
}

QTEST_GUILESS_MAIN(ShowCommandTest)
#include "showcommand_test.moc"
