// The variant table (must and never fold), the Jet form of a keyword with its variants,
// and the position matcher against the statement's matcher.

#include <fuzz/reference.h>
#include "search/query/likepattern.h"
#include "search/query/keywordmatch.h"
#include "search/query/simplifiedwords.h"
#include "search/engine/spellings.h"
#include "search/query/variants.h"

#include <QFile>
#include <QTest>

#include <algorithm>

using namespace orlemis::search;

namespace {

// True when b appears in the mate list that variantMates gives for a. Only that one direction is
// checked, so callers test both orders when they need the relation to be symmetric. Each side is a
// single UTF-16 unit, so only characters in the Basic Multilingual Plane can be passed here.
bool mates(QChar a, QChar b)
{
    const auto m = variantMates(a.unicode());
    return std::find(m.begin(), m.end(), char32_t(b.unicode())) != m.end();
}

// Wraps the expanded keyword in % on both sides, so the Jet pattern finds it anywhere in the text,
// as the statement's contains search does. The text is passed whole, with no preparation.
bool jetFinds(const QString& keyword, const QString& text)
{
    return JetPattern(("%" + expandVariants(keyword) + "%").toStdString()).matches(text.toStdString());
}

}  // namespace

// Each slot ending in _data fills the rows for the slot of the same name, and QtTest runs that
// slot once for each row.
class VariantsTest : public QObject {
    Q_OBJECT
private slots:
    void labelled_data();
    void labelled();
    void blockedGroups_data();
    void blockedGroups();
    void tableIsOneStep();
    void expansion_data();
    void expansion();
    void expansionKeepsPlainKeywords_data();
    void expansionKeepsPlainKeywords();
    void matcherAgreesWithStatement_data();
    void matcherAgreesWithStatement();
    void classEdgesAgree_data();
    void classEdgesAgree();
    void punctuationBlindOccurrences_data();
    void punctuationBlindOccurrences();
    void asciiSkippedAsItsCategoriesSay();
    void skippedCharacters_data();
    void skippedCharacters();
    void phrases_data();
    void phrases();
    void ticks_data();
    void ticks();
};

// The cases of src/search/query/variants/labelled.txt: "fold A B" and "apart A B" are checked
// here, in the table and in the pattern a keyword becomes, and "keep S T" in the search as
// it runs (S must not find T); the "word" cases (simplified word, traditional word) are
// measured by tools/variantreport, some being offered rather than searched.
void VariantsTest::labelled_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("kind");
    QFile file(QStringLiteral(ORLEMIS_VARIANT_LABELS));
    // If the label file cannot be opened, the data function stops with the file's name as the
    // message, and no rows run.
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    int lineNo = 0;
    int pairs = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine());
        // Text after the first '#' is the line's comment. With no '#', indexOf returns -1 and
        // left(-1) keeps the whole line, so the check below fails for that line.
        const qsizetype hash = line.indexOf('#');
        // Collapses the blanks, so "fold  參 蔘  # why" gives the words {fold, 參, 蔘}.
        const QStringList words = line.left(hash).simplified().split(' ', Qt::SkipEmptyParts);
        // Blank lines and comment-only lines are skipped before any rule, so they need no comment
        // of their own.
        if (words.isEmpty())
            continue;
        const QString where = QStringLiteral("labelled.txt:%1").arg(lineNo);
        QVERIFY2(hash >= 0 && !line.mid(hash + 1).trimmed().isEmpty(), qPrintable(where + ": no comment"));
        QVERIFY2(words.size() == 3, qPrintable(where));
        const QString a = words[1], b = words[2];
        // "word" and "keep" take whole words of equal UTF-16 length that differ. Only "keep"
        // becomes a row; "word" lines are checked here for shape and nothing more.
        if (words[0] == "word" || words[0] == "keep") {
            QVERIFY2(a.size() == b.size() && a != b, qPrintable(where));
            if (words[0] == "keep")
                QTest::addRow("keep %s %s", qPrintable(a), qPrintable(b)) << a << b << words[0];
            continue;
        }
        // Any kind other than the four known ones stops the data function at that line.
        QVERIFY2(words[0] == "fold" || words[0] == "apart", qPrintable(where));
        QVERIFY2(a.size() == 1 && b.size() == 1 && a != b, qPrintable(where));
        QTest::addRow("%s %s %s", qPrintable(words[0]), qPrintable(a), qPrintable(b)) << a << b << words[0];
        ++pairs;
    }
    // Counts only fold and apart pairs, so a file misread into nothing but keep rows still fails
    // here.
    QVERIFY2(pairs > 0, "labelled.txt has no pairs");
}

