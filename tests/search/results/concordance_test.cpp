// The concordance against a reference that finds every hit by trying every substring with
// the anchored matcher; its orders, collocations and CSV on small tables.

#include <support/storefixture.h>

#include "search/results/concordance.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/likepattern.h"
#include "search/query/querybuilder.h"
#include "search/results/resultexport.h"
#include "search/engine/searchrun.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orlemis::search;

namespace {

// Leftmost-shortest non-overlapping occurrences of one keyword, in code points: every
// substring of at least one character tested whole against the keyword as a pattern.
std::vector<std::pair<qsizetype, qsizetype>> referenceSpans(const QString& keyword, const QList<uint>& text)
{
    // No % is added, so a candidate matches only if the pattern covers it whole.
    const JetPattern whole(keyword.toStdString());
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    // From each start, takes the shortest end whose substring matches, then resumes at that end,
    // so spans never overlap. With a%c over "abbc ac abc" the spans are 0-4, 5-7 and 8-11.
    for (qsizetype b = 0; b < text.size();) {
        qsizetype found = -1;
        for (qsizetype e = b + 1; e <= text.size() && found < 0; ++e) {
            // Builds the candidate from code points b up to e, so characters outside the BMP count
            // as one position.
            const QString candidate = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + b), e - b);
            if (whole.matches(candidate.toStdString()))
                found = e;
        }
        if (found < 0) {
            ++b;
            continue;
        }
        spans.emplace_back(b, found);
        b = found;
    }
    return spans;
}

// Code points [from, to) with line breaks and tabs as blanks, "\r\n" as one.
QString referenceShown(const QList<uint>& cps, qsizetype from, qsizetype to)
{
    QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), to - from);
    // "\r\n" is replaced before the single characters, so a pair gives one blank rather than two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return s.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Every line of the rows, by row, position and keyword, as the concordance should make them.
std::vector<ConcordanceLine> referenceLines(const ResultRows& rows, const QStringList& keywords, int context)
{
    std::vector<ConcordanceLine> lines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A record without content reads as an empty text and yields no lines.
        const QList<uint> cps = QString::fromUtf8(rows.contentUtf8(r).value_or(std::string_view())).toUcs4();
        std::vector<ConcordanceLine> row;
        for (int k = 0; k < keywords.size(); ++k) {
            for (const auto& [b, e] : referenceSpans(keywords[k], cps)) {
                qsizetype from = b;
                // The context is counted in characters, and a "\r\n" pair counts as one step. For
                // context 1 before the second 桂枝 in "\n桂枝\r\n\r\n桂枝\r", from moves from 7 to 6,
                // then to 5, and shows as one blank.
                for (int n = 0; n < context && from > 0; ++n) {
                    --from;
                    if (cps[from] == '\n' && from > 0 && cps[from - 1] == '\r')
                        --from;
                }
                qsizetype to = e;
                for (int n = 0; n < context && to < cps.size(); ++n)
                    to += cps[to] == '\r' && to + 1 < cps.size() && cps[to + 1] == '\n' ? 2 : 1;
                // The fields are row, position in code points, keyword index, then the left
                // context, the matched form and the right context.
                row.push_back(
                    {r, b, k, referenceShown(cps, from, b), referenceShown(cps, b, e), referenceShown(cps, e, to)});
            }
        }
        // Within a row, lines go by position and then by keyword index. Rows are appended in
        // result order.
        std::stable_sort(row.begin(), row.end(), [](const ConcordanceLine& a, const ConcordanceLine& b) {
            return a.position != b.position ? a.position < b.position : a.keyword < b.keyword;
        });
        lines.insert(lines.end(), row.begin(), row.end());
    }
    return lines;
}

std::vector<ConcordanceLine> allLines(const Concordance& c, int context)
{
    std::vector<ConcordanceLine> lines;
    // Every line is rebuilt with the same context, so the whole concordance can be compared
    // against the reference.
    for (std::size_t i = 0; i < c.size(); ++i)
        lines.push_back(c.line(i, context));
    return lines;
}

QString describe(const ConcordanceLine& l)
{
    // One line in readable form, for failure messages.
    return QStringLiteral("row %1 at %2 keyword %3: [%4|%5|%6]")
        .arg(l.row)
        .arg(l.position)
        .arg(l.keyword)
        .arg(l.left, l.form, l.right);
}

