// orlemis parallels as a user runs it: the lines it prints for a text and for a record, the
// options that change them, and its exit status.

#include <support/parallelsfixture.h>
#include <support/programrun.h>
#include <support/storefixture.h>

#include <QTemporaryDir>
#include <QTest>

using namespace orlemis;

namespace {

// The output line of a planted copy: path, start and length in code points of the record's
// content (all of it in the BMP here, so UTF-16 positions), similarity, passage.
QString line(const QString& htm, const QString& content, const QString& copy, const QString& similarity)
{
    const qsizetype start = content.indexOf(copy);
    Q_ASSERT(start >= 0);
    // The two-argument arg fills %4 with the similarity and %5 with the passage in one pass, so a
    // % sign in the passage cannot be taken as a placeholder.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(htm).arg(start).arg(copy.size()).arg(similarity, copy);
}

// Returns an empty string when no planted record has that path. line then finds no copy, and its
// Q_ASSERT fails in builds that keep asserts.
QString contentOf(const QString& htm)
{
    for (const testing::StoreRecord& r : testing::plantedRecords()) {
        if (r.htm == htm)
            return r.content;
    }
    return {};
}

QString planted(const QString& htm, const QString& copy, const QString& similarity)
{
    return line(htm, contentOf(htm), copy, similarity);
}

}  // namespace

// Runs the parallels command against the planted store, both for free text and for --record. It
// checks stdout lines exactly and exit statuses 0, 1, 2 and 64.
class ParallelsCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void found_data();
    void found();
    void sameWithoutIndex();
    void nothingFound();
    void badArguments_data();
    void badArguments();
    void unreadableStore();
    void reuseMap_data();
    void reuseMap();
    void storeControls();

private:
    using Run = testing::ProgramRun;
    static Run run(const QStringList& args) { return testing::runProgram(ORLEMIS_EXECUTABLE, args); }
    QString store() const { return m_dir.path() + "/store"; }
    QTemporaryDir m_dir;
};

// The store has to be written before the index command runs, because the slots that search without
// --no-index read the index this builds.
void ParallelsCliTest::initTestCase()
{
    QVERIFY(testing::writeStore(store(), testing::plantedRecords()));
    // The cache holds the index the command searches with (--no-index reads without it).
    QCOMPARE(run({"index", "--folder", store()}).exit, 0);
}

void ParallelsCliTest::found_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("out");
    const QString passage = testing::plantedPassage();
    // shang\012 is reported with the passage minus its last character, so its expected line is
    // built from that shorter text.
    const QString wholeOf = passage.chopped(1);
    // Books in the order of their best hit: similarity, then length.
    QTest::newRow("the planted passage")
        << QStringList{} << passage
        << planted("shang\\012.htm", wholeOf, "1.000") + planted("shang\\013.htm", testing::plantedFirstPart(), "1.000")
               + planted("shang\\013.htm", testing::plantedSecondPart(), "1.000")
               + planted("jin\\021.htm", testing::plantedPunctuation(), "1.000")
               + planted("yizong\\001.htm", "太陽中風，陽浮而陰弱，陽浮者熱自發，陰弱者汗自出", "1.000")
               + planted("qian\\009.htm", testing::plantedInsertions(), "0.933")
               + planted("wai\\002.htm", testing::plantedDeletions(), "0.902");
    // With --variants, the yizong record is reported as its whole simplified copy, not only the
    // run that matches without variants.
    QTest::newRow("variants: the simplified copy whole")
        << QStringList{"--variants"} << passage
        << planted("shang\\012.htm", wholeOf, "1.000") + planted("shang\\013.htm", testing::plantedFirstPart(), "1.000")
               + planted("shang\\013.htm", testing::plantedSecondPart(), "1.000")
               + planted("jin\\021.htm", testing::plantedPunctuation(), "1.000")
               + planted("yizong\\001.htm", testing::plantedSimplified(), "1.000")
               + planted("qian\\009.htm", testing::plantedInsertions(), "0.933")
               + planted("wai\\002.htm", testing::plantedDeletions(), "0.902");
    // A part of 21 characters scores 0.2 × 21 = 4.2, below 0.2 × 30.
    QTest::newRow("--min 30: no short parts")
        << QStringList{"--min", "30"} << passage
        << planted("shang\\012.htm", wholeOf, "1.000") + planted("jin\\021.htm", testing::plantedPunctuation(), "1.000")
               + planted("qian\\009.htm", testing::plantedInsertions(), "0.933")
               + planted("wai\\002.htm", testing::plantedDeletions(), "0.902");
    // The clause has no punctuation, while the reported spans are the stored, punctuated clauses
    // less their last character.
    const QString clause = QStringLiteral("太陽病發熱汗出惡風脈緩者名為中風");
    // The wai copy differs in one place, which brings its similarity down to 0.938.
    QTest::newRow("a clause with one change elsewhere")
        << QStringList{} << clause
        << planted("shang\\012.htm", testing::plantedClause().chopped(1), "1.000")
               + planted("wai\\002.htm", testing::plantedClauseChanged().chopped(1), "0.938");
    // At 0.95 the changed clause is no whole hit, but its 13 characters before the change are
    // a part (0.05 × 13 ≥ 0.05 × 8).
    QTest::newRow("--similarity 0.95")
        << QStringList{"--similarity", "0.95"} << clause
        << planted("shang\\012.htm", testing::plantedClause().chopped(1), "1.000")
               + planted("wai\\002.htm", "太陽病，發熱汗出，惡風脈緩者，名", "1.000");
}