void VariantsTest::labelled()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, kind);
    // The first option turns variants on, as in matcherAgreesWithStatement. The x and y padding
    // keeps the match away from the text's edges.
    if (kind == "keep") {
        const PreparedText text = prepareUtf16("x" + b + "y", false);
        QVERIFY(!KeywordMatcher(a, {true, false}).occursIn(text.chars));
        return;
    }
    // A fold pair must be mates in both directions and found both ways by the expanded pattern. An
    // apart pair must fail all four checks.
    const bool fold = kind == "fold";
    QCOMPARE(mates(a[0], b[0]), fold);
    QCOMPARE(mates(b[0], a[0]), fold);
    QCOMPARE(jetFinds(a, "x" + b + "y"), fold);
    QCOMPARE(jetFinds(b, "x" + a + "y"), fold);
}

// Groups of characters of which no two may be mates, even where a chain through the table would
// link them.
void VariantsTest::blockedGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("後后") << "後后";
    QTest::newRow("發髮") << "發髮";
    QTest::newRow("乾幹干") << "乾幹干";
    QTest::newRow("症證癥") << "症證癥";
    QTest::newRow("佗它他她牠") << "佗它他她牠";
}

void VariantsTest::blockedGroups()
{
    QFETCH(QString, group);
    // Tries every ordered pair of distinct members: a group of n gives n(n-1) pairs, so 佗它他她牠
    // gives 20. Each pair is checked in the table and in the expanded pattern.
    for (QChar a : group) {
        for (QChar b : group) {
            if (a != b) {
                QVERIFY2(!mates(a, b), qPrintable(QString(a) + " must not find " + b));
                QVERIFY(!jetFinds(QString(a), QString(b)));
            }
        }
    }
}

void VariantsTest::tableIsOneStep()
{
    // Every mate relation goes both ways, and nothing maps to itself; a chain through a
    // third character (佗–它–牠) never becomes a mate of its own.
    for (char32_t c : {U'參', U'术', U'它', U'发', U'干'}) {
        // For each mate m of c, m must differ from c and must list c among its own mates.
        for (char32_t m : variantMates(c)) {
            QVERIFY(m != c);
            const auto back = variantMates(m);
            QVERIFY(std::find(back.begin(), back.end(), c) != back.end());
        }
    }
    QVERIFY(!mates(QChar(u'佗'), QChar(u'牠')));
    // Simplified 术 finds both traditional forms; each of those keeps to itself.
    QVERIFY(mates(QChar(u'术'), QChar(u'朮')) && mates(QChar(u'术'), QChar(u'術')));
}

// The rows show how expandVariants treats Jet syntax. Listed class members gain their mates, and
// in a negated class the mates are excluded too. Ranges are kept, and a trailing dash stays
// literal. A lone '[' stays an ordinary character, and _ and % pass through untouched. B matching
// [a-c] shows that the range compare ignores letter case.
void VariantsTest::expansion_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("traditional finds variant") << "人參" << "人蔘一兩" << true;
    QTest::newRow("traditional finds simplified") << "人參" << "人参" << true;
    QTest::newRow("simplified input") << "白术" << "白朮散" << true;
    QTest::newRow("still exact elsewhere") << "人參" << "人身" << false;
    QTest::newRow("blocked merge") << "後世" << "后世" << false;
    QTest::newRow("class gains mates") << "[參芪]湯" << "蔘湯" << true;
    QTest::newRow("negated class gains mates") << "[!參]湯" << "蔘湯" << false;
    QTest::newRow("negated class other char") << "[!參]湯" << "甘湯" << true;
    QTest::newRow("range kept") << "[a-c]參" << "B蔘" << true;
    QTest::newRow("dash last stays a dash") << "[參-]x" << "-x" << true;
    QTest::newRow("dash last no range") << "[參-]x" << "丁x" << false;
    QTest::newRow("lone bracket stays ordinary") << "[參" << "[蔘" << true;
    QTest::newRow("lone bracket not a class") << "[參" << "參" << false;
    QTest::newRow("underscore untouched") << "人_" << "人參" << true;
    QTest::newRow("percent untouched") << "黃%湯" << "黄芪建中湯" << true;
    QTest::newRow("escaped apostrophe") << "參'&chr(39)&'" << "蔘'&chr(39)&'" << true;
}

