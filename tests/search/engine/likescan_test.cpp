// The fast paths of `like` on content (byte search, run filter, answers for the whole
// catalogue from one threaded scan) against a plain reference matcher written here.
#include <support/storefixture.h>

#include "search/store/catalogue.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/base/bytesearch.h"
#include "search/base/bytesearch_vector.h"
#include "search/engine/cataloguescan.h"
#include "search/query/likefold.h"
#include "search/query/likepattern.h"
#include "search/base/utf8.h"
#include "search/query/querybuilder.h"
#include "search/index/storeload.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

namespace {

// The reference: code points (an invalid byte is one unit of its own), then plain
// recursive backtracking. Latin letters up to U+024F compare by their case folding.
std::u32string units(std::string_view s)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < s.size();)
        out.push_back(nextCodePoint(s, pos));
    return out;
}

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0xC0 || c > 0x24F)
        return c;
    return QChar(char16_t(c)).toCaseFolded().unicode();
}

bool refMatch(const std::u32string& p, std::size_t i, const std::u32string& t, std::size_t j)
{
    if (i == p.size())
        return j == t.size();
    const char32_t c = p[i];
    if (c == '%')
        return refMatch(p, i + 1, t, j) || (j < t.size() && refMatch(p, i, t, j + 1));
    if (c == '_')
        return j < t.size() && refMatch(p, i + 1, t, j + 1);
    if (c == '[') {
        const std::size_t close = p.find(U']', i + 1);
        if (close != std::u32string::npos) {
            std::size_t k = i + 1;
            const bool negated = k < close && p[k] == '!';
            if (negated)
                ++k;
            if (k == close && !negated)
                return refMatch(p, close + 1, t, j);
            if (j >= t.size())
                return false;
            const char32_t x = fold(t[j]);
            bool in = false;
            for (; k < close; ++k) {
                if (k + 2 < close && p[k + 1] == '-') {
                    char32_t lo = p[k], hi = p[k + 2];
                    if (isCaseInsensitiveLetter(lo) && isCaseInsensitiveLetter(hi)) {
                        lo = fold(lo);
                        hi = fold(hi);
                    }
                    in = in || (x >= lo && x <= hi);
                    k += 2;
                } else {
                    in = in || x == fold(p[k]);
                }
            }
            return in != negated && refMatch(p, close + 1, t, j + 1);
        }
    }
    return j < t.size() && fold(t[j]) == fold(c) && refMatch(p, i + 1, t, j + 1);
}

bool reference(const QString& pattern, std::optional<std::string_view> text)
{
    if (!text)
        return false;
    return refMatch(units(pattern.toStdString()), 0, units(*text), 0);
}

const std::vector<std::optional<QString>>& smallContents()
{
    static const std::vector<std::optional<QString>> c{
        QStringLiteral("病人發熱頭痛，脈浮，惡寒。Fever 100% [A]"),
        QStringLiteral("太陽病，頭痛發熱，汗出惡風，桂枝湯主之。"),
        std::nullopt,
        QString(),
        QStringLiteral("it's 'quoted' fEVER and ÉTÉ été"),
        QStringLiteral("long ſ s and S"),
        QStringLiteral("發"),
        QStringLiteral("熱發熱發熱"),
        QStringLiteral("麻黃湯方：麻黃三兩，桂枝二兩，甘草一兩，杏仁七十個。"),
        std::nullopt,
        QStringLiteral("𠀋 astral and Ω"),
    };
    return c;
}

}  // namespace

class LikeScanTest : public QObject {
    Q_OBJECT
private slots:
    void findBytes_data();
    void findBytes();
    void patterns_data();
    void patterns();
    void findAnyBytes_data();
    void findAnyBytes();
    void patternsInOnePass_data();
    void patternsInOnePass();
    void largeCatalogueThreaded();
    void largeStoreStatements();
};