// Standard error is compared first, so a message printed by the program shows up before any
// mismatch in the output.
void ParallelsCliTest::found()
{
    QFETCH(QStringList, options);
    QFETCH(QString, text);
    QFETCH(QString, out);
    const Run r = run(QStringList{"parallels", "--folder", store()} + options + QStringList{text});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, out);
    QCOMPARE(r.exit, 0);
}

// For each of three option sets, reading the store with --no-index must print exactly what the
// indexed search prints.
void ParallelsCliTest::sameWithoutIndex()
{
    for (const QStringList& options : {QStringList{}, QStringList{"--variants"}, QStringList{"--min", "4", "--similarity", "0.6"}}) {
        const Run indexed = run(QStringList{"parallels", "--folder", store()} + options + QStringList{testing::plantedPassage()});
        const Run scanned =
            run(QStringList{"parallels", "--folder", store(), "--no-index"} + options + QStringList{testing::plantedPassage()});
        QCOMPARE(indexed.exit, 0);
        QCOMPARE(scanned.out, indexed.out);
    }
}

// A text that no record shares exits with status 1, an empty standard output and a message.
void ParallelsCliTest::nothingFound()
{
    const Run r = run({"parallels", "--folder", store(), "春眠不覺曉，處處聞啼鳥"});
    QCOMPARE(r.exit, 1);
    QCOMPARE(r.out, QString());
    QVERIFY(r.err.contains("沒有找到互見的段落"));
}

// Rows leave out --folder, which badArguments inserts. In the text 陽浮者，熱自發，陰, seven characters are
// not punctuation, and the message gives that count.
void ParallelsCliTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString text = testing::plantedPassage();
    QTest::newRow("no text") << QStringList{"parallels"} << "參數不正確";
    QTest::newRow("unknown option") << QStringList{"parallels", "--hits", text} << "參數不正確";
    QTest::newRow("--min 0") << QStringList{"parallels", "--min", "0", text} << "--min";
    QTest::newRow("--min 1001") << QStringList{"parallels", "--min", "1001", text} << "--min";
    QTest::newRow("--min not a number") << QStringList{"parallels", "--min", "八", text} << "--min";
    QTest::newRow("--similarity 1") << QStringList{"parallels", "--similarity", "1", text} << "--similarity";
    QTest::newRow("--similarity below 0") << QStringList{"parallels", "--similarity", "-0.1", text} << "--similarity";
    QTest::newRow("--similarity nan") << QStringList{"parallels", "--similarity", "nan", text} << "--similarity";
    QTest::newRow("text shorter than L") << QStringList{"parallels", "陽浮者，熱自發，陰"} << "只有 7 字";
    QTest::newRow("text shorter than --min") << QStringList{"parallels", "--min", "50", text} << "只有 43 字";
}

// Inserts --folder and the store right after the subcommand. Every row must exit with 64, print
// nothing on standard output, and include the usage text of parallels.
void ParallelsCliTest::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    args.insert(1, "--folder");
    args.insert(2, store());
    const Run r = run(args);
    QCOMPARE(r.exit, 64);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains("用法：orlemis parallels"));
}