void VariantsTest::expansion()
{
    QFETCH(QString, keyword);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // Runs a whole-text contains search, so found is true wherever the keyword occurs at any
    // position.
    QCOMPARE(jetFinds(keyword, text), found);
}

// A keyword whose characters have no mates comes back exactly as typed, pattern syntax included. A
// character with mates becomes one class: the character itself, then its mates in table order.
void VariantsTest::expansionKeepsPlainKeywords_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("no variants") << "a[b" << "a[b";
    QTest::newRow("pattern characters") << "_%[!x-z]" << "_%[!x-z]";
    // Builds the expected class from variantMates, turning each char32_t into a QString one code
    // point at a time, so the test follows the table's contents and order.
    QTest::newRow("one class per character") << "人參" << "人[參" + [] {
        QString s;
        for (char32_t m : variantMates(U'參'))
            s += QString::fromUcs4(&m, 1);
        return s;
    }() + "]";
}

void VariantsTest::expansionKeepsPlainKeywords()
{
    QFETCH(QString, keyword);
    QFETCH(QString, expanded);
    // The strings are compared exactly, so the order of the mates inside a class is checked as
    // well.
    QCOMPARE(expandVariants(keyword), expanded);
}

void VariantsTest::matcherAgreesWithStatement_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("text");
    // The full cross product of 10 keywords and 9 texts gives 90 rows, including an empty keyword
    // and an empty text.
    const char* keywords[] = {"人參", "[參芪]湯", "[!參]湯", "a_c", "黃%湯", "[a-c]參", "[參", "", "ABC", "湯%"};
    const char* texts[] = {"人蔘湯", "xAbc黄芪湯", "甘湯", "[参", "", "b參湯", "Abc", "人x人人參", "湯黃甘芪湯黃"};
    for (const char* k : keywords)
        for (const char* t : texts)
            QTest::addRow("%s in %s", k, t) << QString::fromUtf8(k) << QString::fromUtf8(t);
}

void VariantsTest::matcherAgreesWithStatement()
{
    // The position matcher must find a keyword exactly where the statement's matcher does,
    // with and without variants.
    QFETCH(QString, keyword);
    QFETCH(QString, text);
    // The text is prepared once without punctuation-blind search and reused for both settings of
    // variants.
    const PreparedText prepared = prepareUtf8(text.toStdString(), false);
    for (bool variants : {false, true}) {
        // Only the statement's side gets the expanded keyword. The matcher gets the raw keyword
        // plus the flag, so its own handling of variants must reach the same answer.
        const QString jet = variants ? expandVariants(keyword) : keyword;
        const bool statement = JetPattern(("%" + jet + "%").toStdString()).matches(text.toStdString());
        const KeywordMatcher matcher(keyword, {variants, false});
        // Both entry points of the matcher are checked: the prepared characters and the raw UTF-8.
        QCOMPARE(matcher.occursIn(prepared.chars), statement);
        QCOMPARE(matcher.occursInUtf8(text.toStdString(), false), statement);
    }
}