void LikeScanTest::findBytes_data()
{
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<bool>("fold");
    QTest::addColumn<qsizetype>("expected");
    const QByteArray pad(100, '.');
    QTest::newRow("at the very end (tail)") << pad + "xyz" << QByteArray("xyz") << false << qsizetype(100);
    QTest::newRow("at 31, across a block") << QByteArray(31, '.') + "abcdef" + pad << QByteArray("abcdef") << false
                                           << qsizetype(31);
    QTest::newRow("first of several") << pad + "ab" + pad + "ab" << QByteArray("ab") << false << qsizetype(100);
    QTest::newRow("longer than haystack") << QByteArray("abc") << QByteArray("abcd") << false << qsizetype(-1);
    QTest::newRow("absent") << pad + pad << QByteArray("..x") << false << qsizetype(-1);
    QTest::newRow("folded letters") << pad + "FeVeR" << QByteArray("fever") << true << qsizetype(100);
    QTest::newRow("unfolded keeps case") << pad + "FeVeR" << QByteArray("fever") << false << qsizetype(-1);
    QTest::newRow("fold leaves @ and `") << pad + "@" << QByteArray("`") << true << qsizetype(-1);
    QTest::newRow("one folded letter") << pad + "A" << QByteArray("a") << true << qsizetype(100);
    const QByteArray cjk = QStringLiteral("頭痛").toUtf8();
    QTest::newRow("cjk after 64 bytes") << QByteArray(64, 'x') + cjk + pad << cjk << false << qsizetype(64);
    QTest::newRow("empty needle") << pad << QByteArray() << false << qsizetype(0);
}

void LikeScanTest::findBytes()
{
    QFETCH(QByteArray, haystack);
    QFETCH(QByteArray, needle);
    QFETCH(bool, fold);
    QFETCH(qsizetype, expected);
    const std::size_t got = orlemis::search::findBytes(std::string_view(haystack.constData(), haystack.size()),
                                                       std::string_view(needle.constData(), needle.size()), fold);
    QCOMPARE(got == std::string_view::npos ? qsizetype(-1) : qsizetype(got), expected);
#ifdef ORLEMIS_X86
    // The SSE2 loop too, which findBytes leaves aside on a processor with AVX2.
    if (!needle.isEmpty() && needle.size() <= haystack.size()) {
        const std::size_t sse2 = orlemis::search::findVector<orlemis::search::Sse2Ops>(
            haystack.constData(), std::size_t(haystack.size()), needle.constData(), std::size_t(needle.size()), fold);
        QCOMPARE(sse2 == std::string_view::npos ? qsizetype(-1) : qsizetype(sse2), expected);
    }
#endif
}

void LikeScanTest::patterns_data()
{
    QTest::addColumn<QString>("keyword");  // as typed; the pattern is %keyword%
    const char* rows[][2] = {
        {"cjk", "發熱"},
        {"cjk one char", "發"},
        {"cjk absent", "傷寒論"},
        {"latin upper", "FEVER"},
        {"latin lower", "fever"},
        {"latin-1 letters", "été"},
        {"latin-1 upper", "ÉTÉ"},
        {"letter s and long s", "s"},
        {"ascii run and apostrophe", "quoted'"},
        {"percent inside", "麻黃%甘草"},
        {"underscore", "發_頭"},
        {"underscore leading", "_熱"},
        {"underscore astral", "𠀋_astral"},
        {"class", "[桂麻]枝"},
        {"negated class", "[!發]熱"},
        {"range letters", "[a-f]ever"},
        {"class then run", "[A]"},
        {"apostrophe", "it's"},
        {"apostrophes quoted", "'quoted'"},
        {"percent sign", "100"},
        {"empty keyword", ""},
        {"longer than any record", "麻黃湯方：麻黃三兩，桂枝二兩，甘草一兩，杏仁七十個。再加一句"},
        {"repeated prefix", "熱發熱發"},
        {"greek case kept", "ω"},
        {"class alone", "[桂麻]"},
        {"class alone absent", "[鹿龜]"},
        {"class alone with range", "[0-3]"},
        {"class alone of letters", "[a-b]"},
        {"class alone astral", "[𠀋乙]"},
        {"class alone too large", "[一-龥]"},
    };
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[1]);
}