// A missing folder, and a folder whose jst.mdb holds bytes that are not a database, both give exit
// status 2. This holds for text search and for --record.
void ParallelsCliTest::unreadableStore()
{
    const Run missing = run({"parallels", "--folder", m_dir.path() + "/nowhere", testing::plantedPassage()});
    QCOMPARE(missing.exit, 2);
    QVERIFY(!missing.err.isEmpty());
    QDir().mkpath(m_dir.path() + "/broken");
    QFile junk(m_dir.path() + "/broken/jst.mdb");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, not even close");
    junk.close();
    QCOMPARE(run({"parallels", "--folder", m_dir.path() + "/broken", testing::plantedPassage()}).exit, 2);
    QCOMPARE(run({"parallels", "--folder", m_dir.path() + "/broken", "--record", "a.htm"}).exit, 2);
}

// --record lines carry the usual five fields plus two counts. The expected counts are 5 and 5 for
// shang\012, 4 and 4 for the first part of shang\013, and 2 and 2 for its second part.
void ParallelsCliTest::reuseMap_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // 外臺 holds the clause right before the passage, as shang\012 does: one passage.
    const QString both = testing::plantedClause() + testing::plantedPassage().chopped(1);
    // The whole of shang\012, from 0 over its full length, comes back as one passage, because the
    // clause and the passage are adjacent.
    const QString wholeRecord = QStringLiteral("shang\\012.htm\t0\t%1\t1.000\t%2\t5\t5\n").arg(both.size()).arg(both);
    QTest::newRow("as stored") << "shang\\012.htm" << 0 << wholeRecord;
    // The record is found though the path has forward slashes and a different letter case. The
    // output still prints the path as stored.
    QTest::newRow("slashes and letter case as a scope reads them") << "SHANG/012.htm" << 0 << wholeRecord;
    // The first part of shang\013 stands whole in shang\012, 金匱, 千金 and 醫宗金鑑; the
    // second only in shang\012 and 金匱 (千金 puts 宜 inside it, 醫宗金鑑 simplified forms).
    const QString other = contentOf("shang\\013.htm");
    QTest::newRow("a record of two parts")
        << "shang\\013.htm" << 0
        << line("shang\\013.htm", other, testing::plantedFirstPart(), "1.000").chopped(1) + "\t4\t4\n"
               + line("shang\\013.htm", other, testing::plantedSecondPart(), "1.000").chopped(1) + "\t2\t2\n";
    // A record no other record shares, and a path that matches no record, both exit with 1, an
    // empty standard output and a message on standard error.
    QTest::newRow("a record nothing else holds") << "tang\\001.htm" << 1 << QString();
    QTest::newRow("no such record") << "shang\\999.htm" << 1 << QString();
}

void ParallelsCliTest::reuseMap()
{
    QFETCH(QString, path);
    QFETCH(int, exit);
    QFETCH(QString, out);
    const Run r = run({"parallels", "--folder", store(), "--record", path});
    QCOMPARE(r.out, out);
    QCOMPARE(r.exit, exit);
    if (exit != 0)
        QVERIFY(!r.err.isEmpty());
}

// Builds its own store whose path holds an escape sequence and whose passage holds a line break,
// so that neither can break an output line apart.
void ParallelsCliTest::storeControls()
{
    // A path with an escape sequence and a passage with a line break: one line, U+FFFD for each.
    const QString folder = m_dir.path() + "/controls";
    QVERIFY(testing::writeStoreRows(folder, {
                                                {"甲", "a\x1b[2J\\1.htm", "前文。甲乙丙丁\n戊己庚辛壬癸。", "2020-01-01 00:00:00"},
                                                {"乙", "b\\1.htm", "甲乙丙丁戊己庚辛壬癸", "2020-01-01 00:00:00"},
                                            }));
    // The first copy starts at 3, after 前文。. Its length 11 counts the line break, which prints as
    // U+FFFD. The escape in the path is replaced in the same way, and [2J stays as plain text.
    const Run r = run({"parallels", "--folder", folder, "甲乙丙丁戊己庚辛壬癸"});
    QCOMPARE(r.exit, 0);
    const QString x(QChar(0xFFFD));
    QCOMPARE(r.out, "a" + x + "[2J\\1.htm\t3\t11\t1.000\t甲乙丙丁" + x + "戊己庚辛壬癸\n"
                        + "b\\1.htm\t0\t10\t1.000\t甲乙丙丁戊己庚辛壬癸\n");
}

QTEST_GUILESS_MAIN(ParallelsCliTest)
#include "parallelscli_test.moc"