// The rows fix the dialect's bracket corners. [] matches the empty run, and [!] matches any one
// character. A leading or trailing dash is literal. A reversed range matches nothing, while a
// negated reversed range matches anything. A lone ] is ordinary.
void VariantsTest::classEdgesAgree_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");  // as the statement's `like` finds %keyword%
    QTest::newRow("[] is the empty run") << "a[]b" << "xaby" << true;
    QTest::newRow("[] is no character") << "a[]b" << "a]b" << false;
    QTest::newRow("[] alone finds every text") << "[]" << "" << true;
    QTest::newRow("[!] is any one character") << "a[!]b" << "a參b" << true;
    QTest::newRow("[!] needs a character") << "a[!]b" << "ab" << false;
    QTest::newRow("[a-] holds a") << "x[a-]" << "xA" << true;
    QTest::newRow("[a-] holds the dash") << "x[a-]" << "x-" << true;
    QTest::newRow("[a-] is no range") << "x[a-]" << "xb" << false;
    QTest::newRow("[-a] holds the dash") << "x[-a]" << "x-" << true;
    QTest::newRow("[-a] holds a") << "x[-a]" << "xa" << true;
    QTest::newRow("[-a] is no range") << "x[-a]" << "x," << false;
    QTest::newRow("[z-a] holds not z") << "x[z-a]" << "xz" << false;
    QTest::newRow("[z-a] holds not a") << "x[z-a]" << "xa" << false;
    QTest::newRow("[!z-a] is any character") << "x[!z-a]" << "xm" << true;
    QTest::newRow("a]b: the ] is ordinary") << "a]b" << "a]b" << true;
    QTest::newRow("a]b needs the ]") << "a]b" << "ab" << false;
    QTest::newRow("class with a mate after []") << "[]參" << "蔘" << false;
    QTest::newRow("] then a mate") << "參]" << "參]" << true;
}

void VariantsTest::classEdgesAgree()
{
    // The three readers of a keyword's classes (the statement's `like`, the position
    // matcher and the variant expansion) against the brute-force reference of the dialect.
    QFETCH(QString, keyword);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // Wraps the keyword in % as the statement does, so every reader below answers the same
    // contains question.
    const std::string pattern = ("%" + keyword + "%").toStdString();
    const std::string utf8 = text.toStdString();
    QCOMPARE(orlemis::fuzz::ReferenceLike(pattern).matches(utf8), found);
    QCOMPARE(JetPattern(pattern).matches(utf8), found);
    const PreparedText prepared = prepareUtf8(utf8, false);
    // Variants are off here, so only the class syntax itself is under test.
    const KeywordMatcher matcher(keyword, {false, false});
    QCOMPARE(matcher.occursIn(prepared.chars), found);
    QCOMPARE(matcher.occursInUtf8(utf8, false), found);
    // The Jet form rebuilt from the parsed matcher, with variants off, must find exactly what the
    // typed keyword finds.
    QCOMPARE(JetPattern(("%" + matcher.jetForm(false) + "%").toStdString()).matches(utf8), found);
    // With variants, the expansion and the matcher still agree with each other.
    const bool expanded = jetFinds(keyword, text);
    const KeywordMatcher withMates(keyword, {true, false});
    QCOMPARE(withMates.occursIn(prepared.chars), expanded);
    QCOMPARE(withMates.occursInUtf8(utf8, false), expanded);
    // Written back as typed.
    QCOMPARE(QString::fromStdU32String(writeLikePattern(parseLikePattern(keyword.toStdU32String()))), keyword);
}

void VariantsTest::punctuationBlindOccurrences_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("text");
    // Each Chinese character here takes 3 UTF-8 bytes. "桂枝，芍藥" is 5 characters, so 0-15. In "x桂枝\n
    // 芍藥" the x is 1 byte, and the newline and blank are 1 byte each, so the match runs 1-15.
    QTest::addColumn<QString>("occurrences");  // "begin-end" in UTF-8 byte offsets of the text
    QTest::newRow("comma") << "桂枝芍藥" << "桂枝，芍藥" << "0-15";
    QTest::newRow("line break and blank") << "桂枝芍藥" << "x桂枝\n 芍藥" << "1-15";
    QTest::newRow("keyword punctuation dropped") << "桂枝，芍藥" << "桂枝芍藥" << "0-12";
    // The second occurrence starts on the middle 'a', so overlapping occurrences are all reported.
    QTest::newRow("overlapping") << "aa" << "a,a,a" << "0-3 2-5";
    QTest::newRow("underscore is one kept character") << "桂_芍" << "桂，心。芍" << "0-15";
    QTest::newRow("not across letters") << "桂枝芍藥" << "桂枝a芍藥" << "";
    // In "桂，桂桂，枝" the bytes are 桂 0, ， 3, 桂 6, 桂 9, ， 12 and 枝 15-18. The match starts at the
    // second 桂, so 6-18.
    QTest::newRow("first character again inside") << "桂桂枝" << "桂，桂桂，枝" << "6-18";
    QTest::newRow("begun again after a false start") << "桂枝" << "桂芍桂。枝" << "6-15";
    QTest::newRow("ratio as a colon") << "桂枝湯方" << "桂枝湯∶方" << "0-15";
    // ○ and ∙ are each 3 bytes and skipped. The match begins on 桂 at byte 3 and ends after 藥 at
    // byte 18.
    QTest::newRow("marks and a bullet operator") << "桂枝芍藥" << "○桂枝∙芍藥▲" << "3-18";
    QTest::newRow("keyword ratio dropped") << "桂枝∶芍藥" << "桂枝，芍藥" << "0-15";
    QTest::newRow("numeral zero kept") << "二一" << "二〇一" << "";
    // □ is not skipped, so it stands between 桂 and 芍. With _ it fills that one place: 桂∶□芍 is 12
    // bytes, giving 0-12.
    QTest::newRow("lost character holds its place") << "桂芍" << "桂□芍" << "";
    QTest::newRow("lost character is one character") << "桂_芍" << "桂∶□芍" << "0-12";
}

