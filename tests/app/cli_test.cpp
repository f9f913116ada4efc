// The command line as a user runs it: output, exit status, and the query as one argument.

#include <support/sanitizers.h>
#include <support/programrun.h>
#include <support/storefixture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <tuple>

// Each slot runs the built program as a child process; the small store and the books store are
// written once, in initTestCase, and shared by the slots.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statement_data();
    void statement();
    void search_data();
    void search();
    void readings_data();
    void readings();
    void csvExport();
    void books_data();
    void books();
    void storeControls_data();
    void storeControls();
    void longHitSnippetsStaySmall();
    void fileSizeLimit();
    void windowsStartBeside();
    void variants_data();
    void variants();

private:
    using Run = orlemis::testing::ProgramRun;
    static Run run(const QStringList& args) { return orlemis::testing::runProgram(ORLEMIS_EXECUTABLE, args); }
    // Holds both shared stores for the whole test case; the variants store is written into it too.
    QTemporaryDir m_dir;
};

void CliTest::initTestCase()
{
    // 乙 is newer than 甲, so a date-ordered search lists 乙 first.
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/store", {
                                                                      {"甲", "a\\x.htm", "發熱頭痛", "2020-01-01 00:00:00"},
                                                                      {"乙", "b.htm", "發熱", "2021-01-01 00:00:00"},
                                                                  }));
    // Books: 傷寒 (three records, its folder spelt two ways), 金匱 (two), one at the top.
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/books", {
        {"傷寒論 卷一", "Shang\\1.htm", "太陽病，發熱，汗出，惡風", "2020-01-01 00:00:00"},
        {"傷寒論 卷二", "shang\\2.htm", "發熱發熱發熱", "2020-02-01 00:00:00"},
        {"傷寒論 卷三", "SHANG\\3.htm", "無", "2020-03-01 00:00:00"},
        {"金匱 卷一", "jin/1.htm", "發熱\t惡寒, \"甚\"", "2021-01-01 00:00:00"},
        {"金匱 卷二", "Jin\\2.htm", "發熱", "2019-01-01 00:00:00"},
        {"雜, 記", "top.htm", std::nullopt, "2018-01-01 00:00:00"},
    }));
}

void CliTest::statement_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("out");
    // Leading and trailing spaces are dropped and the inner space splits the query, giving exactly
    // two LIKE terms, a and b.
    QTest::newRow("keywords untrimmed") << "  a b " << "mod3a\nselect subject,htm from  maindata where 1=1 and content like "
                                                      "'%a%'  and content like '%b%' order by [date] desc \n";
    // After "statement", "--folder" is the query itself; its first "-" is taken off as the
    // minus-mode sign, leaving "-folder" as the keyword.
    QTest::newRow("query that looks like an option") << "--folder" << "mod3\nselect subject,htm from  maindata where 1=1 "
                                                                    "and content like '%-folder%' order by [date] desc \n";
    // "+" alone leaves no keyword, and the statement's 1=2 matches nothing.
    QTest::newRow("plus alone") << "+" << "mod4\nselect subject,htm from  maindata where 1=2\n";
}

void CliTest::statement()
{
    QFETCH(QString, query);
    QFETCH(QString, out);
    const Run r = run({"statement", query});
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, out);
}

void CliTest::search_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("rows newest first") << "store" << "發熱" << 0 << "乙\tb.htm\n甲\ta\\x.htm\n" << "";
    // When nothing is found, the status is 1 and the message goes to the error stream, not the
    // output.
    QTest::newRow("nothing found") << "store" << "無" << 1 << "" << " 全文檢索搜尋\u3000[ 無 ]\u3000資料不存在\n";
    QTest::newRow("store missing") << "nowhere" << "發熱" << 2 << "" << "找不到資料庫檔案";
}

