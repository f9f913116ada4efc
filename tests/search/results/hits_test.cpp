// Hit counts and snippets against a reference that tries every substring with the
// anchored matcher; books, scope, hit order and CSV on small tables.

#include <support/storefixture.h>

#include "search/results/books.h"
#include "search/results/citation.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/likepattern.h"
#include "search/query/marking.h"
#include "search/query/querybuilder.h"
#include "search/results/relevance.h"
#include "search/results/resultexport.h"
#include "search/results/resultorder.h"
#include "search/engine/searchrun.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace orlemis::search;

namespace {

struct RefSpan {
    qsizetype begin, end;  // code points
};

// Leftmost-shortest non-overlapping occurrences of one keyword, by brute force: every
// substring of at least one character tested whole against the keyword as a pattern.
std::vector<RefSpan> referenceSpans(const QString& keyword, const QList<uint>& text)
{
    const JetPattern whole(keyword.toStdString());
    std::vector<RefSpan> spans;
    auto utf8 = [&](qsizetype b, qsizetype e) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + b), e - b).toStdString();
    };
    for (qsizetype b = 0; b < text.size();) {
        qsizetype found = -1;
        for (qsizetype e = b + 1; e <= text.size() && found < 0; ++e) {
            if (whole.matches(utf8(b, e)))
                found = e;
        }
        if (found < 0) {
            ++b;
            continue;
        }
        spans.push_back({b, found});
        b = found;
    }
    return spans;
}

int referenceCount(const QStringList& keywords, const QString& text)
{
    const QList<uint> cps = text.toUcs4();
    int n = 0;
    for (const QString& k : keywords)
        n += int(referenceSpans(k, cps).size());
    return n;
}

// The reference snippet: `context` code points either side of the first occurrence, line
// breaks and tabs as blanks. An occurrence of more than 2K + 1 code points, K those of its
// keyword besides "%", shows only its first K and last K, with "…" between.
QString referenceSnippet(const QStringList& keywords, const QString& text, int context)
{
    const QList<uint> cps = text.toUcs4();
    qsizetype begin = -1, end = -1, shown = 0;
    for (const QString& k : keywords) {
        const auto spans = referenceSpans(k, cps);
        if (!spans.empty() && (begin < 0 || spans[0].begin < begin || (spans[0].begin == begin && spans[0].end > end))) {
            begin = spans[0].begin;
            end = spans[0].end;
            shown = std::max<qsizetype>(1, k.toUcs4().size() - k.count(QLatin1Char('%')));
        }
    }
    if (begin < 0)
        return {};
    auto piece = [&](qsizetype from, qsizetype to) {
        QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), to - from);
        s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        return s;
    };
    const qsizetype from = std::max<qsizetype>(0, begin - context);
    const qsizetype to = std::min<qsizetype>(cps.size(), end + context);
    if (end - begin > 2 * shown + 1)
        return piece(from, begin + shown) + QChar(0x2026) + piece(end - shown, to);
    return piece(from, to);
}

}  // namespace

class HitsTest : public QObject {
    Q_OBJECT
private slots:
    void keywords_data();
    void keywords();
    void counts_data();
    void counts();
    void snippetSpans();
    void spansPlacedInOnePass_data();
    void spansPlacedInOnePass();
    void randomTextsAgreeWithReference();
    void patternFind_data();
    void patternFind();
    void colours();
    void recordViewColours();
    void rowsReachTheirRecords();
    void books();
    void scope_data();
    void scope();
    void hitOrderKeepsDateOrderOnTies();
    void relevanceOrder();
    void citations_data();
    void citations();
    void csv();
    void csvControls_data();
    void csvControls();
};

void HitsTest::keywords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("all mode") << "發熱 頭痛" << QStringList{"發熱", "頭痛"};
    QTest::newRow("minus mode drops the operator") << "-發熱 頭痛" << QStringList{"發熱", "頭痛"};
    QTest::newRow("double minus keeps one") << "--a" << QStringList{"-a"};
    QTest::newRow("plus mode") << "+甲 乙" << QStringList{"甲", "乙"};
    QTest::newRow("empty and repeated keywords left out") << " a  a b " << QStringList{"a", "b"};
    QTest::newRow("apostrophe as typed") << "a'b" << QStringList{"a'b"};
    QTest::newRow("empty query") << "" << QStringList{};
}