void LikeScanTest::patterns()
{
    QFETCH(QString, keyword);
    const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
    const auto& contents = smallContents();

    Catalogue catalogue;
    std::vector<QByteArray> utf8;
    for (const auto& c : contents)
        utf8.push_back(c ? c->toUtf8() : QByteArray());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        Catalogue::Value v;
        if (contents[i])
            v = std::string_view(utf8[i].constData(), std::size_t(utf8[i].size()));
        catalogue.append(std::string_view("s"), std::string_view("h"), v, std::string_view("2000-01-01 00:00:00"));
    }

    const std::string p = pattern.toStdString();
    const LikeScanner scanner(p);
    std::vector<std::uint8_t> hits(catalogue.size(), 7);
    markRecords(scanner, catalogue, 0, catalogue.size(), hits.data(), 2);
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        const bool want = reference(pattern, catalogue.content(r));
        if (catalogue.content(r)) {
            QVERIFY2(JetPattern(p).matches(*catalogue.content(r)) == want, qPrintable(QString::number(r)));
            QVERIFY2(scanner.matches(*catalogue.content(r)) == want, qPrintable(QString::number(r)));
        }
        QVERIFY2(bool(hits[r]) == want, qPrintable(QString::number(r)));
    }

    // Through the engine, with the keyword in AND and OR statements beside a second one.
    QTemporaryDir dir;
    std::vector<StoreRow> rows;
    for (std::size_t i = 0; i < contents.size(); ++i)
        rows.push_back({QString::number(i), QStringLiteral("d\\%1.htm").arg(i), contents[i],
                        QStringLiteral("2000-01-%1 00:00:00").arg(i + 10)});
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), rows));
    clearCatalogueCache();
    const QString other = QStringLiteral("熱");
    const QString otherPattern = QStringLiteral("%熱%");
    for (const bool any : {false, true}) {
        const BuiltQuery q = buildQuery((any ? QStringLiteral("+") : QString()) + keyword + QLatin1Char(' ') + other);
        Connection conn;
        QVERIFY(conn.open(buildConnString(dir.path())));
        const auto result = conn.execute(q.sqlText);
        QVERIFY2(result, qPrintable(result ? QString() : result.error()));
        std::set<QString> got, want;
        for (std::size_t i = 0; i < result.value()->size(); ++i)
            got.insert(result.value()->subject(i));
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const QByteArray u = utf8[i];
            const std::optional<std::string_view> text =
                contents[i] ? std::optional<std::string_view>(std::string_view(u.constData(), u.size())) : std::nullopt;
            const bool a = reference(pattern, text);
            const bool b = reference(otherPattern, text);
            if (any ? (a || b) : (a && b))
                want.insert(QString::number(i));
        }
        QCOMPARE(got, want);
    }
}

void LikeScanTest::findAnyBytes_data()
{
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<QByteArrayList>("needles");  // a leading "~": folded
    QTest::addColumn<uint>("active");
    QTest::addColumn<qsizetype>("expected");
    QTest::addColumn<uint>("which");
    const QByteArray pad(100, '.');
    const QByteArray cjk = QStringLiteral("桂枝湯").toUtf8();
    QTest::newRow("first of two") << pad + "cd" + pad + "ab" << QByteArrayList{"ab", "cd"} << 3u << qsizetype(100) << 2u;
    QTest::newRow("a needle the start of another") << pad + "abc" << QByteArrayList{"ab", "b", "abc"} << 7u
                                                   << qsizetype(100) << 5u;
    QTest::newRow("inactive needles are not looked for") << pad + "abc" << QByteArrayList{"ab", "b", "abc"} << 2u
                                                         << qsizetype(101) << 2u;
    QTest::newRow("prefix and whole, cjk across a block") << QByteArray(30, 'x') + cjk + pad
                                                          << QByteArrayList{cjk.left(6), cjk} << 3u << qsizetype(30)
                                                          << 3u;
    QTest::newRow("overlapping needles") << pad + "xabcd" << QByteArrayList{"bcd", "abc"} << 3u << qsizetype(101)
                                         << 2u;
    QTest::newRow("folded and exact") << pad + "FEVER fever" << QByteArrayList{"~fever", "ver"} << 3u
                                      << qsizetype(100) << 1u;
    QTest::newRow("in the tail only") << pad + "yz" << QByteArrayList{"x", "yz", "longer than the tail"} << 7u
                                      << qsizetype(100) << 2u;
    QTest::newRow("none") << pad + pad << QByteArrayList{"ab", "c"} << 3u << qsizetype(-1) << 0u;
    QTest::newRow("nothing active") << pad + "ab" << QByteArrayList{"ab"} << 0u << qsizetype(-1) << 0u;
    QByteArrayList sixteen;
    for (char c = 'a'; c < 'a' + 16; ++c)
        sixteen << QByteArray(2, c);
    QTest::newRow("sixteen needles, the last") << pad + "pp" << sixteen << 0xFFFFu << qsizetype(100) << 0x8000u;
}