// Compares line by line, so a failure names the first line that differs.
bool sameLines(const std::vector<ConcordanceLine>& got, const std::vector<ConcordanceLine>& want, QString& why)
{
    // Runs to the longer length, so a missing or an extra line is reported as "nothing" on one
    // side.
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i >= got.size() || i >= want.size() || !(got[i] == want[i])) {
            why = QStringLiteral("line %1: got %2, want %3")
                      .arg(i)
                      .arg(i < got.size() ? describe(got[i]) : QStringLiteral("nothing"),
                           i < want.size() ? describe(want[i]) : QStringLiteral("nothing"));
            return false;
        }
    }
    return true;
}

// A store whose result lists `texts` in this order (newest first), at `paths` (a.htm,
// b.htm, ... when not given).
std::shared_ptr<const ResultRows> resultOf(const QTemporaryDir& dir, const QStringList& texts, const QString& query,
                                           const QStringList& paths = {})
{
    std::vector<orlemis::testing::StoreRow> rows;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Unnamed paths default to a.htm, b.htm and so on, by index.
        const QString path = i < paths.size() ? paths[i] : QString(QChar(char16_t(u'a' + i))) + QStringLiteral(".htm");
        rows.push_back(
            {QStringLiteral("書%1 篇").arg(i), path, texts[i], QStringLiteral("20%1-01-01 00:00:00").arg(60 - i)});
    }
    // Returns nullptr if writing the store fails or the search gives anything other than rows.
    // Callers check this with QVERIFY.
    if (!orlemis::testing::writeStoreRows(dir.path(), rows))
        return nullptr;
    const SearchOutcome outcome = runSearch(buildConnString(dir.path()), buildQuery(query));
    return outcome.kind == SearchOutcome::Kind::Rows ? outcome.rows : nullptr;
}

QStringList placesOf(const Concordance& c)
{
    QStringList places;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Context 0 is enough, since only the row and position are read.
        const ConcordanceLine l = c.line(i, 0);
        places << QStringLiteral("%1:%2").arg(l.row).arg(l.position);
    }
    return places;
}

}  // namespace

class ConcordanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void linesAgreeWithReference_data();
    void linesAgreeWithReference();
    void capKeepsTheFirstLines();
    void orders_data();
    void orders();
    void collocations_data();
    void collocations();
    void csv();

private:
    // The store shared by the data-driven tests, kept for the life of the test object. m_every
    // holds its full result.
    QTemporaryDir m_dir;
    std::shared_ptr<const ResultRows> m_every;
};

void ConcordanceTest::initTestCase()
{
    // Hits at a record's edges, next to line breaks and tabs, after characters outside the
    // BMP (a position counts them once), keywords that overlap each other and themselves,
    // Latin letters in both cases, a record with no content and one with none of them.
    QVERIFY(orlemis::testing::writeStoreRows(
        m_dir.path(), {
                          {"甲", "a\\1.htm", "甲ab乙AB丙aBc\r\nabab\t桂枝湯，桂枝加葛根湯", "2020-01-07 00:00:00"},
                          {"乙", "a\\2.htm", "𠀀桂枝𠀁人參人蔘人参𠀂", "2020-01-06 00:00:00"},
                          {"丙", "b\\1.htm", "aaaaa xabcbcac 發熱發汗發\r\n", "2020-01-05 00:00:00"},
                          {"丁", "b\\2.htm", std::nullopt, "2020-01-04 00:00:00"},
                          {"戊", "c.htm", "", "2020-01-03 00:00:00"},
                          {"己", "c2.htm", "桂枝", "2020-01-02 00:00:00"},
                          {"庚", "d.htm", "\n桂枝\r\n\r\n桂枝\r", "2020-01-01 00:00:00"},
                      }));
    // The empty query's rows are what both the reference and each concordance read.
    const SearchOutcome every = runSearch(buildConnString(m_dir.path()), buildQuery(""));
    QCOMPARE(every.kind, SearchOutcome::Kind::Rows);
    m_every = every.rows;
}