void HitsTest::keywords()
{
    QFETCH(QString, query);
    QFETCH(QStringList, keywords);
    QCOMPARE(hitKeywords(query), keywords);
}

void HitsTest::counts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("context");
    QTest::addColumn<int>("hits");
    QTest::addColumn<QString>("snippet");

    QTest::newRow("one keyword, context both sides")
        << "發熱" << "一二三四五六七八九十甲乙丙發熱丁戊己庚辛壬癸子丑寅卯辰巳" << 12 << 1
        << "二三四五六七八九十甲乙丙發熱丁戊己庚辛壬癸子丑寅卯辰";
    QTest::newRow("overlapping keywords both counted") << "ab b" << "abab" << 12 << 4 << "abab";
    QTest::newRow("one keyword does not overlap itself") << "aa" << "aaaaa" << 12 << 2 << "aaaaa";
    QTest::newRow("underscore is one character") << "發_" << "發熱發汗發" << 1 << 2 << "發熱發";
    QTest::newRow("class") << "[參蔘]" << "人參與人蔘" << 1 << 2 << "人參與";
    QTest::newRow("negated class") << "a[!b]" << "abacad" << 12 << 2 << "abacad";
    QTest::newRow("percent inside: shortest match") << "a%c" << "xabcbcac" << 1 << 2 << "xabcb";
    QTest::newRow("latin letters in either case") << "abc" << "ABC abc Abc" << 0 << 3 << "ABC";
    QTest::newRow("hit at the very start") << "甲" << "甲乙丙丁" << 2 << 1 << "甲乙丙";
    QTest::newRow("hit at the very end") << "丁" << "甲乙丙丁" << 2 << 1 << "乙丙丁";
    QTest::newRow("record without text") << "甲" << "" << 12 << 0 << "";
    QTest::newRow("no hit") << "戊" << "甲乙" << 12 << 0 << "";
    QTest::newRow("minus mode keyword") << "-頭痛 發熱" << "發熱而頭痛，頭痛" << 12 << 3 << "發熱而頭痛，頭痛";
    QTest::newRow("plus mode counts what occurs") << "+甲 戊" << "甲乙甲" << 12 << 2 << "甲乙甲";
    QTest::newRow("line breaks and tabs read as blanks") << "丙" << "甲\r\n乙\t丙\n丁" << 3 << 1 << " 乙 丙 丁";
    QTest::newRow("first of two keywords decides") << "丁 乙" << "甲乙丙丁" << 1 << 2 << "甲乙丙";
    QTest::newRow("characters beyond the BMP count once") << "𠀀" << "𠀁𠀀𠀂" << 1 << 1 << "𠀁𠀀𠀂";
    QTest::newRow("leading percent is dropped") << "%乙" << "甲乙" << 12 << 1 << "甲乙";
    // A long "%" occurrence shows its start and its end, as long as the keyword each.
    QTest::newRow("long percent occurrence: start and end")
        << "發%熱" << "甲發一二三四五六七八熱乙" << 1 << 1 << "甲發一…八熱乙";
    QTest::newRow("just short enough to show whole") << "發%熱" << "甲發一二三熱乙" << 1 << 1 << "甲發一二三熱乙";
    QTest::newRow("a chapter between: bounded") << "甲%乙" << "甲" + QString(30000, QChar(0x4E00)) + "乙丙" << 3 << 1
                                                << "甲一…一乙丙";
}

void HitsTest::counts()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(int, context);
    QFETCH(int, hits);
    QFETCH(QString, snippet);
    const QStringList keywords = hitKeywords(query);
    // The expected values are those of the brute-force reference...
    QCOMPARE(referenceCount(keywords, text), hits);
    QCOMPARE(referenceSnippet(keywords, text, context), snippet);
    // ...and the matcher agrees with both.
    const HitMatcher matcher(keywords);
    const std::string utf8 = text.toStdString();
    QCOMPARE(matcher.count(utf8), hits);
    const RowReading reading = matcher.read(utf8, context);
    QCOMPARE(reading.hits, hits);
    QCOMPARE(reading.snippet, snippet);
}

