// Searches under the switches against a reference evaluation: rows of runSearch(plan)
// equal those of a brute-force reading of the query over every record (all occurrences
// tried, characters compared through the variant table, punctuation stripped first),
// and marking under the switches.

#include <fuzz/reference.h>
#include <support/storefixture.h>

#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/query/queryswitches.h"
#include "search/engine/searchrun.h"
#include "search/index/storeindex.h"
#include "search/query/simplifiedwords.h"
#include "search/query/variants.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <set>
#include <string_view>

using namespace orlemis::search;

namespace {

// One record of the fixture store: its subject, and content that may be NULL.
struct Rec {
    const char* subject;
    const char* content;  // nullptr: NULL
};

// Dates fall with the index, so "newest first" is the order of this list.
const Rec records[] = {
    {"r01", "人參三兩，甘草二兩。"},
    {"r02", "人蔘一兩"},
    {"r03", "人参 白术"},
    {"r04", "白朮散：白朮、茯苓"},
    {"r05", "後世醫家"},
    {"r06", "后世"},
    {"r07", "桂枝，芍藥，生薑"},
    {"r08", "桂枝\n芍藥湯"},
    {"r09", "桂枝芍藥"},
    {"r10", "柴胡湯主之。柴胡湯方"},
    {"r11", "小柴胡湯，加柴胡一兩"},
    {"r12", "柴胡三兩，黃芩二兩"},
    {"r13", "黃芩、柴胡"},
    {"r14", "桂枝麻黃"},
    {"r15", nullptr},
    {"r16", "甘草"},
    {"r17", "!柴胡湯"},
    {"r18", "人蔘，黄芪"},
    {"r19", "桂，心芍藥"},
    {"r20", "黃芩柴胡湯"},
    {"r21", ""},
    {"r22", "發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱"},
    {"r23", "發熱，甲乙丙頭痛。乙熱"},
    {"r24", "柴胡柴胡湯"},
    {"r25", "桂枝∶芍藥○甘草∙人參"},
    {"r26", "乾薑一兩，生薑三兩"},
    {"r27", "干姜 乾姜"},
    {"r28", "乾，薑附子湯，後世"},
    {"r26", "桂枝□芍藥，甘草〇人參"},
};

// Punctuation, blanks, controls, and the symbols the texts set as marks.
bool skipped(char32_t c)
{
    // These symbols are listed by hand because the category test below does not cover them.
    if (std::u32string_view(U"∶∷∙⋅○◎●△▲").find(c) != std::u32string_view::npos)
        return true;
    const QChar::Category k = QChar::category(c);
    // The punctuation categories and the separator categories are each contiguous in
    // QChar::Category, so two range checks cover them. A line break is Other_Control, so it is
    // skipped too.
    return (k >= QChar::Punctuation_Connector && k <= QChar::Punctuation_Other)
           || (k >= QChar::Separator_Space && k <= QChar::Separator_Paragraph) || k == QChar::Other_Control
           || k == QChar::Other_Format;
}

std::u32string strip(const QString& s, bool on)
{
    // The text is read as UTF-32, so a character outside the BMP takes one position.
    std::u32string out;
    for (char32_t c : s.toStdU32String())
        if (!on || !skipped(c))
            out.push_back(c);
    return out;
}

// The set a keyword character stands for.
std::set<char32_t> charSet(char32_t c, bool variants)
{
    // Without variants, a keyword character matches only itself.
    std::set<char32_t> s{c};
    if (variants)
        for (char32_t m : variantMates(c))
            s.insert(m);
    return s;
}

// Keywords in these cases use characters, "_", "%" and simple classes [..] / [!..].
struct RefToken {
    // Set matches one character in the set. Not matches one character outside it. One matches any
    // character. Run matches any stretch, including an empty one.
    enum Kind { Set, Not, One, Run } kind;
    std::set<char32_t> set;
};

std::vector<RefToken> tokens(const QString& keyword, const QuerySwitches& sw)
{
    std::vector<RefToken> out;
    const std::u32string k = keyword.toStdU32String();
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (k[i] == '%') {
            out.push_back({RefToken::Run, {}});
        } else if (k[i] == '_') {
            out.push_back({RefToken::One, {}});
        } else if (k[i] == '[' && k.find(']', i) != std::u32string::npos) {
            const std::size_t close = k.find(']', i);
            RefToken t{RefToken::Set, {}};
            std::size_t j = i + 1;
            // "[!" makes the class negated. The class members are expanded through variants, but
            // they are never dropped as punctuation.
            if (k[j] == '!') {
                t.kind = RefToken::Not;
                ++j;
            }
            for (; j < close; ++j)
                for (char32_t c : charSet(k[j], sw.variants))
                    t.set.insert(c);
            out.push_back(t);
            i = close;
        } else if (!(sw.ignorePunct && skipped(k[i]))) {
            out.push_back({RefToken::Set, charSet(k[i], sw.variants)});
        }
    }
    return out;
}