void ConcordanceTest::linesAgreeWithReference_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<int>("context");
    QTest::newRow("plain keyword, hits at both edges") << QStringList{"桂枝"} << 3;
    QTest::newRow("contexts across line breaks and tabs") << QStringList{"桂枝", "ab"} << 6;
    QTest::newRow("no context") << QStringList{"桂枝"} << 0;
    QTest::newRow("keywords overlapping each other") << QStringList{"ab", "b"} << 2;
    QTest::newRow("keywords starting together: in keyword order") << QStringList{"ab", "a"} << 2;
    QTest::newRow("one keyword does not overlap itself") << QStringList{"aa"} << 2;
    QTest::newRow("percent: shortest match") << QStringList{"a%c"} << 2;
    QTest::newRow("underscore: one character, a line break too") << QStringList{"發_", "枝_"} << 1;
    QTest::newRow("class") << QStringList{"人[參蔘]"} << 2;
    QTest::newRow("negated class") << QStringList{"a[!b]"} << 2;
    QTest::newRow("latin letters in either case, as spelt") << QStringList{"AB", "abc"} << 4;
    QTest::newRow("characters outside the BMP") << QStringList{"𠀀_", "_𠀂"} << 2;
    // A context this long runs to the record's edges on both sides.
    QTest::newRow("a context longer than any record") << QStringList{"桂枝"} << 1000;
}

void ConcordanceTest::linesAgreeWithReference()
{
    QFETCH(QStringList, keywords);
    QFETCH(int, context);
    const std::vector<ConcordanceLine> want = referenceLines(*m_every, keywords, context);
    // Each row must yield at least one line, so no row can pass with nothing compared.
    QVERIFY(!want.empty());
    QString why;

    // Made lazily, row by row.
    Concordance lazy(m_every, keywords);
    QVERIFY2(sameLines(allLines(lazy, context), want, why), qPrintable(why));
    // A row has as many lines as hits counted for it.
    const std::vector<int> counts = countRows(*m_every, HitMatcher(keywords));
    for (std::size_t r = 0; r < counts.size(); ++r) {
        const auto lines =
            std::count_if(want.begin(), want.end(), [&](const ConcordanceLine& l) { return l.row == r; });
        QCOMPARE(int(lines), counts[r]);
    }
    // Without a cap, the total equals the number of lines made, and nothing is marked capped.
    QCOMPARE(lazy.totalHits(), std::uint64_t(want.size()));
    QVERIFY(!lazy.capped());

    // Read all at once, in parts (as sorting does), then back in the result's order.
    Concordance whole(m_every, keywords, ConcordanceCap, 3);
    // Sorting by the right context and then back to result order must restore the reference order
    // exactly, ties included.
    whole.sort(ConcordanceOrder::Right);
    whole.sort(ConcordanceOrder::Result);
    QVERIFY2(sameLines(allLines(whole, context), want, why), qPrintable(why));
}

void ConcordanceTest::capKeepsTheFirstLines()
{
    const QStringList keywords{"桂枝", "a"};
    const std::vector<ConcordanceLine> want = referenceLines(*m_every, keywords, 2);
    QVERIFY(want.size() > 5);
    // The cap of 4 keeps the first four lines in the reference's order, while totalHits still
    // counts every hit.
    Concordance c(m_every, keywords, 4, 2);
    QCOMPARE(c.size(), std::size_t(4));
    QCOMPARE(c.totalHits(), std::uint64_t(want.size()));
    QVERIFY(c.capped());
    const std::vector<ConcordanceLine> first(want.begin(), want.begin() + 4);
    QString why;
    QVERIFY2(sameLines(allLines(c, 2), first, why), qPrintable(why));
    // Sorting sorts the lines made, and makes no more.
    c.sort(ConcordanceOrder::Left);
    QCOMPARE(c.size(), std::size_t(4));
    std::vector<ConcordanceLine> sorted = allLines(c, 2);
    // Left order differs from the reference, so the sorted lines are put back by row and position
    // before comparing.
    auto key = [](const ConcordanceLine& l) { return std::make_pair(l.row, l.position); };
    std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    QVERIFY2(sameLines(sorted, first, why), qPrintable(why));
    // The collocations count the lines made.
    int counted = 0;
    for (const Collocation& k : c.collocations(CollocationSide::Following, 1))
        counted += k.count;
    // A line whose following context is too short adds no collocation, so the total can fall below
    // 4.
    QVERIFY(counted <= 4);
}