void CliTest::search()
{
    QFETCH(QString, folder);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run({"search", "--folder", m_dir.path() + "/" + folder, query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void CliTest::readings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // Context 2 gives two characters each side of the first hit: 太陽病，發熱，汗出 gives 病，發熱，汗. The tab
    // after 發熱 in 金匱 卷一 shows as a space, and 卷三, without the keyword, is not listed.
    QTest::newRow("hits and snippet, newest first")
        << QStringList{"--hits", "--context", "2"} << "發熱" << 0
        << "金匱 卷一\tjin/1.htm\t1\t發熱 惡\n"
           "傷寒論 卷二\tshang\\2.htm\t3\t發熱發熱\n"
           "傷寒論 卷一\tShang\\1.htm\t1\t病，發熱，汗\n"
           "金匱 卷二\tJin\\2.htm\t1\t發熱\n";
    // Without --context, twelve characters each side are kept; the ten before 惡風 all fit, so the
    // whole text shows.
    QTest::newRow("default context is twelve")
        << QStringList{"--hits", "--scope", "shang\\1"} << "惡風" << 0
        << "傷寒論 卷一\tShang\\1.htm\t1\t太陽病，發熱，汗出，惡風\n";
    // Only the two records that hold both 發熱 and 惡 are listed, each with two hits, and the snippet
    // shows only the first hit.
    QTest::newRow("minus mode, two keywords")
        << QStringList{"--hits", "--context", "0"} << "-發熱 惡" << 0
        << "金匱 卷一\tjin/1.htm\t2\t發熱\n傷寒論 卷一\tShang\\1.htm\t2\t發熱\n";
    QTest::newRow("scope repeatable, any case and slash")
        << QStringList{"--scope", "SHANG/1", "--scope", "jin\\"} << "發熱" << 0
        << "金匱 卷一\tjin/1.htm\n傷寒論 卷一\tShang\\1.htm\n金匱 卷二\tJin\\2.htm\n";
    // The three records with one hit each stay in date order, newest first.
    QTest::newRow("sort by hits keeps date order on ties")
        << QStringList{"--sort", "hits", "--hits", "--context", "0"} << "發熱" << 0
        << "傷寒論 卷二\tshang\\2.htm\t3\t發熱\n"
           "金匱 卷一\tjin/1.htm\t1\t發熱\n"
           "傷寒論 卷一\tShang\\1.htm\t1\t發熱\n"
           "金匱 卷二\tJin\\2.htm\t1\t發熱\n";
    QTest::newRow("sort by hits without the column")
        << QStringList{"--sort", "hits"} << "發熱" << 0
        << "傷寒論 卷二\tshang\\2.htm\n金匱 卷一\tjin/1.htm\n傷寒論 卷一\tShang\\1.htm\n金匱 卷二\tJin\\2.htm\n";
    QTest::newRow("sort by relevance, the hits with their rows")
        << QStringList{"--sort", "relevance", "--hits", "--context", "0"} << "發熱" << 0
        << "傷寒論 卷二\tshang\\2.htm\t3\t發熱\n"  // most hits
           "金匱 卷二\tJin\\2.htm\t1\t發熱\n"  // then one hit each, the shortest text first
           "金匱 卷一\tjin/1.htm\t1\t發熱\n"
           "傷寒論 卷一\tShang\\1.htm\t1\t發熱\n";
    // A scope that matches no record gives status 1 and no output.
    QTest::newRow("scope that leaves nothing") << QStringList{"--scope", "none\\"} << "發熱" << 1 << "";
    // Context must lie from 0 to 1000: -1 and 1001 are usage errors, and CSV output keeps the same
    // bound.
    QTest::newRow("bad context") << QStringList{"--hits", "--context", "-1"} << "發熱" << 64 << "";
    QTest::newRow("context above a thousand") << QStringList{"--hits", "--context", "1001"} << "發熱" << 64 << "";
    QTest::newRow("context above a thousand, CSV") << QStringList{"--format", "csv", "--context", "100000"} << "發熱" << 64 << "";
    QTest::newRow("bad sort") << QStringList{"--sort", "title"} << "發熱" << 64 << "";
}

void CliTest::readings()
{
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QString, out);
    const Run r = run(QStringList{"search", "--folder", m_dir.path() + "/books"} + options + QStringList{query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
}

void CliTest::csvExport()
{
    // "+發熱 無" finds records with either keyword, so 卷三, which holds only 無, is listed too.
    const Run r = run({"search", "--folder", m_dir.path() + "/books", "--format", "csv", "--context", "1", "+發熱 無"});
    QCOMPARE(r.exit, 0);
    // The first three bytes are the UTF-8 byte order mark; the rest is decoded and compared as
    // text.
    QVERIFY(r.rawOut.startsWith("\xEF\xBB\xBF"));
    // "+": the rows in stored order, not by date.
    QCOMPARE(QString::fromUtf8(r.rawOut.mid(3)), QStringLiteral("標題,位置,次數,摘錄\r\n"
                                          "傷寒論 卷一,Shang\\1.htm,1,，發熱，\r\n"
                                          "傷寒論 卷二,shang\\2.htm,3,發熱發\r\n"
                                          "傷寒論 卷三,SHANG\\3.htm,1,無\r\n"
                                          "金匱 卷一,jin/1.htm,1,\"發熱 \"\r\n"
                                          "金匱 卷二,Jin\\2.htm,1,發熱\r\n"));
}

void CliTest::books_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // The 傷寒 folder prints as SHANG here but as shang for the 發熱 query: each time the spelling is
    // that of the newest record that counts.
    QTest::newRow("every record") << QStringList{} << ""
                                  << 0 << "3\tSHANG\t傷寒論\n2\tjin\t金匱\n1\t\t雜,\n";
    QTest::newRow("a query") << QStringList{} << "發熱" << 0 << "2\tjin\t金匱\n2\tshang\t傷寒論\n";
    QTest::newRow("a scope") << QStringList{"--scope", "JIN"} << "發熱" << 0 << "2\tjin\t金匱\n";
    QTest::newRow("nothing found") << QStringList{} << "無此" << 1 << "";
}

void CliTest::books()
{
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QString, out);
    const Run r = run(QStringList{"books", "--folder", m_dir.path() + "/books"} + options + QStringList{query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
}

void CliTest::storeControls_data()
{
    // A store whose title would retitle and clear the terminal and break its line, whose
    // path holds an escape, a right-to-left override, a tab and DEL, and whose text holds
    // an escape and a C1 control sequence introducer around the keyword.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Each control character is expected to come out as one U+FFFD.
    const QString r(QChar(0xFFFD));
    // ESC, BEL, the second ESC and the newline of the stored title each become one replacement
    // character, while the printable ]0;pwned and [2J stay.
    const QString title = "甲" + r + "]0;pwned" + r + r + "[2J" + r + "乙";
    // ESC, the right-to-left override, the tab and DEL in the path each become one replacement
    // character.
    const QString path = "a\\" + r + "[31mb\\" + r + "x" + r + "y" + r + ".htm";
    QTest::newRow("search") << QStringList{"search"} << title + "\t" + path + "\n丙\tc.htm\n";
    QTest::newRow("search with hits")
        << QStringList{"search", "--hits", "--context", "4"}
        << title + "\t" + path + "\t1\t" + r + "[2J惡寒" + r + "1m頭\n丙\tc.htm\t1\t惡寒\n";
    // The book's folder is the path up to its last backslash, a\ESC[31mb, and its label is the
    // whole title, both cleaned the same way.
    QTest::newRow("books") << QStringList{"books"} << "1\t\t丙\n1\ta\\" + r + "[31mb\t" + title + "\n";
}

void CliTest::storeControls()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QTemporaryDir dir;
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {
        {"甲\x1b]0;pwned\x07\x1b[2J\n乙", "a\\\x1b[31mb\\\u202ex\ty\x7f.htm", "發熱\x1b[2J惡寒\u009b1m頭痛",
         "2021-01-01 00:00:00"},
        {"丙", "c.htm", "惡寒", "2020-01-01 00:00:00"},
    }));
    const Run r = run(args + QStringList{"--folder", dir.path(), "惡寒"});
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, out);
    // One line a record, and no byte of a control but the tabs between fields and the line ends.
    for (const char c : r.rawOut)
        QVERIFY2(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n', qPrintable(r.out));
    // U+009B (C2 9B) and U+202E (E2 80 AE) are made of bytes the loop above lets through, so their
    // encodings are looked for directly.
    QVERIFY(!r.rawOut.contains("\xC2\x9B") && !r.rawOut.contains("\xE2\x80\xAE"));
}