void HitsTest::snippetSpans()
{
    const HitMatcher matcher({"發熱", "頭"});
    const RowReading r = matcher.read(QStringLiteral("一二三四發熱五頭六七八九十").toStdString(), 2);
    QCOMPARE(r.snippet, QStringLiteral("三四發熱五頭"));
    const std::vector<SnippetSpan> expected{{2, 2, 0}, {5, 1, 1}};
    QVERIFY(r.spans == expected);

    // A character beyond the BMP takes two code units in the snippet.
    const HitMatcher outside({"乙"});
    const RowReading o = outside.read(QStringLiteral("𠀀乙").toStdString(), 5);
    QCOMPARE(o.snippet, QStringLiteral("𠀀乙"));
    QCOMPARE(o.spans.size(), std::size_t(1));
    QCOMPARE(o.spans[0].start, qsizetype(2));

    // A long occurrence shown by its start and end is coloured in both, not in the "…";
    // an occurrence after it too.
    const HitMatcher longOne({"發%熱", "乙"});
    const RowReading l = longOne.read(QStringLiteral("甲發一二三四五六七八熱乙").toStdString(), 1);
    QCOMPARE(l.snippet, QStringLiteral("甲發一…八熱乙"));
    const std::vector<SnippetSpan> both{{1, 2, 0}, {4, 2, 0}, {6, 1, 1}};
    QVERIFY(l.spans == both);

    // An occurrence cut by the window's end is coloured up to it.
    const HitMatcher cut({"甲", "乙丙丁戊"});
    const RowReading c = cut.read(QStringLiteral("甲乙丙丁戊").toStdString(), 2);
    QCOMPARE(c.snippet, QStringLiteral("甲乙丙"));
    QCOMPARE(c.spans.size(), std::size_t(2));
    QCOMPARE(c.spans[1].start, qsizetype(1));
    QCOMPARE(c.spans[1].length, qsizetype(2));
}

void HitsTest::spansPlacedInOnePass_data()
{
    // Windows full of occurrences: placing them in the snippet must look at each a bounded
    // number of times, not once for every character of the window.
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("context");
    QTest::addColumn<int>("spans");
    QTest::addColumn<int>("step");  // code units from one span's start to the next
    QTest::newRow("every character a hit") << QStringList{"之"} << QString(8001, QChar(0x4E4B)) << 4000 << 4001 << 1;
    QTest::newRow("two keywords, one inside the other")
        << QStringList{"之乎", "乎"} << QStringLiteral("之乎").repeated(3000) << 2000 << 2002 << 1;
    QTest::newRow("hits between line ends") << QStringList{"之"} << QStringLiteral("之\r\n").repeated(3000) << 3000 << 1001 << 2;
}

void HitsTest::spansPlacedInOnePass()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, text);
    QFETCH(int, context);
    QFETCH(int, spans);
    QFETCH(int, step);
    const HitMatcher matcher(keywords);
    const std::size_t before = snippetPlacementSteps();
    const RowReading r = matcher.read(text.toStdString(), context);
    const std::size_t steps = snippetPlacementSteps() - before;
    QCOMPARE(int(r.spans.size()), spans);
    QVERIFY2(steps <= 2 * r.spans.size(), qPrintable(QString::number(steps)));
    // And each span where it belongs: the keywords alternate in order of their starts.
    for (std::size_t k = 0; k < r.spans.size(); ++k) {
        const SnippetSpan& s = r.spans[k];
        QCOMPARE(s.keyword, keywords.size() == 1 ? 0 : int(k % 2 == 0 ? 0 : 1));
        QCOMPARE(s.start, qsizetype(k) * step);
        QCOMPARE(r.snippet.mid(s.start, s.length), keywords[s.keyword]);
    }
}