void LikeScanTest::findAnyBytes()
{
    QFETCH(QByteArray, haystack);
    QFETCH(QByteArrayList, needles);
    QFETCH(uint, active);
    QFETCH(qsizetype, expected);
    QFETCH(uint, which);
    std::vector<QByteArray> bytes;
    std::vector<NeedleBytes> list;
    for (const QByteArray& n : needles)
        bytes.push_back(n.startsWith('~') ? n.mid(1) : n);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        list.push_back({bytes[i].constData(), std::size_t(bytes[i].size()), needles[qsizetype(i)].startsWith('~')});
    std::uint32_t got = 0;
    const std::size_t at = orlemis::search::findAnyBytes(std::string_view(haystack.constData(), haystack.size()),
                                                         list.data(), list.size(), active, got);
    QCOMPARE(at == std::string_view::npos ? qsizetype(-1) : qsizetype(at), expected);
    QCOMPARE(uint(got), which);
#ifdef ORLEMIS_X86
    const std::size_t sse2 = findAnyVector<Sse2Ops>(haystack.constData(), std::size_t(haystack.size()), list.data(),
                                                    list.size(), active, got);
    QCOMPARE(sse2 == std::string_view::npos ? qsizetype(-1) : qsizetype(sse2), expected);
    QCOMPARE(uint(got), which);
#endif
}

// Several patterns in one pass, all, any and each, against the reference: keywords that
// overlap, one the start of another, letters in either case, wildcards and classes among
// plain keywords, and more patterns than one set of needles holds.
void LikeScanTest::patternsInOnePass_data()
{
    QTest::addColumn<QStringList>("keywords");  // each pattern is %keyword%
    auto row = [](const char* name, const char* keywords) {
        QTest::newRow(name) << QString::fromUtf8(keywords).split(QLatin1Char(' '));
    };
    row("one the start of another", "發熱 發 熱發");
    row("overlapping", "發熱 熱發 熱發熱");
    row("letters in either case", "FEVER fever été ÉTÉ s");
    row("wildcards and classes among plain", "發_頭 [桂麻]枝 桂枝 [!發]熱 麻黃%甘草 [鹿龜]");
    row("one of, plain and run", "[桂麻] 湯 'quoted'");
    row("absent beside present", "傷寒論 熱");
    row("empty keyword", " 發");
    row("more than one set of needles",
        "麻 黃 湯 方 桂 枝 二 兩 甘 草 一 杏 仁 七 十 個 發 熱 頭 痛 脈 浮 惡 寒 [鹿龜] fever 發_頭");
    // Past 64 needles, those of three bytes or more are looked up in a table.
    row("a table of many needles",
        "麻黃 桂枝湯 發熱 熱發 頭痛 FEVER ÉTÉ 'quoted' s [桂麻] 發_頭 %s 100 天 地 玄 黃 宇 宙 洪 荒 日 月 盈 昃 辰 宿 列 張 寒 來 暑 往 秋 收 冬 藏 閏 餘 成 歲 律 呂 調 陽 雲 騰 致 雨 露 結 為 霜 金 生 麗 水 玉 出 崑 岡 劍 號 巨 闕 珠 稱 夜 光 果 珍 李 柰 菜 重 芥 薑 海 鹹 河 淡 鱗 潛 羽 翔");
}