void CliTest::longHitSnippetsStaySmall()
{
    if (orlemis::testing::UnderAddressSanitizer)
        QSKIP("the address sanitizer reserves more address space than the limit leaves");
    // One record whose only hit of 甲%乙 is 16 MiB long. Its snippet once was the whole hit,
    // held several times over (the text, the snippet, the line or the CSV), and ran out
    // of memory where the search itself did not; it is now the hit's two ends.
    QTemporaryDir dir;
    // 16 MiB of x between 甲 and 乙, so the one match of 甲%乙 spans almost the whole text.
    const QString text = "甲" + QString(16 << 20, QLatin1Char('x')) + "乙";
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {{"t", "a.htm", text, "2020-01-01 00:00:00"}}));
    // setChildProcessModifier runs in the child before exec, so RLIMIT_AS caps only the program
    // under test.
    auto runUnder = [&](rlim_t bytes, const QStringList& options) {
        QProcess p;
        p.setChildProcessModifier([bytes] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        p.start(ORLEMIS_EXECUTABLE, QStringList{"search", "--no-index", "--folder", dir.path()} + options + QStringList{"甲%乙"});
        p.waitForFinished(60000);
        return std::make_tuple(p.exitStatus(), p.exitCode(), QString::fromUtf8(p.readAllStandardError()),
                               QString::fromUtf8(p.readAllStandardOutput()));
    };
    // The least address space (to 16 MiB) in which the search itself lists the record...
    rlim_t low = rlim_t(16) << 20, high = rlim_t(4) << 30;
    // The upper bound of 4 GiB must be enough, or the search below starts from a bound that fails.
    QCOMPARE(std::get<1>(runUnder(high, {})), 0);
    // Bisects between a failing and a passing limit until they lie within 16 MiB; for example 16
    // MiB to 4 GiB first tries about 2 GiB, and high ends as the least passing limit found.
    while (high - low > (rlim_t(16) << 20)) {
        const rlim_t middle = low + (high - low) / 2;
        const auto [status, exit, err, out] = runUnder(middle, {});
        (status == QProcess::NormalExit && exit == 0 ? high : low) = middle;
    }
    // ...is enough for the snippets too: a few characters each side of the hit's ends.
    const rlim_t limit = high + (rlim_t(32) << 20);
    // Both the text output with hits and the CSV output at context 1000, the largest accepted, are
    // checked.
    for (const QStringList& options : {QStringList{"--hits"}, QStringList{"--format", "csv", "--context", "1000"}}) {
        const auto [status, exit, err, out] = runUnder(limit, options);
        QCOMPARE(status, QProcess::NormalExit);
        QCOMPARE(exit, 0);
        // The snippet shows only the hit's two ends around an ellipsis and stays under 3000
        // characters.
        QVERIFY2(out.contains(QStringLiteral("甲x…x乙")) && out.size() < 3000, qPrintable(err + out.left(200)));
    }
}