void HitsTest::randomTextsAgreeWithReference()
{
    // Small alphabets make overlaps, runs and near-misses common.
    const QStringList textChars{"a", "b", "A", "發", "熱", "\n", "𠀀"};
    const QStringList keyParts{"a", "b", "B", "發", "熱", "_", "%", "[ab]", "[!a]", "[發熱]", "𠀀"};
    QRandomGenerator random(17);
    for (int round = 0; round < 1000; ++round) {
        QString text;
        const int length = random.bounded(0, 14);
        for (int i = 0; i < length; ++i)
            text += textChars[random.bounded(textChars.size())];
        QStringList keywords;
        const int count = random.bounded(1, 3);
        for (int k = 0; k < count; ++k) {
            QString key;
            const int parts = random.bounded(1, 4);
            for (int p = 0; p < parts; ++p)
                key += keyParts[random.bounded(keyParts.size())];
            // A keyword of % alone finds nothing by definition; the reference would count
            // every character.
            if (key.count(QLatin1Char('%')) == key.size())
                key = QStringLiteral("a");
            if (!keywords.contains(key))
                keywords << key;
        }
        const HitMatcher matcher(keywords);
        const RowReading reading = matcher.read(text.toStdString(), 2);
        const QString what = keywords.join(QLatin1Char(' ')) + QStringLiteral(" in ") + text;
        QVERIFY2(reading.hits == referenceCount(keywords, text), qPrintable(what));
        // A leading % adds nothing to where a keyword occurs, so the snippet starts at the
        // keyword itself; the reference would start it at the text's first character.
        if (std::none_of(keywords.begin(), keywords.end(), [](const QString& k) { return k.startsWith(QLatin1Char('%')); }))
            QVERIFY2(reading.snippet == referenceSnippet(keywords, text, 2), qPrintable(what));
    }
}

void HitsTest::patternFind_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("begin");  // -1: not found
    QTest::addColumn<int>("end");
    QTest::newRow("underscore") << "a_c" << "xxabcabc" << 0 << 2 << 5;
    QTest::newRow("shortest with percent") << "a%c" << "abcbc" << 0 << 0 << 3;
    QTest::newRow("leftmost beats shorter later") << "a%c" << "axxxxxcac" << 0 << 0 << 7;
    QTest::newRow("from a later byte") << "ab" << "abab" << 1 << 2 << 4;
    QTest::newRow("class of CJK") << "[甲乙]" << "丙乙" << 0 << 3 << 6;
    QTest::newRow("case folded") << "AB" << "xab" << 0 << 1 << 3;
    QTest::newRow("not found") << "a_" << "xa" << 0 << -1 << -1;
    QTest::newRow("only percent") << "%%" << "abc" << 0 << -1 << -1;
}

void HitsTest::patternFind()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, begin);
    QFETCH(int, end);
    const auto span = JetPattern(pattern.toStdString()).find(text.toStdString(), std::size_t(from));
    if (begin < 0) {
        QVERIFY(!span);
        return;
    }
    QVERIFY(span);
    QCOMPARE(int(span->begin), begin);
    QCOMPARE(int(span->end), end);
}

void HitsTest::colours()
{
    QCOMPARE(keywordColour(0), QStringLiteral("red"));
    QSet<QString> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert(keywordColour(i));
    QCOMPARE(seen.size(), 8);
    QCOMPARE(keywordColour(8), keywordColour(1));
    // Legible on white: every colour but the first is dark enough for body text.
    for (int i = 1; i < 8; ++i) {
        const QString c = keywordColour(i);
        const double r = c.mid(1, 2).toInt(nullptr, 16), g = c.mid(3, 2).toInt(nullptr, 16), b = c.mid(5, 2).toInt(nullptr, 16);
        QVERIFY2(0.299 * r + 0.587 * g + 0.114 * b < 140, qPrintable(c));
    }
}

void HitsTest::recordViewColours()
{
    const auto own = KeywordColours::EachOwn;
    QCOMPARE(markKeywords("甲乙", splitKeywords("甲 乙"), own),
             QStringLiteral("<font color=red>甲</font><font color=#0033cc>乙</font>"));
    // Empty and repeated keywords take no colour of their own: the same numbering as the grid's.
    QCOMPARE(markKeywords("乙丙", splitKeywords("甲  乙 甲 丙"), own),
             QStringLiteral("<font color=#0033cc>乙</font><font color=#008000>丙</font>"));
    QVERIFY(colourIndices({"a", "", "b", "a"}) == (std::vector<int>{0, 0, 1, 0}));
    // Every keyword red unless the colours are chosen; the grid's colours follow the choice.
    QCOMPARE(keywordColour(2, KeywordColours::AllRed), QStringLiteral("red"));
    QCOMPARE(keywordColour(2, own), keywordColour(2));
    const auto bytes = markKeywordsInCodePage(orlemis::search::codepage::encode(QStringLiteral("甲乙")).bytes, splitKeywords("甲 乙"), own);
    QVERIFY(bytes);
    QCOMPARE(orlemis::search::codepage::decode(*bytes),
             QStringLiteral("<font color=red>甲</font><font color=#0033cc>乙</font>"));
}