void LikeScanTest::patternsInOnePass()
{
    QFETCH(QStringList, keywords);
    const auto& contents = smallContents();
    // The small contents, and again after a long record so that a needle search runs
    // across records in a vector loop.
    std::vector<std::optional<std::string>> texts;
    for (const auto& c : contents)
        texts.push_back(c ? std::optional<std::string>(c->toStdString()) : std::nullopt);
    texts.push_back(std::string(300, '.'));
    for (const auto& c : contents)
        texts.push_back(c ? std::optional<std::string>(c->toStdString() + std::string(40, '-')) : std::nullopt);
    Catalogue catalogue;
    for (const auto& t : texts) {
        Catalogue::Value v;
        if (t)
            v = std::string_view(*t);
        catalogue.append(std::string_view("s"), std::string_view("h"), v, std::string_view("2000-01-01 00:00:00"));
    }
    std::vector<QString> patterns;
    std::vector<std::unique_ptr<LikeScanner>> scanners;
    std::vector<const LikeScanner*> list;
    for (const QString& k : keywords) {
        patterns.push_back(QLatin1Char('%') + k + QLatin1Char('%'));
        scanners.push_back(std::make_unique<LikeScanner>(patterns.back().toStdString()));
        list.push_back(scanners.back().get());
    }
    const std::size_t n = catalogue.size();
    std::vector<std::vector<std::uint8_t>> each(list.size(), std::vector<std::uint8_t>(n, 7));
    std::vector<std::uint8_t*> eachPtrs;
    for (auto& e : each)
        eachPtrs.push_back(e.data());
    markRecordsTogether(list, eachPtrs, catalogue, 0, n, 2);
    std::vector<std::uint8_t> all(n, 7), any(n, 7);
    markRecordsMatching(list, true, catalogue, 0, n, all.data(), 2);
    markRecordsMatching(list, false, catalogue, 0, n, any.data(), 1);
    for (std::size_t r = 0; r < n; ++r) {
        bool wantAll = catalogue.content(r).has_value();
        bool wantAny = false;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const bool want = reference(patterns[i], catalogue.content(r));
            QVERIFY2(bool(each[i][r]) == want, qPrintable(patterns[i] + QStringLiteral(" record %1").arg(r)));
            wantAll = wantAll && want;
            wantAny = wantAny || want;
        }
        QVERIFY2(bool(all[r]) == wantAll, qPrintable(QStringLiteral("all, record %1").arg(r)));
        QVERIFY2(bool(any[r]) == wantAny, qPrintable(QStringLiteral("any, record %1").arg(r)));
    }
}

namespace {

// A catalogue of a few thousand records, about 12 MB, large enough to be split across
// threads, with NULL and empty contents, and keywords near record starts and ends and cut
// in two across neighbouring records.
struct Large {
    Catalogue catalogue;
    std::vector<std::optional<std::string>> contents;
};

Large makeLarge()
{
    Large l;
    std::mt19937 rng(12345);
    const std::string filler = QStringLiteral("天地玄黃宇宙洪荒日月盈昃辰宿列張").toStdString();
    const std::string key = QStringLiteral("杜鵑").toStdString();
    const std::string half1 = key.substr(0, 3), half2 = key.substr(3);
    for (int i = 0; i < 3000; ++i) {
        const int kind = int(rng() % 10);
        if (kind == 0) {
            l.contents.push_back(std::nullopt);
            continue;
        }
        if (kind == 1) {
            l.contents.push_back(std::string());
            continue;
        }
        std::string text;
        const std::size_t len = 3000 + rng() % 5000;
        while (text.size() < len)
            text += filler;
        switch (kind) {
        case 2: text = key + text; break;
        case 3: text += key; break;
        case 4: text.insert(text.size() / 2 / 3 * 3, key); break;
        case 5: text += half1; break;  // the next record may start with half2
        case 6: text = half2 + text; break;
        case 7: text.insert(48, "Fever"); break;
        case 8: text.insert(0, "FEVER").append(key); break;
        default: break;
        }
        l.contents.push_back(std::move(text));
    }
    for (const auto& c : l.contents) {
        Catalogue::Value v;
        if (c)
            v = std::string_view(*c);
        l.catalogue.append(std::string_view("s"), std::string_view("h"), v, std::string_view("2000-01-01 00:00:00"));
    }
    return l;
}

}  // namespace