// Recursively collects every end position of a match starting at pos. Because of a Run, one start
// can give several ends: "a%" on "ab" ends at 1 and at 2.
void ends(const std::vector<RefToken>& t, std::size_t ti, const std::u32string& text, std::size_t pos,
          std::set<std::size_t>& out)
{
    if (ti == t.size()) {
        out.insert(pos);
        return;
    }
    // A Run tries every later position, the text end included.
    if (t[ti].kind == RefToken::Run) {
        for (std::size_t p = pos; p <= text.size(); ++p)
            ends(t, ti + 1, text, p, out);
        return;
    }
    // Every other kind of token needs one more character.
    if (pos == text.size())
        return;
    const bool in = t[ti].set.count(text[pos]) > 0;
    if (t[ti].kind == RefToken::One || (t[ti].kind == RefToken::Set && in) || (t[ti].kind == RefToken::Not && !in))
        ends(t, ti + 1, text, pos + 1, out);
}

using Span = std::pair<std::size_t, std::size_t>;
std::vector<Span> allOccurrences(const QString& keyword, const std::u32string& text, const QuerySwitches& sw)
{
    // With variants, the traditional word a simplified one stands for is a second form.
    QStringList forms{keyword};
    if (sw.variants)
        forms += simplifiedWordForms(keyword);
    std::vector<Span> out;
    for (const QString& form : forms) {
        const std::vector<RefToken> t = tokens(form, sw);
        // Starting at text.size() lets an empty pattern match at the end. The empty keyword gives
        // a span (s,s) at every s, so it occurs in any non-NULL text, even an empty one.
        for (std::size_t s = 0; s <= text.size(); ++s) {
            std::set<std::size_t> e;
            ends(t, 0, text, s, e);
            for (std::size_t x : e)
                out.push_back({s, x});
        }
    }
    return out;
}

bool nearDistance(const QString& k, int& n)
{
    // The keyword needs "NEAR/" followed by at least one digit and nothing but digits, so "NEAR/x"
    // is an ordinary keyword.
    if (!k.startsWith("NEAR/") || k.size() == 5)
        return false;
    for (QChar c : k.mid(5))
        if (!c.isDigit())
            return false;
    n = k.mid(5).toInt();
    return true;
}

bool reference(const char* content, const QString& query, const QuerySwitches& sw)
{
    // A leading "+" asks for any single hit instead of all hits. Only the first "+" or "-" is
    // dropped, and single-space splitting keeps empty keywords.
    QString q = query.trimmed();
    const bool any = q.startsWith('+');
    if (q.startsWith('+') || q.startsWith('-'))
        q = q.mid(1);
    const QStringList kws = q.isEmpty() ? QStringList() : q.split(' ');
    // NULL content holds nothing, not even the empty keyword.
    const bool null = content == nullptr;
    const std::u32string text = null ? std::u32string() : strip(QString::fromUtf8(content), sw.ignorePunct);
    auto occurrencesOf = [&](const QString& k) { return null ? std::vector<Span>() : allOccurrences(k, text, sw); };

    // In advanced mode an operator word is "!" followed by text, or a valid NEAR/n. A lone "!" is
    // an ordinary keyword.
    auto isOp = [&](qsizetype i) {
        int n = 0;
        return sw.advanced && ((kws[i].size() > 1 && kws[i][0] == '!') || nearDistance(kws[i], n));
    };
    std::vector<std::vector<Span>> occ(kws.size());
    std::vector<bool> positive(kws.size(), false);
    for (qsizetype i = 0; i < kws.size(); ++i) {
        int n = 0;
        // A NEAR joins only when it has neighbours on both sides and neither neighbour is itself
        // an operator. Otherwise it stays a positive keyword searched as literal text, as in
        // "NEAR/2 柴胡".
        const bool joins = sw.advanced && nearDistance(kws[i], n) && i > 0 && i + 1 < kws.size() && !isOp(i - 1)
                           && !isOp(i + 1);
        positive[i] = !joins && !(sw.advanced && kws[i].size() > 1 && kws[i][0] == '!');
        if (positive[i])
            occ[i] = occurrencesOf(kws[i]);
    }
    // NOT terms: exclude, or set aside the occurrences of the keywords they contain.
    for (qsizetype i = 0; i < kws.size(); ++i) {
        if (!(sw.advanced && kws[i].size() > 1 && kws[i][0] == '!'))
            continue;
        const QString x = kws[i].mid(1);
        const std::vector<Span> xs = occurrencesOf(x);
        bool guards = false;
        for (qsizetype j = 0; j < kws.size(); ++j) {
            // A NOT term guards a keyword whose text it contains. In 柴胡湯與柴胡 under "柴胡 !柴胡湯", the
            // first 柴胡 lies inside 柴胡湯 and is set aside, while the second one still counts.
            if (!positive[j] || kws[j].isEmpty() || !x.contains(kws[j]))
                continue;
            guards = true;
            std::erase_if(occ[j], [&](const Span& k) {
                return std::any_of(xs.begin(), xs.end(), [&](const Span& s) { return s.first <= k.first && k.second <= s.second; });
            });
        }
        // A NOT term that guards nothing excludes the record wherever its text occurs, in "+" mode
        // as well.
        if (!guards && !xs.empty())
            return false;
    }
    std::vector<bool> inNear(kws.size(), false);
    bool all = true, some = false;
    for (qsizetype i = 0; i < kws.size(); ++i) {
        int n = 0;
        if (positive[i] || !(sw.advanced && nearDistance(kws[i], n)))
            continue;
        // The neighbours of a joining NEAR are judged only through the pair, never on their own.
        inNear[i - 1] = inNear[i + 1] = true;
        bool holds = false;
        // The pair holds if some pair of spans lies within n either way. Overlapping spans give
        // negative gaps and therefore hold. Example: a=(0,2), b=(3,5), n=1 gives 3−2=1≤1 and
        // 0−5≤1.
        for (const Span& a : occ[i - 1])
            for (const Span& b : occ[i + 1])
                holds = holds || (std::int64_t(b.first) - std::int64_t(a.second) <= n
                                  && std::int64_t(a.first) - std::int64_t(b.second) <= n);
        if (holds)
            some = true;
        else
            all = false;
    }
    for (qsizetype i = 0; i < kws.size(); ++i) {
        if (!positive[i] || inNear[i])
            continue;
        if (occ[i].empty())
            all = false;
        else
            some = true;
    }
    // With no keywords, all stays true and some stays false. An empty query therefore keeps every
    // record, NULL content included, while "+" alone keeps none.
    return any ? some : all;
}

}  // namespace

class QuerySwitchesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsEqualReference_data();
    void rowsEqualReference();
    void switchesOffChangeNothing_data();
    void switchesOffChangeNothing();
    void statementShowsWhatRuns();
    void marking_data();
    void marking();
    void chosenSpellings();
    void nearTriesEveryOccurrence_data();
    void nearTriesEveryOccurrence();
    void nearAgainstAllOccurrences_data();
    void nearAgainstAllOccurrences();
    void keywordSetAgreesWithEachKeyword_data();
    void keywordSetAgreesWithEachKeyword();

private:
    // The store directory, written once and kept for every test in the class.
    QTemporaryDir m_dir;
};

void QuerySwitchesTest::initTestCase()
{
    std::vector<orlemis::testing::StoreRow> rows;
    // The day falls by one for each record, so a later record in the list is older.
    int day = 28;
    for (const Rec& r : records) {
        std::optional<QString> content;
        if (r.content)
            content = QString::fromUtf8(r.content);
        rows.push_back({QString::fromUtf8(r.subject), QString::fromUtf8(r.subject) + ".htm", content,
                        QString("2020-01-%1 00:00:00").arg(day--, 2, 10, QChar('0'))});
    }
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path(), rows));
    // An index with tiny blocks, so that pairs and bridges across punctuation fall across
    // block boundaries: the searches below run with it and without it.
    Connection connection;
    QVERIFY(connection.open(buildConnString(m_dir.path()), QString(), QString(), -1));
    // Block size 3.
    publishIndex(connection.catalogue(), ContentIndex::build(*connection.catalogue(), 3));
}

void QuerySwitchesTest::rowsEqualReference_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("switches");  // bit 1 variants, 2 punctuation, 4 advanced
    const char* queries[] = {"人參",
                             "白术",
                             "後世",
                             "桂枝芍藥",
                             "桂枝，芍藥",
                             "桂枝∶芍藥",
                             "芍藥甘草",
                             "甘草人參",
                             "[參芪]",
                             "桂_芍",
                             "黃%柴",
                             "柴胡 NEAR/3 黃芩",
                             "柴胡 NEAR/2 黃芩",
                             "柴胡 NEAR/0 黃芩",
                             "柴胡 !柴胡湯",
                             "桂枝 !麻黃",
                             "+柴胡 NEAR/1 黃芩 甘草",
                             "+甘草 !人參",
                             "-桂枝 NEAR/1 芍藥",
                             "人參 NEAR/2 黃芪",
                             "!柴胡湯",
                             "!",
                             "NEAR/2 柴胡",
                             "柴胡 NEAR/x 黃芩",
                             "甘草  人參",
                             "發%熱 NEAR/3 頭_",
                             "頭_ NEAR/0 發%熱",
                             "+發%熱 NEAR/0 頭痛 甘草",
                             "柴胡 !柴胡%湯",
                             "干姜",
                             "干姜 NEAR/3 后世",
                             "+干姜 !乾薑一兩",
                             "附子 !干姜附子",
                             // NOT terms the index answers: exact lists, candidates,
                             // gaps, negated classes, guarded, several at once
                             "柴胡 !黃芩 !甘草",
                             "+柴胡 !柴胡湯 !黃芩",
                             "!柴胡湯 !人參",
                             "!柴 !芍",
                             "桂枝 !桂_芍",
                             "桂枝 !枝__藥",
                             "!湯[!主]",
                             "柴胡 ![!小]柴",
                             "!_",
                             "!%",
                             "甘草 !甘草 !人參",
                             "人參 !人[參蔘]",
                             "!桂枝芍藥 !干姜",
                             // Several keywords tested together in one pass.
                             "+桂枝 芍藥 柴胡湯 黃芩 甘草",
                             "桂枝 芍藥 甘草",
                             "+柴胡 柴胡湯",
                             "柴胡湯 柴胡",
                             "+胡湯 柴胡",
                             "+桂_芍 [參芪] 甘草",
                             "+黃%柴 人參",
                             "桂枝 芍藥湯",
                             "+枝芍 心芍",
                             "桂心 芍藥",
                             ""};
    // Every query runs under all eight switch combinations, and the row name carries both.
    for (const char* q : queries)
        for (int s = 0; s < 8; ++s)
            QTest::addRow("%s [%d]", q, s) << QString::fromUtf8(q) << s;
}