void ConcordanceTest::orders_data()
{
    // Texts in the result's order; expected lines as row:position.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("places");

    QTest::newRow("left: nothing before first, then the character before the keyword")
        << QStringList{"甲乙桂枝丙", "丁桂枝戊", "桂枝己"} << QStringList{} << "桂枝"
        << "left" << QStringList{"2:0", "1:1", "0:2"};  // "" < 丁 U+4E01 < 乙 U+4E59
    QTest::newRow("left is read backwards from the keyword")
        << QStringList{"乙丁桂枝", "丁乙桂枝"} << QStringList{} << "桂枝"
        << "left" << QStringList{"0:2", "1:2"};  // 丁乙 before 乙丁, though 乙丁 < 丁乙 read forwards
    QTest::newRow("left: equal contexts keep row order, a shorter one first")
        << QStringList{"甲桂枝。甲桂枝", "甲桂枝"} << QStringList{} << "桂枝"
        << "left" << QStringList{"0:1", "1:1", "0:5"};
    QTest::newRow("left: a line break reads as a blank")
        << QStringList{"甲 桂枝", "甲\t桂枝", "甲\r\n桂枝"} << QStringList{} << "桂枝"
        << "left" << QStringList{"0:2", "1:2", "2:3"};  // all " 甲": a tab or "\r\n" kept would come first
    QTest::newRow("right: the character after the keyword first")
        << QStringList{"桂枝湯", "桂枝加", "桂枝"} << QStringList{} << "桂枝"
        << "right" << QStringList{"2:0", "1:0", "0:0"};  // "" < 加 U+52A0 < 湯 U+6E6F
    QTest::newRow("right: equal contexts by position")
        << QStringList{"桂枝湯甲桂枝湯", "桂枝湯"} << QStringList{} << "桂枝"
        << "right" << QStringList{"0:4", "1:0", "0:0"};  // 湯 < 湯甲桂枝湯
    QTest::newRow("form: the class's spellings")
        << QStringList{"人蔘人參", "人參"} << QStringList{} << "人[參蔘]"
        << "form" << QStringList{"0:2", "1:0", "0:0"};  // 人參 U+53C3 < 人蔘 U+8518
    QTest::newRow("form: latin letters as spelt, capitals first") << QStringList{"AB ab Ab"} << QStringList{} << "ab"
                                                                  << "form" << QStringList{"0:0", "0:6", "0:3"};
    QTest::newRow("form: a shorter match first") << QStringList{"abbc ac abc"} << QStringList{} << "a%c"
                                                 << "form" << QStringList{"0:0", "0:8", "0:5"};
    // Book order puts top.htm first (no folder), then the jin rows 1 and 3 (row 3 has hits at 0
    // and 3), then the Zhong rows 0 and 2, with case ignored.
    QTest::newRow("book: by folder, letter case ignored, rows kept in order within")
        << QStringList{"桂枝", "桂枝", "桂枝", "桂枝甲桂枝", "桂枝"}
        << QStringList{"Zhong\\1.htm", "jin\\1.htm", "ZHONG/2.htm", "Jin\\2.htm", "top.htm"} << "桂枝"
        << "book" << QStringList{"4:0", "1:0", "3:0", "3:3", "0:0", "2:0"};
    QTest::newRow("result: row, position, then keyword")
        << QStringList{"甲ab", "ab甲"} << QStringList{} << "+b ab 甲"
        << "result" << QStringList{"0:0", "0:1", "0:2", "1:0", "1:1", "1:2"};
}

void ConcordanceTest::orders()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, paths);
    QFETCH(QString, query);
    QFETCH(QString, order);
    QFETCH(QStringList, places);
    QTemporaryDir dir;
    const auto rows = resultOf(dir, texts, query, paths);
    QVERIFY(rows);
    // Every text must appear in the result, or the row numbers below would shift.
    QCOMPARE(rows->size(), std::size_t(texts.size()));
    Concordance c(rows, hitKeywords(query), ConcordanceCap, 2);
    const std::optional<ConcordanceOrder> named = concordanceOrderNamed(order);
    QVERIFY(named);
    c.sort(*named);
    QCOMPARE(c.order(), *named);
    QCOMPARE(placesOf(c), places);
    // Back in the result's order whatever came before.
    c.sort(ConcordanceOrder::Result);
    QStringList byRow = places;
    // Rebuilds the result order by sorting the expected places by row and position as integers, so
    // "10:0" cannot come before "2:0".
    std::sort(byRow.begin(), byRow.end(), [](const QString& a, const QString& b) {
        auto parts = [](const QString& s) {
            return std::make_pair(s.section(':', 0, 0).toInt(), s.section(':', 1).toInt());
        };
        return parts(a) < parts(b);
    });
    // For the result order, the comparison above already covers this.
    if (order != QLatin1String("result"))
        QCOMPARE(placesOf(c), byRow);
}