void HitsTest::rowsReachTheirRecords()
{
    QTemporaryDir dir;
    // Two records share subject and path but not text: each row must read its own.
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {
        {"甲", "a\\1.htm", "發熱發熱", "2020-01-01 00:00:00"},
        {"甲", "a\\1.htm", "發熱", "2022-01-01 00:00:00"},
        {"乙", "b\\2.htm", std::nullopt, "2021-01-01 00:00:00"},
    }));
    const SearchOutcome all = runSearch(buildConnString(dir.path()), buildQuery(""));
    QCOMPARE(all.kind, SearchOutcome::Kind::Rows);
    QCOMPARE(all.rows->size(), std::size_t(3));
    QCOMPARE(all.rows->contentUtf8(0).value_or("?"), std::string_view("發熱"));
    QVERIFY(!all.rows->contentUtf8(1));  // NULL content
    QCOMPARE(all.rows->contentUtf8(2).value_or("?"), std::string_view("發熱發熱"));
    const std::vector<int> hits = countRows(*all.rows, HitMatcher({"發熱"}));
    QVERIFY(hits == (std::vector<int>{1, 0, 2}));

    // Filtering and sorting keep each row's record.
    const auto scoped = scopeRows(all.rows, {"A\\"});
    QCOMPARE(scoped->size(), std::size_t(2));
    QCOMPARE(scoped->contentUtf8(1).value_or("?"), std::string_view("發熱發熱"));
    const auto sorted = arrangeRows(all.rows, RowOrder::Hits, {"發熱"}, 1);
    QCOMPARE(sorted->contentUtf8(0).value_or("?"), std::string_view("發熱發熱"));

    // Readings arranged with their rows stay with them; in date order the rows stay as found.
    const HitMatcher matcher({"發熱"});
    std::vector<RowReading> readings = readRows(*all.rows, matcher, 2);
    const auto arranged = arrangeRows(all.rows, RowOrder::Hits, {"發熱"}, 2, &readings);
    const std::vector<RowReading> again = readRows(*arranged, matcher, 2);
    QCOMPARE(readings.size(), again.size());
    for (std::size_t r = 0; r < readings.size(); ++r) {
        QCOMPARE(readings[r].hits, again[r].hits);
        QCOMPARE(readings[r].snippet, again[r].snippet);
    }
    QCOMPARE(readings.front().hits, 2);
    QVERIFY(arrangeRows(all.rows, RowOrder::Date, {"發熱"}, 1, &readings) == all.rows);
}

void HitsTest::books()
{
    ResultRows rows;
    rows.append("傷寒論 卷一", "Shang\\1.htm");
    rows.append("金匱 卷一", "jin/1.htm");
    rows.append("傷寒論 卷二", "shang\\2.htm");
    rows.append("無卷", "top.htm");
    rows.append("金匱 卷二", "Jin\\2.htm");
    rows.append("傷寒論 卷三", "SHANG\\3.htm");
    const std::vector<Book> books = listBooks(rows);
    QCOMPARE(books.size(), std::size_t(3));
    QCOMPARE(books[0].folder, QStringLiteral("Shang"));
    QCOMPARE(books[0].label, QStringLiteral("傷寒論"));
    QCOMPARE(books[0].count, 3);
    QCOMPARE(books[1].folder, QStringLiteral("jin"));
    QCOMPARE(books[1].label, QStringLiteral("金匱"));
    QCOMPARE(books[1].count, 2);
    QCOMPARE(books[2].folder, QString());
    QCOMPARE(books[2].count, 1);
    QCOMPARE(bookLabel(QStringLiteral("本草\u3000綱目")), QStringLiteral("本草"));

    // Limiting to books: whole folders, any letter case, the top folder by "".
    auto shared = std::make_shared<ResultRows>(rows);
    shared->append("長", "Shangx\\1.htm");
    shared->append("深", "shang\\in\\1.htm");
    const auto inShang = rowsInBooks(shared, {"SHANG"});
    QCOMPARE(inShang->size(), std::size_t(3));
    QCOMPARE(rowsInBooks(shared, {""})->size(), std::size_t(1));
    QCOMPARE(rowsInBooks(shared, {"jin", ""})->subject(2), QStringLiteral("金匱 卷二"));
    QCOMPARE(rowsInBooks(shared, {})->size(), shared->size());
}