void QuerySwitchesTest::rowsEqualReference()
{
    QFETCH(QString, query);
    QFETCH(int, switches);
    // The bits map in order onto variants, punctuation skipping and advanced operators.
    const QuerySwitches sw{(switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0};
    QStringList expected;
    for (const Rec& r : records)
        if (reference(r.content, query, sw))
            expected << QString::fromUtf8(r.subject);
    const QueryPlan plan = planQuery(query, sw);
    // The search with the index and the search without it must each match the reference alone.
    for (const bool useIndex : {true, false}) {
        const SearchOutcome outcome = runSearch(buildConnString(m_dir.path()), plan, useIndex);
        QStringList got;
        if (outcome.kind == SearchOutcome::Kind::Rows) {
            for (std::size_t i = 0; i < outcome.rows->size(); ++i)
                got << outcome.rows->subject(i);
        } else {
            // Any outcome other than rows must be NoResult, which counts as an empty list.
            QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::NoResult));
        }
        // "+" lists in store order and the others newest first: both are this list's order.
        QCOMPARE(got, expected);
    }
}

void QuerySwitchesTest::switchesOffChangeNothing_data()
{
    QTest::addColumn<QString>("query");
    for (const char* q : {"人參 !柴胡", "+a  b", "-", "+", "a'b NEAR/2 c", "", "  桂枝，芍藥 "})
        QTest::newRow(q) << QString::fromUtf8(q);
}

void QuerySwitchesTest::switchesOffChangeNothing()
{
    QFETCH(QString, query);
    // With every switch off, the plan must reproduce buildQuery exactly and add no filter and no
    // plan lines.
    const QueryPlan plan = planQuery(query, QuerySwitches());
    const BuiltQuery built = buildQuery(query);
    QCOMPARE(plan.built.sqlText, built.sqlText);
    QVERIFY(plan.built.mode == built.mode);
    QCOMPARE(plan.built.keywordText, built.keywordText);
    QVERIFY(!plan.filtered);
    QVERIFY(plan.planLines.isEmpty());
}

void QuerySwitchesTest::statementShowsWhatRuns()
{
    const QueryPlan v = planQuery("人參 a'b", {true, false, false});
    QVERIFY(!v.filtered);
    // Variant expansion reaches the SQL, and the apostrophe escape still applies to the other
    // keyword.
    QCOMPARE(v.built.sqlText, buildStatement(SearchMode::All, {expandVariants("人參"), "a'&chr(39)&'b"}));
    QVERIFY(v.built.sqlText.contains("like '%人[參"));

    const QueryPlan p = planQuery("桂枝，芍藥", {false, true, false});
    QVERIFY(p.filtered);
    // With punctuation skipped, the comma is dropped and % goes between the characters, so LIKE
    // finds them across any punctuation. A filter then checks the candidates.
    QCOMPARE(p.built.sqlText, buildStatement(SearchMode::All, {"桂%枝%芍%藥"}));
    QCOMPARE(p.planLines.size(), 1);

    const QueryPlan a = planQuery("柴胡 NEAR/3 黃芩 !柴胡湯 !麻黃", {false, false, true});
    // Only the two keywords of the NEAR reach the SQL, as AND conditions; the operator words stay
    // out of the statement.
    QCOMPARE(a.built.sqlText, buildStatement(SearchMode::All, {"柴胡", "黃芩"}));
    QCOMPARE(a.planLines.size(), 3);
}