void VariantsTest::punctuationBlindOccurrences()
{
    QFETCH(QString, keyword);
    QFETCH(QString, text);
    QFETCH(QString, occurrences);
    const std::string utf8 = text.toStdString();
    // The second argument turns on punctuation-blind preparation, matching the second matcher
    // option used below.
    const PreparedText prepared = prepareUtf8(utf8, true);
    QStringList got;
    for (const Occurrence& o : KeywordMatcher(keyword, {false, true}).find(prepared.chars)) {
        // origin gives each prepared character's byte offset in the UTF-8 text, and width gives
        // its length in bytes. o.end is exclusive, so the end is the last character's offset plus
        // its width: for 藥 that is 12 + 3 = 15.
        const std::uint32_t end = prepared.origin[o.end - 1] + prepared.width[o.end - 1];
        got << QString("%1-%2").arg(prepared.origin[o.begin]).arg(end);
    }
    QCOMPARE(got.join(' '), occurrences);
    // The quick yes-or-no check must agree with whether find returned anything.
    QCOMPARE(KeywordMatcher(keyword, {false, true}).occursInUtf8(utf8, true), !occurrences.isEmpty());
}

void VariantsTest::asciiSkippedAsItsCategoriesSay()
{
    // ASCII has a table of its own; it must say what the categories say (P, Z, controls).
    for (char32_t c = 0; c < 0x80; ++c) {
        const QChar::Category k = QChar::category(c);
        // Relies on Qt's Category enum keeping the punctuation kinds, and the separator kinds, in
        // unbroken runs. The hex code in the message names the failing character.
        const bool pzc = (k >= QChar::Punctuation_Connector && k <= QChar::Punctuation_Other)
                         || (k >= QChar::Separator_Space && k <= QChar::Separator_Paragraph) || k == QChar::Other_Control
                         || k == QChar::Other_Format;
        QVERIFY2(isSkippedByPunctuationBlindSearch(c) == pzc, qPrintable(QString::number(c, 16)));
    }
}

// The rows outside ASCII show that some symbols are skipped though they are not punctuation, such
// as ∶, ∙, ○ and ▲. □ and ■ are kept because they stand for a lost character, and 〇 is kept as a
// numeral.
void VariantsTest::skippedCharacters_data()
{
    QTest::addColumn<uint>("c");
    QTest::addColumn<bool>("skipped");
    const struct {
        const char* name;
        char32_t c;
        bool skipped;
    } rows[] = {
        {"ratio as a colon", U'∶', true},
        {"proportion as a colon", U'∷', true},
        {"bullet operator", U'∙', true},
        {"dot operator", U'⋅', true},
        {"middle dot", U'·', true},
        {"hyphenation point", U'‧', true},
        {"katakana middle dot", U'・', true},
        {"small full stop", U'﹒', true},
        {"vertical two dot leader", U'︰', true},
        {"reference mark", U'※', true},
        {"full-width asterisk", U'＊', true},
        {"white circle", U'○', true},
        {"bullseye", U'◎', true},
        {"black circle", U'●', true},
        {"white triangle", U'△', true},
        {"black triangle", U'▲', true},
        {"ideographic comma", U'、', true},
        {"corner bracket", U'「', true},
        {"ideographic space", U'\u3000', true},
        {"line separator", U'\u2028', true},
        {"soft hyphen", U'\u00AD', true},
        {"numeral zero", U'〇', false},
        {"white square for a lost character", U'□', false},
        {"black square for a lost character", U'■', false},
        {"ideograph", U'參', false},
        {"ideograph outside the BMP", U'𠀀', false},
        {"iteration mark", U'々', false},
        {"Latin capital", U'A', false},
        {"Latin small", U'z', false},
        {"full-width Latin", U'ａ', false},
        {"plus", U'+', false},
        {"full-width vertical line", U'｜', false},
        {"therefore", U'∴', false},
        {"private use", U'\uE000', false},
    };
    // The column is stored as uint and turned back into char32_t in the test, so characters
    // outside the BMP such as 𠀀 survive.
    for (const auto& r : rows)
        QTest::newRow(r.name) << uint(r.c) << r.skipped;
}