void HitsTest::scope_data()
{
    QTest::addColumn<QString>("htm");
    QTest::addColumn<QStringList>("prefixes");
    QTest::addColumn<bool>("inside");
    QTest::newRow("no scope is everything") << "x.htm" << QStringList{} << true;
    QTest::newRow("letter case ignored") << "Shang\\a.htm" << QStringList{"shang\\"} << true;
    QTest::newRow("slash given for backslash") << "Shang\\a.htm" << QStringList{"SHANG/"} << true;
    QTest::newRow("stored with slashes") << "shang/a.htm" << QStringList{"shang\\"} << true;
    QTest::newRow("one of several") << "jin\\a.htm" << QStringList{"shang\\", "jin\\"} << true;
    QTest::newRow("outside") << "jin\\a.htm" << QStringList{"shang\\"} << false;
    QTest::newRow("CJK folders") << "傷寒\\a.htm" << QStringList{"傷寒"} << true;
}

void HitsTest::scope()
{
    QFETCH(QString, htm);
    QFETCH(QStringList, prefixes);
    QFETCH(bool, inside);
    QCOMPARE(inScope(htm, prefixes), inside);
    auto rows = std::make_shared<ResultRows>();
    rows->append("t", htm.toStdString());
    QCOMPARE(scopeRows(rows, prefixes)->size(), std::size_t(inside ? 1 : 0));
}

void HitsTest::hitOrderKeepsDateOrderOnTies()
{
    QVERIFY(hitOrder({3, 0, 5, 3}) == (std::vector<std::size_t>{2, 0, 3, 1}));
    QVERIFY(hitOrder({}).empty());
}

// Order by relevance: a short record about the keyword above a long one that mentions it
// once, a rare keyword above a common one, more hits above fewer; the score of one record
// worked out by hand from the formula.
void HitsTest::relevanceOrder()
{
    QTemporaryDir dir;
    const QString filler = QString("之").repeated(400);
    std::vector<orlemis::testing::StoreRow> rows = {
        {"long", "a.htm", filler + "桂枝" + filler, "2024-01-01 00:00:00"},
        {"short", "b.htm", "桂枝湯方", "2020-01-01 00:00:00"},
        {"rare", "c.htm", "瘈瘲而已", "2021-01-01 00:00:00"},
        {"twice", "d.htm", "桂枝甘草桂枝", "2019-01-01 00:00:00"},
    };
    for (int i = 0; i < 6; ++i)
        rows.push_back({QString("other%1").arg(i), "o.htm", "甘草一兩", "2018-01-01 00:00:00"});
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), rows));
    const SearchOutcome found = runSearch(buildConnString(dir.path()), buildQuery("+桂枝 瘈瘲"));
    QCOMPARE(found.kind, SearchOutcome::Kind::Rows);
    const QStringList keywords = hitKeywords("+桂枝 瘈瘲");
    const std::vector<double> scores = relevanceScores(*found.rows, keywords, nullptr);
    const auto sorted = arrangeRows(found.rows, RowOrder::Relevance, keywords, 1);
    QStringList order;
    for (std::size_t r = 0; r < sorted->size(); ++r)
        order << sorted->subject(r);
    // 瘈瘲 is in one record of ten, 桂枝 in three: the rare one leads; then the short record
    // and the one with two hits; the long record last, though it is the newest.
    QCOMPARE(order, (QStringList{"rare", "twice", "short", "long"}));

    // short: tf 1, 12 bytes; the store's 10 records hold 2,400 + 6 + 12 + 12 + 18 + 6 × 12
    // bytes; 桂枝 in 3 of them.
    const double mean = (2 * 400 * 3 + 6 + 12 + 12 + 18 + 6 * 12) / 10.0;
    const double idf = std::log(1 + (10 - 3 + 0.5) / (3 + 0.5));
    const double expected = idf * 1 * 2.2 / (1 + 1.2 * (0.25 + 0.75 * 12 / mean));
    std::size_t shortRow = 0;
    while (found.rows->subject(shortRow) != "short")
        ++shortRow;
    QVERIFY2(std::abs(scores[shortRow] - expected) < 1e-9, qPrintable(QString::number(scores[shortRow])));
}