void ConcordanceTest::collocations_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("following");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("counted");  // text|form|count, most first

    QTest::newRow("after, one character, most first") << QStringList{"桂枝湯，桂枝湯，桂枝加", "服桂枝湯"} << "桂枝"
                                                      << true << 1 << QStringList{"湯|桂枝|3", "加|桂枝|1"};
    // The last 桂枝 has only 加 after it, too short for length 2, so only "湯，" is counted, twice.
    QTest::newRow("after, two characters: too few at the end are not counted")
        << QStringList{"桂枝湯，桂枝湯，桂枝加"} << "桂枝" << true << 2 << QStringList{"湯，|桂枝|2"};
    // 寒 (U+5BD2) comes before 熱 (U+71B1), which settles the tie of counts.
    QTest::newRow("before reads left to right; equal counts by the characters")
        << QStringList{"發熱，桂枝", "惡寒，桂枝"} << "桂枝" << false << 2 << QStringList{"寒，|桂枝|1", "熱，|桂枝|1"};
    // 湯 follows 人蔘 once and 人參 twice, so the reported form is 人參, with a count of 3.
    QTest::newRow("the spelling met most often")
        << QStringList{"人蔘湯人參湯人參湯人參散"} << "人[參蔘]" << true << 1 << QStringList{"湯|人參|3", "散|人參|1"};
    QTest::newRow("line breaks and tabs as blanks, \\r\\n as one")
        << QStringList{"桂枝\r\n湯", "桂枝\t湯", "桂枝\n湯"} << "桂枝" << true << 2 << QStringList{" 湯|桂枝|3"};
    // 甲 and 丙 are each followed by 乙 once. 丙 (U+4E19) comes before 甲 (U+7532), so 丙 is the form
    // shown.
    QTest::newRow("every keyword's lines; of spellings met equally often, the first by code point")
        << QStringList{"甲乙，丙乙，"} << "+甲 丙" << true << 1 << QStringList{"乙|丙|2"};
    QTest::newRow("nothing after the keyword") << QStringList{"甲桂枝"} << "桂枝" << true << 1 << QStringList{};
}

void ConcordanceTest::collocations()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, query);
    QFETCH(bool, following);
    QFETCH(int, length);
    QFETCH(QStringList, counted);
    QTemporaryDir dir;
    const auto rows = resultOf(dir, texts, query);
    QVERIFY(rows);
    const Concordance c(rows, hitKeywords(query));
    QStringList got;
    for (const Collocation& k :
         c.collocations(following ? CollocationSide::Following : CollocationSide::Preceding, length))
        got << QStringLiteral("%1|%2|%3").arg(k.text, k.form).arg(k.count);
    QCOMPARE(got, counted);
}

void ConcordanceTest::csv()
{
    QTemporaryDir dir;
    const auto rows =
        resultOf(dir, {"太陽病，桂枝湯主之。桂枝加葛根湯", "=桂枝, \"湯\""}, "桂枝", {"shang\\1.htm", "jin\\2.htm"});
    QVERIFY(rows);
    Concordance c(rows, {"桂枝"});
    // Right order sorts by the right context: ", " comes before 加葛, which comes before 湯主. The CSV
    // rows follow that order.
    c.sort(ConcordanceOrder::Right);
    const QByteArray csv = concordanceCsv(c, 2);
    // The output begins with the UTF-8 byte order mark. The header and each line end in \r\n.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // The second column is the position in code points: 桂枝 after 之。 starts at 10. The left context
    // "=" is written as "'=", and ", " is quoted because it holds a comma.
    QCOMPARE(QString::fromUtf8(csv.mid(3)), QStringLiteral("位置,字位,左文,關鍵字,右文\r\n"
                                                           "jin\\2.htm,1,'=,桂枝,\", \"\r\n"
                                                           "shang\\1.htm,10,之。,桂枝,加葛\r\n"
                                                           "shang\\1.htm,4,病，,桂枝,湯主\r\n"));
}

QTEST_GUILESS_MAIN(ConcordanceTest)
#include "concordance_test.moc"