void QuerySwitchesTest::marking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("switches");
    QTest::addColumn<QString>("marked");
    const QString o = "<font color=red>", c = "</font>";
    // 干姜 read as a word: 乾薑 is marked, 乾姜 (neither 干/乾 nor 姜/薑 fold) is not.
    QTest::newRow("a simplified word as its word") << "乾薑、干姜、乾姜" << "干姜" << 1
                                                   << o + "乾薑" + c + "、" + o + "干姜" + c + "、乾姜";
    QTest::newRow("a word across punctuation") << "乾，薑附子" << "干姜" << 3 << o + "乾" + c + "，" + o + "薑" + c + "附子";
    QTest::newRow("every variant") << "人參、人蔘、人参、人身" << "人參" << 1
                                   << o + "人參" + c + "、" + o + "人蔘" + c + "、" + o + "人参" + c + "、人身";
    QTest::newRow("across punctuation") << "桂枝，芍藥湯" << "桂枝芍藥" << 2 << o + "桂枝" + c + "，" + o + "芍藥" + c + "湯";
    QTest::newRow("across a ratio colon") << "桂枝∶芍藥○" << "桂枝芍藥" << 2 << o + "桂枝" + c + "∶" + o + "芍藥" + c + "○";
    QTest::newRow("across a line break") << "桂枝\r\n芍藥" << "桂枝芍藥" << 2 << o + "桂枝" + c + "\r\n" + o + "芍藥" + c;
    QTest::newRow("across a tag") << "<p>桂枝<br>\n芍藥</p>" << "桂枝芍藥" << 2
                                  << "<p>" + o + "桂枝" + c + "<br>\n" + o + "芍藥" + c + "</p>";
    // A "<" that opens no tag is plain text and can be marked.
    QTest::newRow("a lone < is text") << "a<b" << "a<b" << 2 << o + "a<b" + c;
    QTest::newRow("outside the NOT only") << "柴胡湯與柴胡" << "柴胡 !柴胡湯" << 4 << "柴胡湯與" + o + "柴胡" + c;
    QTest::newRow("NEAR marks both") << "柴胡，黃芩" << "柴胡 NEAR/1 黃芩" << 4
                                     << o + "柴胡" + c + "，" + o + "黃芩" + c;
    // Unlike plain markKeywords, which marks "aa" then leaves "a", overlapping hits here merge
    // into one run.
    QTest::newRow("overlapping hits one run") << "aaa" << "aa" << 1 << o + "aaa" + c;
    // The mark covers the whole surrogate pair, and the trailing one stays outside.
    QTest::newRow("outside the BMP") << "𠀀參𠀀" << "𠀀參" << 1 << o + "𠀀參" + c + "𠀀";
    const QString fever = "發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱";
    // The stretch from 發 to the final 熱 spans 頭痛, so it overlaps and reaches. That whole stretch
    // becomes one mark.
    QTest::newRow("NEAR: the stretch that reaches the partner") << fever << "發%熱 NEAR/3 頭_" << 4 << o + fever + c;
    // The gap of 5 exceeds 3, so each keyword is marked as it would be on its own.
    QTest::newRow("NEAR: no stretch reaches") << "發熱甲乙丙丁戊頭痛" << "發%熱 NEAR/3 頭_" << 4
                                              << o + "發熱" + c + "甲乙丙丁戊" + o + "頭痛" + c;
    // The first 發 is left out: the marked stretch starts at the second 發, the latest start that
    // still reaches 熱 next to 頭痛.
    QTest::newRow("NEAR: the shortest stretch that reaches") << "發發熱甲熱頭痛" << "發%熱 NEAR/0 頭痛" << 4
                                                               << "發" + o + "發熱甲熱頭痛" + c;
    // Switches 6 skip punctuation, and the marks stop at the skipped characters instead of
    // covering them.
    QTest::newRow("NEAR across punctuation") << "發熱，甲乙丙頭痛。乙熱" << "發%熱 NEAR/0 頭痛" << 6
                                             << o + "發熱" + c + "，" + o + "甲乙丙頭痛" + c + "。" + o + "乙熱" + c;
    // Both leading 柴胡 lie inside the stretch 柴胡柴胡湯, so only the last one is marked.
    QTest::newRow("NOT with % sets aside all it spans") << "柴胡柴胡湯與柴胡" << "柴胡 !柴胡%湯" << 4
                                                        << "柴胡柴胡湯與" + o + "柴胡" + c;
}