void HitsTest::citations_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("cited");
    const QString book = "傷寒論 辨太陽病脈證并治上第五";
    QTest::newRow("in one paragraph") << book << "脈浮" << "《傷寒論》〈辨太陽病脈證并治上第五〉第 2 段第 7–8 字：脈浮";
    QTest::newRow("one character") << book << "序" << "《傷寒論》〈辨太陽病脈證并治上第五〉第 1 段第 1 字：序";
    QTest::newRow("into the next paragraph") << book << "而惡寒。\n太陽病"
                                             << "《傷寒論》〈辨太陽病脈證并治上第五〉第 2 段第 14 字至第 3 段第 3 字：而惡寒。\n太陽病";
    QTest::newRow("blank lines are no paragraphs") << book << "發熱"
                                                   << "《傷寒論》〈辨太陽病脈證并治上第五〉第 3 段第 5–6 字：發熱";
    QTest::newRow("the first of two places") << book << "太陽"
                                             << "《傷寒論》〈辨太陽病脈證并治上第五〉第 2 段第 1–2 字：太陽";
    QTest::newRow("a title of the book alone") << "傷寒論" << "脈浮" << "《傷寒論》第 2 段第 7–8 字：脈浮";
    QTest::newRow("not in the text: no place") << book << "桂枝" << "《傷寒論》〈辨太陽病脈證并治上第五〉桂枝";
    QTest::newRow("lines that do not follow on: no place") << book << "脈浮\n太陽病"
                                                          << "《傷寒論》〈辨太陽病脈證并治上第五〉脈浮\n太陽病";
}

void HitsTest::citations()
{
    QFETCH(QString, subject);
    QFETCH(QString, selected);
    QFETCH(QString, cited);
    const QString content = "序\n太陽之為病，脈浮，頭項強痛而惡寒。\r\n\n　\n太陽病，發熱";
    QCOMPARE(cite(subject, content, selected), cited);
}

void HitsTest::csv()
{
    QCOMPARE(csvField("ab"), QStringLiteral("ab"));
    QCOMPARE(csvField("a,b"), QStringLiteral("\"a,b\""));
    QCOMPARE(csvField("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\""));
    QCOMPARE(csvField("a\nb"), QStringLiteral("\"a\nb\""));
    QCOMPARE(csvField(" a"), QStringLiteral("\" a\""));
    // Texts that a spreadsheet would run as formulas stay text.
    QCOMPARE(csvField("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\""));
    QCOMPARE(csvField("+1"), QStringLiteral("'+1"));
    QCOMPARE(csvField("-a"), QStringLiteral("'-a"));
    QCOMPARE(csvField("@SUM(A1)"), QStringLiteral("'@SUM(A1)"));
    QCOMPARE(csvField("a=b"), QStringLiteral("a=b"));
    ResultRows rows;
    rows.append("甲,一", "a\\x.htm");
    rows.append("乙", "b.htm");
    std::vector<RowReading> readings(2);
    readings[0].hits = 2;
    readings[0].snippet = QStringLiteral("說\"發熱\"");
    const QByteArray csv = resultCsv(rows, readings);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(csv.mid(3)), QStringLiteral("標題,位置,次數,摘錄\r\n"
                                                           "\"甲,一\",a\\x.htm,2,\"說\"\"發熱\"\"\"\r\n"
                                                           "乙,b.htm,0,\r\n"));
}

void HitsTest::csvControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("NUL written as U+FFFD") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "a\uFFFDb";
    QTest::newRow("escape sequence kept, quoted") << "甲\x1b]0;x\x07\x1b[2J" << "\"甲\x1b]0;x\x07\x1b[2J\"";
    QTest::newRow("C1 next line kept, quoted") << "a\u0085b" << "\"a\u0085b\"";
    QTest::newRow("tab inside kept, quoted") << "a\tb" << "\"a\tb\"";
    QTest::newRow("DEL kept, quoted") << "a\x7f" << "\"a\x7f\"";
}

void HitsTest::csvControls()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
    // In the whole list too: no NUL byte anywhere.
    ResultRows rows;
    rows.append(text.toStdString(), "a.htm");
    const QByteArray csv = resultCsv(rows, {});
    QVERIFY(!csv.contains('\0'));
    QVERIFY(csv.contains(field.toUtf8()));
}

QTEST_GUILESS_MAIN(HitsTest)
#include "hits_test.moc"
