// orlemis kwic as a user runs it: its lines, orders, CSV and exit status, and the same
// hits as `orlemis search --hits` counts.

#include <support/programrun.h>
#include <support/sanitizers.h>
#include <support/storefixture.h>

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <tuple>

// Runs the built program as a child process for each case and checks its exit status, standard
// output and standard error. Every slot except the two that build their own stores reads the
// stores that initTestCase writes under m_dir.
class KwicCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void csv();
    void sameHitsAsSearch_data();
    void sameHitsAsSearch();
    void capSaidOnStandardError();
    void memoryShort();

private:
    using Run = orlemis::testing::ProgramRun;
    // Runs ORLEMIS_EXECUTABLE with these arguments. The returned Run carries the exit code, the
    // decoded out and err, and rawOut, the undecoded bytes of standard output, which csv reads to
    // see the byte-order mark.
    static Run run(const QStringList& args) { return orlemis::testing::runProgram(ORLEMIS_EXECUTABLE, args); }
    // Holds the books, switches and hostile store folders for as long as the test object lives, so
    // every slot reads the same stores.
    QTemporaryDir m_dir;
};

void KwicCliTest::initTestCase()
{
    // Newest first: jin, Shang, long; top.htm holds no 桂枝.
    QVERIFY(orlemis::testing::writeStoreRows(
        m_dir.path() + "/books",
        {
            {"傷寒論 卷一", "Shang\\1.htm", "太陽病，桂枝湯主之。\r\n桂枝加葛根湯", "2020-01-01 00:00:00"},
            {"金匱 卷一", "jin/1.htm", "桂枝\t茯苓丸", "2021-01-01 00:00:00"},
            {"長", "long.htm", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸桂枝子丑寅卯辰巳午未申酉戌亥天地",
             "2018-01-01 00:00:00"},
            {"雜", "top.htm", "無", "2017-01-01 00:00:00"},
        }));
    // Feeds the --variants and --ignore-punct rows: 人蔘 is a stored variant spelling, and 桂枝，芍藥
    // puts punctuation inside the query 桂枝芍藥.
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/switches",
                                             {
                                                 {"本草", "ben\\1.htm", "人蔘味甘", "2020-01-01 00:00:00"},
                                                 {"方", "fang.htm", "桂枝，芍藥各三兩", "2019-01-01 00:00:00"},
                                             }));
    // A path with a tab, a text with an escape and a right-to-left override beside the hit.
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/hostile",
                                             {
                                                 {"t", "p\tq\\1.htm", "甲\x1b桂枝\u202e乙", "2020-01-01 00:00:00"},
                                             }));
}