void QuerySwitchesTest::marking()
{
    QFETCH(QString, text);
    QFETCH(QString, keywords);
    QFETCH(int, switches);
    QFETCH(QString, marked);
    const QuerySwitches sw{(switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0};
    QCOMPARE(markWithSwitches(text, keywords, sw), marked);
}

// The spellings a reader ticks: the keyword runs as exactly those, in the statement, the
// filter and the marking alike; without variants, or for a keyword with pattern
// characters, a choice changes nothing.
void QuerySwitchesTest::chosenSpellings()
{
    // The choice for "黃%" is dropped because it has a pattern character, so only 人參 is kept as
    // chosen.
    const SpellingChoice chosen{{"人參", {"人參", "人蔘"}}, {"黃%", {"黃芩"}}};
    const QuerySwitches variants{true, false, false};
    const QueryPlan p = planQuery("人參 黃%", variants, 0, chosen);
    QCOMPARE(p.built.sqlText, buildStatementOfForms(SearchMode::All, {{"人參", "人蔘"}, {expandVariants("黃%")}}));
    QCOMPARE(p.chosen.keys(), QStringList{"人參"});
    const QString o = "<font color=red>", c = "</font>";
    QCOMPARE(markWithSwitches("人參、人蔘、人参", "人參", variants, KeywordColours::AllRed, chosen),
             o + "人參" + c + "、" + o + "人蔘" + c + "、人参");
    // With punctuation skipped the chosen spellings are spread, and found across a comma.
    const QuerySwitches both{true, true, false};
    const QueryPlan q = planQuery("人參", both, 0, chosen);
    // Skipping punctuation spreads each chosen spelling with %.
    QCOMPARE(q.built.sqlText, buildStatementOfForms(SearchMode::All, {{"人%參", "人%蔘"}}));
    QVERIFY(q.filter().matches(std::string_view("人，蔘")));
    // 参 is a variant that was not chosen, so the filter rejects it.
    QVERIFY(!q.filter().matches(std::string_view("人，参")));
    // Switch off: the choice is not taken.
    QCOMPARE(planQuery("人參", {}, 0, chosen).built.sqlText, buildQuery("人參").sqlText);
    QVERIFY(planQuery("人參", {}, 0, chosen).chosen.isEmpty());
}

void QuerySwitchesTest::nearTriesEveryOccurrence_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("switches");  // as above
    QTest::addColumn<bool>("holds");
    const QString fever = "發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱";
    QTest::newRow("% stretch overlaps") << fever << "發%熱 NEAR/3 頭_" << 4 << true;
    QTest::newRow("% stretch overlaps, other order") << fever << "頭_ NEAR/3 發%熱" << 4 << true;
    QTest::newRow("% stretch overlaps, + mode") << fever << "+發%熱 NEAR/0 頭痛 甘草" << 4 << true;
    QTest::newRow("no stretch reaches") << "發熱甲乙丙丁戊頭痛" << "發%熱 NEAR/3 頭_" << 4 << false;
    // The shortest 甲%乙, (0,2), leaves a gap of 1 before 丙. The longer (0,5) contains 丙 and
    // overlaps it, so the pair holds.
    QTest::newRow("a longer stretch comes 0 apart") << "甲乙丁丙乙" << "甲%乙 NEAR/0 丙" << 4 << true;
    // A leading % lets the stretch start at 0 and cover 乙.
    QTest::newRow("a leading % reaches back to the start") << "乙丙甲" << "%甲 NEAR/0 乙" << 4 << true;
    QTest::newRow("a trailing % reaches on to the end") << "頭痛甲發" << "頭% NEAR/0 發" << 4 << true;
    // 甲_ covers (0,2) and 丙 is at (3,4), so the gap of 1 fails NEAR/0 and passes NEAR/1.
    QTest::newRow("fixed length: 1 between") << "甲乙丁丙" << "甲_ NEAR/0 丙" << 4 << false;
    QTest::newRow("fixed length: 1 between, NEAR/1") << "甲乙丁丙" << "甲_ NEAR/1 丙" << 4 << true;
    QTest::newRow("punctuation skipped") << "發熱，甲乙丙頭痛。乙熱" << "發%熱 NEAR/0 頭痛" << 6 << true;
    QTest::newRow("punctuation skipped, variants") << "發熱，甲乙丙頭痛。乙熱" << "發%熱 NEAR/0 頭痛" << 7 << true;
    QTest::newRow("NOT: every stretch of X sets aside") << "柴胡柴胡湯" << "柴胡 !柴胡%湯" << 4 << false;
    QTest::newRow("NOT: one outside") << "柴胡柴胡湯，柴胡" << "柴胡 !柴胡%湯" << 4 << true;
    // 甲%丙 occurs at (0,2) and (0,4), and the NOT term occurs at (0,3). Only (0,2) lies inside it,
    // so (0,4) keeps the record.
    QTest::newRow("NOT: a longer stretch outside X") << "甲丙乙丙" << "甲%丙 !甲%丙乙" << 4 << true;
}