void VariantsTest::skippedCharacters()
{
    QFETCH(uint, c);
    QFETCH(bool, skipped);
    QCOMPARE(isSkippedByPunctuationBlindSearch(char32_t(c)), skipped);
}


void VariantsTest::phrases_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("converted");
    // The settled string has one digit for each input character, read from c.settled in order.
    QTest::addColumn<QString>("settled");  // 1 for each character inside a phrase
    QTest::newRow("a phrase settles 干 and 姜") << "干姜" << "乾薑" << "11";
    QTest::newRow("后 as 後 in a word") << "后世" << "後世" << "11";
    QTest::newRow("干 as 乾 in 口干") << "口干" << "口乾" << "11";
    QTest::newRow("a phrase that stays: 面 the face") << "面色" << "面色" << "11";
    QTest::newRow("a character alone keeps its reading") << "余" << "余" << "0";
    QTest::newRow("traditional text unchanged") << "乾薑" << "乾薑" << "00";
    // % splits the keyword, so 干 and 姜 no longer form a phrase and neither is settled.
    QTest::newRow("pattern characters end a phrase") << "干%姜" << "干%姜" << "000";
    QTest::newRow("around pattern characters") << "干姜_后世" << "乾薑_後世" << "11011";
    QTest::newRow("a class is left alone") << "[干]姜" << "[干]姜" << "0000";
    QTest::newRow("longest phrase first") << "里急后重" << "裏急後重" << "1111";
}

void VariantsTest::phrases()
{
    QFETCH(QString, keyword);
    QFETCH(QString, converted);
    QFETCH(QString, settled);
    const PhraseConversion c = convertPhrases(keyword);
    QCOMPARE(c.converted, converted);
    QString got;
    for (bool b : c.settled)
        got += b ? '1' : '0';
    QCOMPARE(got, settled);
    // simplifiedWordForms must give the converted keyword only when conversion changed something,
    // and an empty list otherwise.
    QCOMPARE(simplifiedWordForms(keyword), converted == keyword ? QStringList() : QStringList{converted});
}

void VariantsTest::ticks_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("after");  // the new choice joined by |, "-" for none, "refused"
    const QStringList found{"人參", "人蔘"};
    // Unticking 人蔘 when both found spellings are ticked leaves 人參 alone as the choice.
    QTest::newRow("untick one") << found << found << "人蔘" << false << "人參";
    QTest::newRow("tick back to all found") << found << QStringList{"人參"} << "人蔘" << true << "-";
    QTest::newRow("tick an offered one") << QStringList{"余"} << QStringList{"余"} << "餘" << true << "余|餘";
    QTest::newRow("nothing left") << QStringList{"余"} << QStringList{"余"} << "余" << false << "refused";
    // Unticking 余 leaves the same spellings as were found, though in a different order, and that
    // reads as no choice at all.
    QTest::newRow("found in another order") << found << QStringList{"人蔘", "余", "人參"} << "余" << false << "-";
}

void VariantsTest::ticks()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, ticked);
    QFETCH(QString, spelling);
    QFETCH(bool, on);
    QFETCH(QString, after);
    const std::optional<ChoiceAfterTick> c = choiceAfterTick(found, ticked, spelling, on);
    // nullopt shows as "refused", an empty list of spellings as "-", and anything else as the
    // spellings joined by |.
    const QString got = !c ? "refused" : c->spellings.isEmpty() ? "-" : c->spellings.join('|');
    QCOMPARE(got, after);
}

QTEST_GUILESS_MAIN(VariantsTest)
#include "variants_test.moc"