void CliTest::fileSizeLimit()
{
    // Under a file-size limit smaller than the record, writing the view file fails: the
    // program reports it and still prints the record, and leaves no part of the file.
    QTemporaryDir dir;
    // 3000 x before the keyword make the view file larger than the 1024-byte limit set below.
    const QString doc = QStringLiteral("<p>%1發熱</p>").arg(QString(3000, QLatin1Char('x')));
    QVERIFY(orlemis::testing::writeStore(dir.path(), {{"甲", "a.htm", "發熱", "2020-01-01 00:00:00", doc}}));
    // The tmp folder is made beforehand so the check at the end can show that it is left empty.
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    QProcess p;
    p.setChildProcessModifier([] {
        // RLIMIT_FSIZE caps every file the child writes at 1024 bytes.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(ORLEMIS_EXECUTABLE, {"show", "--folder", dir.path(), "發熱"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The record is still printed in full, with the keyword wrapped in a red font tag.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString(doc).replace("發熱", "<font color=red>發熱</font>"));
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("檔案大小超過系統的限制")));
    // Hidden entries count too, so no leftover of the failed write may remain.
    QCOMPARE(QDir(dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void CliTest::windowsStartBeside()
{
    // orlemis hands the windows to the program beside it, with the program folder; without
    // it, it says so instead of starting nothing in silence.
    if (!QFileInfo::exists(QFileInfo(ORLEMIS_EXECUTABLE).absolutePath() + "/orlemis-window"))
        QSKIP("built without the windows");
    // The program is copied alone into a fresh folder, so nothing named orlemis-window sits beside
    // it.
    QTemporaryDir dir;
    const QString program = dir.filePath("orlemis");
    QVERIFY(QFile::copy(ORLEMIS_EXECUTABLE, program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    // Without orlemis-window beside it, the program ends with status 69 and the error names the
    // full path it looked for.
    Run r = orlemis::testing::runProgram(program, {"--folder", m_dir.path() + "/store"});
    QCOMPARE(r.exit, 69);
    QVERIFY2(r.err.contains(QStringLiteral("無法啟動視窗程式")) && r.err.contains(dir.filePath("orlemis-window")),
             qPrintable(r.err));

    // A stand-in that shows what it was given: the folder, made absolute.
    QFile window(dir.filePath("orlemis-window"));
    QVERIFY(window.open(QIODevice::WriteOnly));
    // The script prints each argument it gets followed by a "|", so the output shows exactly what
    // was handed over.
    window.write("#!/bin/sh\nprintf '%s|' \"$@\"\n");
    window.close();
    QVERIFY(window.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    const QString here = QDir::currentPath();
    // A relative folder is given from m_dir, so the expected argument is m_dir's path plus /store.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    r = orlemis::testing::runProgram(program, {"--folder", "store"});
    // The working folder is restored before any QCOMPARE, so a failing check cannot leave it
    // changed for the slots after.
    QDir::setCurrent(here);
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, "--folder|" + m_dir.path() + "/store|");
    r = orlemis::testing::runProgram(program, {});
    // With no arguments the folder handed over is the program's own, given as its canonical path.
    QCOMPARE(r.out, "--folder|" + QFileInfo(dir.path()).canonicalFilePath() + "|");
}

void CliTest::variants_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    const QString folder = m_dir.path() + "/variants";
    // The count is of records: 乙 holds 人蔘 twice and counts once, and with 丙 that makes 2; 戊's 人，蔘
    // does not count, because its comma is not skipped.
    QTest::newRow("one keyword, most records first")
        << QStringList{"variants", "--folder", folder, "人參"} << 0
        << "人參\t人蔘\t2\t已含\n人參\t人参\t1\t已含\n人參\t人參\t1\t已含\n";
    // 蔘 is in 乙, 丙 and 戊 (3), 參 in 甲 and 丁 (2), 参 in 丙 (1), and 湯 only in 甲.
    QTest::newRow("each keyword of the query") << QStringList{"variants", "--folder", folder, "參 湯"} << 0
                                               << "參\t蔘\t3\t已含\n參\t參\t2\t已含\n參\t参\t1\t已含\n湯\t湯\t1\t已含\n";
    // Skipping punctuation adds 戊 to 人蔘, making 3, and the spelling is shown without its comma.
    QTest::newRow("punctuation skipped, and left out of the spelling")
        << QStringList{"variants", "--folder", folder, "--ignore-punct", "人參"} << 0
        << "人參\t人蔘\t3\t已含\n人參\t人参\t1\t已含\n人參\t人參\t1\t已含\n";
    // Reading without the index must give the same spellings and counts as the indexed run.
    QTest::newRow("without the index") << QStringList{"variants", "--no-index", "--folder", folder, "人參"} << 0
                                       << "人參\t人蔘\t2\t已含\n人參\t人参\t1\t已含\n人參\t人參\t1\t已含\n";
    // 余 is a word of its own (I) and the simplified form of 餘: the other reading is
    // offered, not searched.
    QTest::newRow("the other reading offered") << QStringList{"variants", "--folder", folder, "余"} << 0
                                               << "余\t余\t1\t已含\n余\t餘\t2\t可加\n";
    // In the word 其余 a phrase settles it: 其餘 is searched, not offered.
    QTest::newRow("read as a word") << QStringList{"variants", "--folder", folder, "其余"} << 0 << "其余\t其餘\t2\t已含\n";
    QTest::newRow("nothing found") << QStringList{"variants", "--folder", folder, "黃耆"} << 1 << "";
    // A query of spaces only holds no keyword and is a usage error, status 64.
    QTest::newRow("no query") << QStringList{"variants", "--folder", folder, " "} << 64 << "";
}

// The spellings the variant search finds, as the store writes them, with their records.
void CliTest::variants()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, out);
    // The variants store is rewritten with the same rows for every data row, so each row reads the
    // same store.
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/variants", {
                                                                         {"甲", "a.htm", "人參湯", "2020-01-01"},
                                                                         {"乙", "b.htm", "人蔘 人蔘", "2020-01-02"},
                                                                         {"丙", "c.htm", "人参, 人蔘", "2020-01-03"},
                                                                         {"丁", "d.htm", "黨參", "2020-01-04"},
                                                                         {"戊", "e.htm", "人，蔘", "2020-01-05"},
                                                                         {"己", "f.htm", "其餘皆同", "2020-01-06"},
                                                                         {"庚", "g.htm", "余曰：其餘", "2020-01-07"},
                                                                     }));
    const Run r = run(args);
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
}

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