void KwicCliTest::lines_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The replacement character that expected lines use wherever the store held a control
    // character.
    const QString r(QChar(0xFFFD));

    // The offsets count characters of the stored text, including both characters of \r\n. The
    // second 桂枝 in Shang sits at 12 (太0 … 。9, \r10, \n11). Its two-character left context is still
    // 。 and one blank, because \r\n shows as a single blank. The tab after 桂枝 in jin likewise
    // shows as a blank in " 茯". top.htm has no hit, so it prints no line.
    QTest::newRow("a line a hit, newest record first, line breaks and tabs as blanks")
        << "books" << QStringList{"--context", "2"} << "桂枝" << 0
        << "jin/1.htm\t0\t\t桂枝\t 茯\n"
           "Shang\\1.htm\t4\t病，\t桂枝\t湯主\n"
           "Shang\\1.htm\t12\t。 \t桂枝\t加葛\n"
           "long.htm\t20\t壬癸\t桂枝\t子丑\n"
        << "";
    // In the long text, 桂 is at offset 20. Twelve characters back, offsets 8 to 19, give 九 … 癸.
    // Twelve forward give 子 … 亥, so 天地 falls outside the context.
    QTest::newRow("twelve characters either side by default")
        << "books" << QStringList{"--scope", "long"} << "桂枝" << 0
        << "long.htm\t20\t九十甲乙丙丁戊己庚辛壬癸\t桂枝\t子丑寅卯辰巳午未申酉戌亥\n"
        << "";
    // With one character of context, the expected order of the left contexts is: empty, a blank
    // (U+0020), 癸 (U+7678), the fullwidth comma (U+FF0C). That is ascending by code point.
    QTest::newRow("sorted by the left context, read from the keyword back")
        << "books" << QStringList{"--context", "1", "--sort", "left"} << "桂枝" << 0
        << "jin/1.htm\t0\t\t桂枝\t \n"
           "Shang\\1.htm\t12\t \t桂枝\t加\n"
           "long.htm\t20\t癸\t桂枝\t子\n"
           "Shang\\1.htm\t4\t，\t桂枝\t湯\n"
        << "";
    // Zero context leaves both context columns empty. Within Shang, the two hits keep their text
    // order, 4 before 12.
    QTest::newRow("sorted by book") << "books" << QStringList{"--context", "0", "--sort", "book"} << "桂枝" << 0
                                    << "long.htm\t20\t\t桂枝\t\n"
                                       "jin/1.htm\t0\t\t桂枝\t\n"
                                       "Shang\\1.htm\t4\t\t桂枝\t\n"
                                       "Shang\\1.htm\t12\t\t桂枝\t\n"
                                    << "";
    // The query 人參 finds the stored 人蔘, and the keyword column prints the text as stored, not the
    // query.
    QTest::newRow("variant spellings, as matched")
        << "switches" << QStringList{"--variants", "--context", "1"} << "人參" << 0 << "ben\\1.htm\t0\t\t人蔘\t味\n"
        << "";
    // The hit spans the stored comma, so the keyword column shows 桂枝，芍藥 though the query has no
    // comma.
    QTest::newRow("punctuation skipped: the hit holds it")
        << "switches" << QStringList{"--ignore-punct", "--context", "1"} << "桂枝芍藥" << 0
        << "fang.htm\t0\t\t桂枝，芍藥\t各\n"
        << "";
    // The tab in the path becomes U+FFFD rather than a fifth field separator. The escape and the
    // right-to-left override become U+FFFD too. The offset 2 counts the escape as one character.
    QTest::newRow("controls from the store as U+FFFD") << "hostile" << QStringList{"--context", "2"} << "桂枝" << 0
                                                       << "p" + r + "q\\1.htm\t2\t甲" + r + "\t桂枝\t" + r + "乙\n"
                                                       << "";
    // Exit status 1 means no hit. The message on standard error repeats the query between
    // brackets.
    QTest::newRow("nothing found") << "books" << QStringList{} << "無此" << 1 << ""
                                   << " 全文檢索搜尋\u3000[ 無此 ]\u3000資料不存在";
    QTest::newRow("a scope that leaves nothing") << "books" << QStringList{"--scope", "none"} << "桂枝" << 1 << ""
                                                 << "資料不存在";
    // An empty query is not a search over every record. It exits with status 1 and a message.
    QTest::newRow("every record but no keyword") << "books" << QStringList{} << "" << 1 << ""
                                                 << "沒有關鍵字";
    // Exit status 2 is kept for a store that cannot be opened. Exit status 64 is kept for bad
    // arguments, as in the rows that follow.
    QTest::newRow("store missing") << "nowhere" << QStringList{} << "桂枝" << 2 << ""
                                   << "找不到資料庫檔案";
    // A context of 1001 is refused, and the message names the per-hit limit.
    QTest::newRow("context above a thousand") << "books" << QStringList{"--context", "1001"} << "桂枝" << 64 << ""
                                              << "每個命中處前後";
    QTest::newRow("negative context") << "books" << QStringList{"--context", "-1"} << "桂枝" << 64 << ""
                                      << "--context";
    QTest::newRow("context not a number") << "books" << QStringList{"--context", "x"} << "桂枝" << 64 << ""
                                          << "--context";
    QTest::newRow("unknown order") << "books" << QStringList{"--sort", "hits"} << "桂枝" << 64 << ""
                                   << "--sort";
    QTest::newRow("unknown format") << "books" << QStringList{"--format", "xml"} << "桂枝" << 64 << ""
                                    << "--format";
    // --hits belongs to search, so kwic refuses it and prints its usage text.
    QTest::newRow("unknown option") << "books" << QStringList{"--hits"} << "桂枝" << 64 << ""
                                    << "用法";
}