void QuerySwitchesTest::nearTriesEveryOccurrence()
{
    QFETCH(QString, content);
    QFETCH(QString, query);
    QFETCH(int, switches);
    QFETCH(bool, holds);
    const QuerySwitches sw{(switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0};
    const QByteArray utf8 = content.toUtf8();
    // The plan's filter works on UTF-8 bytes. The reference must give the same answer, which
    // anchors the reference itself.
    QCOMPARE(planQuery(query, sw).filter().matches(std::string_view(utf8.constData(), std::size_t(utf8.size()))),
             holds);
    QCOMPARE(reference(utf8.constData(), query, sw), holds);
}

void QuerySwitchesTest::nearAgainstAllOccurrences_data()
{
    QTest::addColumn<bool>("ignorePunct");
    QTest::newRow("ordinary") << false;
    QTest::newRow("punctuation skipped") << true;
}

// Random short texts and keywords over a few characters: a record holds "A NEAR/n B" (and
// "A NEAR/n B !X") exactly when the brute-force reading over every occurrence says so, and
// the record view marks a pair of occurrences that makes it hold; a pair that does not hold
// marks what its keywords mark on their own.
void QuerySwitchesTest::nearAgainstAllOccurrences()
{
    QFETCH(bool, ignorePunct);
    const QuerySwitches sw{false, ignorePunct, true};
    // Each row has its own fixed seed, so failures can be reproduced.
    std::mt19937 random(ignorePunct ? 2 : 1);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // The text alphabet holds both cases of a letter, and the full-width comma is its one skipped
    // character.
    const QStringList textChars = {"甲", "乙", "丙", "a", "A", "，"};
    const QStringList items = {"甲", "乙", "丙", "a", "A", "_", "%", "%", "[甲乙]", "[!甲]", "，"};
    auto keyword = [&] {
        QString k;
        for (int n = 1 + pick(3); n > 0; --n)
            k += items[pick(int(items.size()))];
        return k;
    };
    auto skippedChar = [&](QChar c) { return ignorePunct && (c == QChar(0xFF0C)); };
    // The keyword as the reference reads it: its ordinary skipped characters dropped.
    auto referencePattern = [&](const QString& k) {
        QString out;
        bool inClass = false;
        for (QChar c : k) {
            inClass = c == QLatin1Char('[') ? true : c == QLatin1Char(']') ? false : inClass;
            if (inClass || !skippedChar(c))
                out += c;
        }
        return out.toStdString();
    };
    for (int round = 0; round < 4000; ++round) {
        QString text;
        for (int n = pick(11); n > 0; --n)
            text += textChars[pick(int(textChars.size()))];
        const QString a = keyword(), b = keyword();
        const int distance = pick(5);
        const bool withNot = pick(4) == 0;
        // Half of the NOT terms extend a by one item, so their text contains a and they act as
        // guards.
        const QString x = withNot ? (pick(2) ? a + items[pick(int(items.size()))] : keyword()) : QString();
        const QString query = a + " NEAR/" + QString::number(distance) + " " + b + (withNot ? " !" + x : QString());

        // The reference: positions in the text without the skipped characters.
        std::vector<char32_t> chars;
        // Maps each reference position back to the text, so marks can be checked against reference
        // spans.
        std::vector<qsizetype> origin;  // UTF-16 offset of each
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!skippedChar(text[i])) {
                chars.push_back(text[i].unicode());  // the reference folds letters itself
                origin.push_back(i);
            }
        }
        std::vector<orlemis::fuzz::Span> as = orlemis::fuzz::allOccurrences(referencePattern(a), chars);
        std::vector<orlemis::fuzz::Span> bs = orlemis::fuzz::allOccurrences(referencePattern(b), chars);
        bool excluded = false;
        if (withNot) {
            const std::vector<orlemis::fuzz::Span> xs = orlemis::fuzz::allOccurrences(referencePattern(x), chars);
            auto setAside = [&](std::vector<orlemis::fuzz::Span>& ks) {
                std::erase_if(ks, [&](const orlemis::fuzz::Span& k) {
                    return std::any_of(xs.begin(), xs.end(), [&](const orlemis::fuzz::Span& s) {
                        return s.begin <= k.begin && k.end <= s.end;
                    });
                });
            };
            const bool guardsA = !a.isEmpty() && x.contains(a), guardsB = !b.isEmpty() && x.contains(b);
            if (guardsA)
                setAside(as);
            if (guardsB)
                setAside(bs);
            // Only a NOT term that guards neither keyword excludes the record, and only when it
            // occurs.
            excluded = !guardsA && !guardsB && !xs.empty();
        }
        const bool holds = !excluded && orlemis::fuzz::anyNear(as, bs, std::size_t(distance));

        const QByteArray utf8 = text.toUtf8();
        const bool got =
            planQuery(query, sw).filter().matches(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (got != holds)
            QFAIL(qPrintable(QString("%1 in %2: filter %3, reference %4").arg(query, text).arg(got).arg(holds)));

        // The marks: which characters of the text lie inside the font tags.
        const QString marked = markWithSwitches(text, query, sw);
        // Reads back which UTF-16 units lie inside the red tags. The text has no "<", so matching
        // the tag strings literally is exact.
        std::vector<bool> red(std::size_t(text.size()), false);
        {
            const QString open = "<font color=red>", close = "</font>";
            qsizetype at = 0;
            bool inside = false;
            for (qsizetype i = 0; i < marked.size();) {
                if (marked.mid(i, open.size()) == open) {
                    inside = true;
                    i += open.size();
                } else if (marked.mid(i, close.size()) == close) {
                    inside = false;
                    i += close.size();
                } else {
                    red[std::size_t(at++)] = inside;
                    ++i;
                }
            }
            // Every character of the text must come back exactly once.
            QCOMPARE(at, text.size());
        }
        auto allRed = [&](const orlemis::fuzz::Span& s) {
            for (std::size_t i = s.begin; i < s.end; ++i)
                if (!red[std::size_t(origin[i])])
                    return false;
            return true;
        };
        // When the query holds, some near pair of occurrences must be wholly red.
        if (holds) {
            bool shown = false;
            for (const orlemis::fuzz::Span& s : as)
                for (const orlemis::fuzz::Span& t : bs)
                    shown = shown
                            || (allRed(s) && allRed(t) && orlemis::fuzz::anyNear({s}, {t}, std::size_t(distance)));
            if (!shown)
                QFAIL(qPrintable(QString("%1 in %2: no near pair marked: %3").arg(query, text, marked)));
        } else if (!excluded) {
            const QString apart = a + " " + b + (withNot ? " !" + x : QString());
            if (marked != markWithSwitches(text, apart, sw))
                QFAIL(qPrintable(QString("%1 in %2: marked %3").arg(query, text, marked)));
        }
    }
}