void LikeScanTest::largeCatalogueThreaded()
{
    const Large l = makeLarge();
    QVERIFY(l.catalogue.contentBuffer().size() > 10u << 20);
    const std::vector<QString> patterns{QStringLiteral("%杜鵑%"), QStringLiteral("%fever%"), QStringLiteral("%杜_%"),
                                        QStringLiteral("%[杜]鵑%"), QStringLiteral("%鵑天%")};
    std::vector<std::unique_ptr<LikeScanner>> scanners;
    std::vector<std::vector<std::uint8_t>> hits;
    for (const QString& p : patterns) {
        scanners.push_back(std::make_unique<LikeScanner>(p.toStdString()));
        hits.emplace_back(l.catalogue.size(), 7);
    }
    // One at a time on two threads from a record in the middle, and all together.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        markRecords(*scanners[i], l.catalogue, 0, l.catalogue.size(), hits[i].data(), 2);
    std::vector<const LikeScanner*> all;
    std::vector<std::vector<std::uint8_t>> together(patterns.size(), std::vector<std::uint8_t>(l.catalogue.size(), 7));
    std::vector<std::uint8_t*> togetherPtrs;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        all.push_back(scanners[i].get());
        togetherPtrs.push_back(together[i].data());
    }
    const std::size_t from = 1234;
    markRecordsTogether(all, togetherPtrs, l.catalogue, from, l.catalogue.size(), 2);

    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const std::u32string p = units(patterns[i].toStdString());
        for (std::size_t r = 0; r < l.catalogue.size(); ++r) {
            const auto text = l.catalogue.content(r);
            const bool want = text && refMatch(p, 0, units(*text), 0);
            QVERIFY2(bool(hits[i][r]) == want, qPrintable(patterns[i] + QStringLiteral(" record %1").arg(r)));
            if (r >= from)
                QVERIFY2(bool(together[i][r]) == want, qPrintable(patterns[i] + QStringLiteral(" together %1").arg(r)));
            else
                QCOMPARE(together[i][r], std::uint8_t(7));  // outside the range: untouched
        }
    }
}

void LikeScanTest::largeStoreStatements()
{
    const Large l = makeLarge();
    QTemporaryDir dir;
    std::vector<StoreRow> rows;
    for (std::size_t i = 0; i < l.contents.size(); ++i) {
        std::optional<QString> c;
        if (l.contents[i])
            c = QString::fromStdString(*l.contents[i]);
        rows.push_back({QString::number(i), QStringLiteral("d\\%1.htm").arg(i), c,
                        QStringLiteral("2000-01-01 00:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))});
    }
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), rows));
    clearCatalogueCache();
    auto has = [&](std::size_t i, const char* k) {
        return l.contents[i] && l.contents[i]->find(QString::fromUtf8(k).toStdString()) != std::string::npos;
    };
    auto hasFever = [&](std::size_t i) {
        return l.contents[i] && QString::fromStdString(*l.contents[i]).contains(QStringLiteral("fever"), Qt::CaseInsensitive);
    };
    struct Case {
        QString query;
        std::function<bool(std::size_t)> want;
    };
    const std::vector<Case> cases{
        {QStringLiteral("杜鵑 天地"), [&](std::size_t i) { return has(i, "杜鵑") && has(i, "天地"); }},
        {QStringLiteral("+杜鵑 FEVER"), [&](std::size_t i) { return has(i, "杜鵑") || hasFever(i); }},
        {QStringLiteral("+鵑天 龍"), [&](std::size_t i) { return has(i, "鵑天"); }},
        {QStringLiteral("FEVER 杜鵑"), [&](std::size_t i) { return hasFever(i) && has(i, "杜鵑"); }},
    };
    for (const Case& c : cases) {
        Connection conn;
        QVERIFY(conn.open(buildConnString(dir.path())));
        const auto result = conn.execute(buildQuery(c.query).sqlText);
        QVERIFY(result);
        std::set<QString> got, want;
        for (std::size_t i = 0; i < result.value()->size(); ++i)
            got.insert(result.value()->subject(i));
        for (std::size_t i = 0; i < l.contents.size(); ++i)
            if (c.want(i))
                want.insert(QString::number(i));
        QVERIFY2(!want.empty(), qPrintable(c.query));
        QCOMPARE(got, want);
    }
}

QTEST_GUILESS_MAIN(LikeScanTest)
#include "likescan_test.moc"