// Puts the store folder and the row's options before the query, which always comes last.
void KwicCliTest::lines()
{
    QFETCH(QString, store);
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run(QStringList{"kwic", "--folder", m_dir.path() + "/" + store} + options + QStringList{query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
    // Standard error only has to contain the expected text. An empty expected text matches
    // anything, so the next line also requires silence on standard error for every row that
    // succeeds.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    if (exit == 0)
        QCOMPARE(r.err, QString());
}

// CSV output starts with a UTF-8 byte-order mark, then a header row, and ends each line with CRLF.
// A context that is a single blank is quoted, as in the jin and Shang 12 rows.
void KwicCliTest::csv()
{
    const Run r = run({"kwic", "--folder", m_dir.path() + "/books", "--format", "csv", "--context", "1", "桂枝"});
    QCOMPARE(r.exit, 0);
    // EF BB BF is the UTF-8 byte-order mark. It is checked on the raw bytes and then cut off with
    // mid(3) before decoding.
    QVERIFY(r.rawOut.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(r.rawOut.mid(3)), QStringLiteral("位置,字位,左文,關鍵字,右文\r\n"
                                                                "jin/1.htm,0,,桂枝,\" \"\r\n"
                                                                "Shang\\1.htm,4,，,桂枝,湯\r\n"
                                                                "Shang\\1.htm,12,\" \",桂枝,加\r\n"
                                                                "long.htm,20,癸,桂枝,子\r\n"));
}

// Covers a plain keyword, two overlapping keywords, wildcards and a character class, so kwic has
// to count overlaps and pattern hits the same way search does.
void KwicCliTest::sameHitsAsSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "桂枝";
    QTest::newRow("any of two keywords, overlapping") << "+桂枝 枝";
    QTest::newRow("underscore") << "_枝";
    QTest::newRow("class and percent") << "[桂茯]%[湯丸]";
    QTest::newRow("two keywords, every record holding both") << "桂枝 湯";
}

// search --hits prints one line per record, with the path in its second field and the hit count in
// its third. kwic prints one line per hit, with the path first. The two maps are equal only if
// both commands find the same records with the same number of hits in each.
void KwicCliTest::sameHitsAsSearch()
{
    QFETCH(QString, query);
    const QString folder = m_dir.path() + "/books";
    const Run search = run({"search", "--folder", folder, "--hits", query});
    const Run kwic = run({"kwic", "--folder", folder, query});
    QCOMPARE(search.exit, 0);
    QCOMPARE(kwic.exit, 0);
    QMap<QString, int> counted, listed;
    for (const QString& line : search.out.split('\n', Qt::SkipEmptyParts))
        counted[line.section('\t', 1, 1)] = line.section('\t', 2, 2).toInt();
    for (const QString& line : kwic.out.split('\n', Qt::SkipEmptyParts))
        ++listed[line.section('\t', 0, 0)];
    QCOMPARE(listed, counted);
}

// One record of 200,001 甲, where each character is a hit. The output stops after 200,000 lines,
// the last at offset 199,999. The exit status stays 0, and the full count is given on standard
// error with thousands separators.
void KwicCliTest::capSaidOnStandardError()
{
    QTemporaryDir dir;
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(),
                                             {{"t", "a.htm", QString(200001, QChar(0x7532)), "2020-01-01 00:00:00"}}));
    const Run r = run({"kwic", "--folder", dir.path(), "--context", "0", "甲"});
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out.count('\n'), 200000);
    QVERIFY(r.out.endsWith("a.htm\t199999\t\t甲\t\n"));
    QVERIFY2(r.err.contains(QStringLiteral("共 200,001 處命中，只列出前 200,000 處")), qPrintable(r.err));
}

// Finds by bisection the smallest address space in which search succeeds, then gives kwic 32 MiB
// more. kwic must report the shortage itself, with status 2, and not die from a signal.
void KwicCliTest::memoryShort()
{
    // Under the address sanitizer, the limits tried here would already fail at startup.
    if (orlemis::testing::UnderAddressSanitizer)
        QSKIP("the address sanitizer reserves more address space than the limit leaves");
    // One record whose only hit of 甲%乙 is 16 MiB long: the line holds it several times
    // over (the text, the keyword as shown, the line written).
    QTemporaryDir dir;
    // 16 × 2^20 code units between 甲 and 乙, so the single match of 甲%乙 is that long. As a QString
    // it takes 32 MiB.
    const QString text = "甲" + QString(16 << 20, QLatin1Char('x')) + "乙";
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {{"t", "a.htm", text, "2020-01-01 00:00:00"}}));
    // Runs one command with RLIMIT_AS set to the given number of bytes. --no-index keeps it
    // reading the store directly. It returns the exit status, the exit code and standard error.
    auto runUnder = [&](rlim_t bytes, const QString& command) {
        QProcess p;
        // The modifier runs in the child between fork and exec, so the limit binds the program and
        // not the test process.
        p.setChildProcessModifier([bytes] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        p.start(ORLEMIS_EXECUTABLE, {command, "--no-index", "--folder", dir.path(), "甲%乙"});
        p.waitForFinished(60000);
        return std::make_tuple(p.exitStatus(), p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    // The least address space (to 16 MiB) in which the search lists the record...
    rlim_t low = rlim_t(16) << 20, high = rlim_t(4) << 30;
    QCOMPARE(std::get<1>(runUnder(high, "search")), 0);
    // Bisection stops when the range is 16 MiB or narrower. A successful run lowers high, and any
    // failure, a signal or a nonzero code, raises low. At the end, high is a limit at which search
    // succeeded.
    while (high - low > (rlim_t(16) << 20)) {
        const rlim_t middle = low + (high - low) / 2;
        const auto [status, exit, err] = runUnder(middle, "search");
        (status == QProcess::NormalExit && exit == 0 ? high : low) = middle;
    }
    // ...leaves too little for the line, which is said, not ended with an abort.
    const auto [status, exit, err] = runUnder(high + (rlim_t(32) << 20), "kwic");
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(exit, 2);
    QVERIFY2(err.contains(QStringLiteral("記憶體不足")), qPrintable(err));
}

QTEST_GUILESS_MAIN(KwicCliTest)
#include "kwiccli_test.moc"