// KeywordSet gives the answer of each keyword's own test, with all and with any: the
// keywords across skipped punctuation and line breaks, one the start of another,
// overlapping, letters in either case, wildcards and classes among plain characters, and
// more first characters than one byte search takes at once.
void QuerySwitchesTest::keywordSetAgreesWithEachKeyword_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ignorePunct");
    QTest::addColumn<bool>("all");  // the expected answers
    QTest::addColumn<bool>("any");
    // Each row gives the keywords, the text, whether punctuation is skipped, and the expected
    // answers for all and any.
    auto row = [](const char* name, const char* k, const char* t, bool skip, bool all, bool any) {
        QTest::newRow(name) << QString::fromUtf8(k) << QString::fromUtf8(t) << skip << all << any;
    };
    row("across punctuation", "桂枝芍藥 甘草", "桂枝，芍藥、甘草。", true, true, true);
    row("punctuation kept", "桂枝芍藥 甘草", "桂枝，芍藥、甘草。", false, false, true);
    row("across a line break", "枝芍 草人", "桂枝\n芍藥甘\r\n草人參", true, true, true);
    row("one the start of another", "柴胡 柴胡湯", "小柴胡，湯", true, true, true);
    row("the longer one missing", "柴胡 柴胡湯", "小柴胡散", true, false, true);
    row("overlapping", "柴胡湯 胡湯方", "柴胡湯方", false, true, true);
    row("overlapping, one missing", "柴胡湯 胡湯散", "柴胡湯方", false, false, true);
    // Letters match in either case, accented ones included.
    row("letters in either case", "fever ÉTÉ", "FEVER and été", false, true, true);
    row("letters, one missing", "fever ÉTÉ", "FEVER and eta", false, false, true);
    row("wildcards among plain", "桂_芍 [參芪] 甘草", "桂，心芍藥，人參", true, false, true);
    row("wildcards all there", "桂_芍 [參芪] 甘%參", "桂心芍藥，甘草人參", false, true, true);
    row("negated class first", "[!桂]枝 甘草", "桂枝甘草", false, false, true);
    // A leading % does not force a match, and 丸 is absent.
    row("percent keyword only", "%湯 丸", "桂枝湯", false, false, true);
    row("none", "麻黃 杏仁", "桂枝甘草", true, false, false);
    row("empty text", "麻黃 杏仁", "", true, false, false);
    // A keyword made only of punctuation is empty once the punctuation is skipped, and it occurs
    // in any text.
    row("a keyword of punctuation only", "， 麻黃", "桂枝", true, false, true);
    row("many first characters",
        "天地 玄黃 宇宙 洪荒 日月 盈昃 辰宿 列張 寒來 暑往 秋收 冬藏 閏餘 成歲 律呂 調陽 雲騰 致雨",
        "天地玄黃，宇宙洪荒。日月盈昃，辰宿列張。寒來暑往，秋收冬藏。閏餘成歲，律呂調陽。雲騰致雨", true, true,
        true);
    row("many first characters, one missing",
        "天地 玄黃 宇宙 洪荒 日月 盈昃 辰宿 列張 寒來 暑往 秋收 冬藏 閏餘 成歲 律呂 調陽 雲騰 露結",
        "天地玄黃，宇宙洪荒。日月盈昃，辰宿列張。寒來暑往，秋收冬藏。閏餘成歲，律呂調陽。雲騰致雨", true, false,
        true);
}

void QuerySwitchesTest::keywordSetAgreesWithEachKeyword()
{
    QFETCH(QString, keywords);
    QFETCH(QString, text);
    QFETCH(bool, ignorePunct);
    QFETCH(bool, all);
    QFETCH(bool, any);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    std::vector<KeywordMatcher> matchers;
    for (const QString& k : keywords.split(QLatin1Char(' ')))
        matchers.emplace_back(k, MatchOptions{false, ignorePunct});
    const std::string utf8 = text.toStdString();
    bool eachAll = true, eachAny = false;
    for (const KeywordMatcher& m : matchers) {
        // The keywords are first tested one by one, and those answers are checked against the row
        // before the set is tested.
        const bool occurs = m.occursInUtf8(utf8, ignorePunct);
        eachAll = eachAll && occurs;
        eachAny = eachAny || occurs;
    }
    QCOMPARE(eachAll, all);
    QCOMPARE(eachAny, any);
    // The set answers in one pass: true asks whether all keywords occur, false asks whether any
    // does.
    const KeywordSet set(matchers, ignorePunct);
    QCOMPARE(set.occursIn(utf8, true), all);
    QCOMPARE(set.occursIn(utf8, false), any);
}

QTEST_GUILESS_MAIN(QuerySwitchesTest)
#include "queryswitches_test.moc"
