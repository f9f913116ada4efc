/*
 * Exercises JetPattern and LikeScanner, two matchers for Jet LIKE patterns over UTF-8 bytes: %
 * stands for any run, _ for one character, and [..] for a class with ! and ranges. ASCII and
 * Latin-1 letters match in either case, while Greek and full-width letters keep their case. Every
 * match case runs through both matchers, which must agree. plainInfix reports the one literal that
 * a pattern of the form %literal% reduces to. The work tests pass a step counter by reference and
 * check that matching grows in proportion to the text and compiling in proportion to the pattern.
 */
#include "search/query/likepattern.h"
#include "search/query/likescanner.h"

#include <QTest>

using namespace orlemis::search;

class JetLikeTest : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void plainInfix_data();
    void plainInfix();
    void invalidBytes_data();
    void invalidBytes();
    void workLinearInText_data();
    void workLinearInText();
    void compileLinear_data();
    void compileLinear();
};

void JetLikeTest::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    const QString doc = QStringLiteral("病人發熱頭痛，脈浮。Fever_100% [A]");
    QTest::newRow("cjk infix") << "%發熱%" << doc << true;
    QTest::newRow("cjk absent") << "%惡寒%" << doc << false;
    // %% matches any text, even an empty one.
    QTest::newRow("empty pattern part") << "%%" << doc << true;
    QTest::newRow("%% on empty text") << "%%" << "" << true;
    QTest::newRow("whole text") << "病人發熱頭痛" << "病人發熱頭痛" << true;
    // With no leading %, the pattern must match from the first character.
    QTest::newRow("anchored start fails") << "發熱%" << doc << false;
    QTest::newRow("latin any case") << "%FEVER%" << doc << true;
    QTest::newRow("latin-1 any case") << "%ÉTÉ%" << "un été" << true;
    QTest::newRow("greek keeps case") << "%Α%" << "α" << false;
    QTest::newRow("full-width keeps case") << "%Ａ%" << "ａ" << false;
    QTest::newRow("underscore one cjk char") << "%發_頭%" << doc << true;
    // _ takes 頭, the one character between 熱 and 痛.
    QTest::newRow("underscore not zero chars") << "%發熱_痛%" << doc << true;
    // 頭 and 痛 are adjacent, so no character is left for _.
    QTest::newRow("underscore needs a char") << "%發熱頭_痛%" << doc << false;
    // The astral character is four bytes in UTF-8 but one character for _.
    QTest::newRow("underscore one astral char") << "a_b" << "a𠀋b" << true;
    QTest::newRow("percent inside keyword") << "%發%痛%" << doc << true;
    QTest::newRow("percent inside order matters") << "%痛%發%" << doc << false;
    QTest::newRow("class") << "%[甲乙發]熱%" << doc << true;
    QTest::newRow("class miss") << "%[甲乙]熱%" << doc << false;
    QTest::newRow("negated class") << "%[!甲]熱%" << doc << true;
    QTest::newRow("negated class miss") << "%[!發]熱%" << doc << false;
    // [0-9] takes 1 and the literal 0 takes the 0 of "100"; the trailing %% matches the rest.
    QTest::newRow("range") << "%[0-9]0%%" << doc << true;
    QTest::newRow("range any case") << "%[a-z]ever%" << doc << true;
    QTest::newRow("upper range matches lower") << "[A-C]" << "b" << true;
    QTest::newRow("negated range") << "[!a-z]" << "Q" << false;
    // "[[]" is a class holding "[", so the pattern matches "[A]".
    QTest::newRow("bracket literal via class") << "%[[]A]%" << doc << true;
    // "[" with no "]" after it is a literal, so the pattern matches "[A".
    QTest::newRow("unclosed bracket is literal") << "%[A%" << doc << true;
    // "[]" consumes no character, so "a[]b" matches "ab".
    QTest::newRow("empty class matches nothing extra") << "a[]b" << "ab" << true;
    QTest::newRow("apostrophe") << "%it's%" << "it's here" << true;
    QTest::newRow("backtracking") << "%aab%" << "aaab" << true;
    QTest::newRow("trailing percent needed") << "%abc" << "abcx" << false;
    // "aba" would need head and tail to share the b; "ab%ba" needs at least four characters.
    QTest::newRow("head and tail may not overlap") << "ab%ba" << "aba" << false;
    QTest::newRow("head and tail side by side") << "ab%ba" << "abba" << true;
    QTest::newRow("same char at both ends of one char") << "a%a" << "a" << false;
    QTest::newRow("pieces in order between head and tail") << "麻%桂%甘%湯" << "麻黃桂枝甘草湯" << true;
    // The middle 湯 must come before the tail's 湯, and the text has only one.
    QTest::newRow("middle piece only inside the tail") << "麻%湯%湯" << "麻黃湯" << false;
    QTest::newRow("class before literal") << "%[桂麻]黃湯%" << "桂枝麻黃湯" << true;
    QTest::newRow("class before literal, class misses") << "%[桂麻]黃湯%" << "大黃湯" << false;
    // The first "ab" is followed by x and d, not a character then c; the second "ab" fits with y.
    QTest::newRow("later occurrence of run fits") << "%ab_c%" << "abxdabyc" << true;
    QTest::newRow("run after underscores at start") << "%__熱%" << "熱發熱" << true;
    // 熱 has only one character before it, and __ needs two.
    QTest::newRow("run too close to start for underscores") << "%__熱%" << "發熱" << false;
    QTest::newRow("leading run repeated, tail literal absent") << "%之%丵%" << "之之之之" << false;
    // The invalid byte \xff counts as one character for _.
    QTest::newRow("invalid utf8 byte counts once") << "a_b" << QString::fromUtf8("a\xff" "b") << true;
}

void JetLikeTest::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, match);
    const JetPattern p(pattern.toStdString());
    const std::string t = text.toStdString();
    QCOMPARE(p.matches(t), match);
    QCOMPARE(LikeScanner(pattern.toStdString()).matches(t), match);  // the byte searches where they apply agree
}

void JetLikeTest::plainInfix_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("infix");
    // Only %literal% with nothing that folds, no _, no class and no inner % has a plain infix.
    QTest::newRow("cjk") << "%發熱%" << true << "發熱";
    QTest::newRow("empty") << "%%" << true << "";
    QTest::newRow("digits and punctuation") << "%1.5'%" << true << "1.5'";
    QTest::newRow("latin letters fold") << "%a%" << false << "";
    QTest::newRow("underscore") << "%發_%" << false << "";
    QTest::newRow("class") << "%[發]%" << false << "";
    QTest::newRow("inner percent") << "%發%熱%" << false << "";
    QTest::newRow("not anchored") << "發熱%" << false << "";
    // An empty class matches no character, so dropping it leaves the literal 發熱.
    QTest::newRow("empty class dropped") << "%發[]熱%" << true << "發熱";
}

void JetLikeTest::plainInfix()
{
    QFETCH(QString, pattern);
    QFETCH(bool, plain);
    QFETCH(QString, infix);
    const JetPattern p(pattern.toStdString());
    QCOMPARE(p.plainInfix().has_value(), plain);
    if (plain)
        QCOMPARE(QString::fromStdString(*p.plainInfix()), infix);
}

// Raw bytes, invalid UTF-8 included: each byte that begins no whole character is one
// character, also where the matcher steps back from the end or from a run it found.
void JetLikeTest::invalidBytes_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("match");
    const QByteArray zhi("\xe4\xb9\x8b");  // 之
    // The cut sequence is two characters, so x then __ matches.
    QTest::newRow("cut lead byte is two characters") << QByteArray("x%__") << QByteArray("x\xe6\x97") << true;
    QTest::newRow("cut lead byte is not three") << QByteArray("%___") << QByteArray("x\xe6\x97") << true;
    // After x only two characters remain, so ___ fails.
    QTest::newRow("cut lead byte is not three after x") << QByteArray("x%___") << QByteArray("x\xe6\x97") << false;
    QTest::newRow("whole character is one") << QByteArray("%__") << QByteArray("\xe6\x97\xa5") << false;
    // Each byte of the overlong form counts alone, giving four characters after x.
    QTest::newRow("overlong form is four") << QByteArray("x%____") << QByteArray("x\xf0\x80\x80\x80") << true;
    QTest::newRow("overlong form is not five") << QByteArray("x%_____") << QByteArray("x\xf0\x80\x80\x80") << false;
    // The six continuation bytes after 'a' are six characters, one for each _.
    QTest::newRow("long run of continuation bytes") << QByteArray("%a______") << QByteArray("a\x80\x80\x80\x80\x80\x80")
                                                    << true;
    QTest::newRow("stray byte before run") << "%_" + zhi + "%" << "\x80" + zhi << true;
    QTest::newRow("cut lead before run is two") << "%__" + zhi + "%" << "\xe6\x97" + zhi << true;
    QTest::newRow("cut lead before run not three") << "%___" + zhi + "%" << "\xe6\x97" + zhi << false;
}

void JetLikeTest::invalidBytes()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(bool, match);
    // A string_view over the raw bytes passes invalid bytes to the matchers unchanged.
    const std::string_view p(pattern.constData(), std::size_t(pattern.size()));
    const std::string_view t(text.constData(), std::size_t(text.size()));
    QCOMPARE(JetPattern(p).matches(t), match);
    QCOMPARE(LikeScanner(p).matches(t), match);
}

// The matcher's work (characters decoded, bytes searched) on a text of `unit` repeated n
// times and 8n times: it grows with the text, not with its square. A matcher that goes
// back over the text at every occurrence of a run does about 8 times more work a byte on
// the longer text.
void JetLikeTest::workLinearInText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("after");  // appended once after the repeats
    QTest::addColumn<bool>("match");
    // Every 之 starts a candidate, and 丵 never comes.
    QTest::newRow("leading run, literal absent") << "%之%丵%" << "之" << "" << false;
    QTest::newRow("leading run, literal at the end") << "%之%丵%" << "之" << "丵" << true;
    QTest::newRow("class of the leading run") << "%[之]%丵%" << "之" << "" << false;
    QTest::newRow("class before literal") << "%[桂麻]黃湯%" << "大黃湯" << "" << false;
    QTest::newRow("run then underscore") << "%ab_c%" << "ab" << "" << false;
    // AAAA folds to match any four 'a's, so every position is a near miss.
    QTest::newRow("folded letters, near misses") << "%AAAA_B%" << "a" << "" << false;
    QTest::newRow("pieces all found early, last absent") << "%a%b%c%" << "ab" << "" << false;
    QTest::newRow("no run at all") << "%[a-c]_[!x]x%" << "ab" << "" << false;
    QTest::newRow("long s, no run") << "%s_t%" << "ss" << "" << false;
    QTest::newRow("anchored start, tail absent") << "之%丵" << "之" << "" << false;
    // The tail is anchored to the end after tens of thousands of repeats.
    QTest::newRow("anchored tail after repeats") << "%之_之" << "之" << "" << true;
    QTest::newRow("underscores before run") << "%__之丵%" << "之" << "" << false;
}

void JetLikeTest::workLinearInText()
{
    QFETCH(QString, pattern);
    QFETCH(QString, unit);
    QFETCH(QString, after);
    QFETCH(bool, match);
    const std::string p = pattern.toStdString();
    const JetPattern compiled(p);
    const LikeScanner scanner(p);
    // Both matchers add to the same step count on the same text; a wrong answer returns 0, which
    // the check below reports as "wrong answer".
    auto work = [&](int repeats) {
        const std::string text = (unit.repeated(repeats) + after).toStdString();
        std::size_t steps = 0;
        if (compiled.matches(text, steps) != match || scanner.matches(text, steps) != match)
            return std::size_t(0);
        return steps;
    };
    // The two texts hold 4000 and 32000 repeats of the unit.
    const std::size_t n = 4000;
    const std::size_t small = work(int(n));
    const std::size_t large = work(int(8 * n));
    QVERIFY2(small > 0 && large > 0, "wrong answer");
    const std::size_t bytes = (unit.repeated(int(8 * n)) + after).toStdString().size();
    // Linear work gives about 8 times the smaller count, and 9 times plus 100 leaves slack;
    // quadratic work would give about 64 times.
    QVERIFY2(large <= 9 * small + 100, qPrintable(QStringLiteral("%1 steps, then %2").arg(small).arg(large)));
    // An absolute bound: at most 8 steps per text byte, plus one, for each byte of the pattern.
    QVERIFY2(large <= 8 * (bytes + 1) * std::size_t(p.size()),
             qPrintable(QStringLiteral("%1 steps on %2 bytes").arg(large).arg(bytes)));
}

// Compiling examines each code point of the pattern a few times, whatever the brackets.
void JetLikeTest::compileLinear_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");  // which the pattern matches
    // 120000 brackets make any compile that goes back over the pattern at each "[" far exceed the
    // bound.
    const int n = 120000;
    // With no "]" every "[" is a literal, so the pattern matches its own text.
    QTest::newRow("open brackets only") << QString(n, QLatin1Char('[')) << QString(n, QLatin1Char('['));
    // The first "[" opens one class that holds every other "[" and closes at the "]", so the
    // pattern matches one "[".
    QTest::newRow("open brackets, one close at the end")
        << QString(n, QLatin1Char('[')) + QLatin1Char(']') << QStringLiteral("[");
    // The class up to "]" matches one "[", and the 120000 literal "[" after it match the rest.
    QTest::newRow("close in the middle") << QString(n, QLatin1Char('[')) + QLatin1Char(']') + QString(n, QLatin1Char('['))
                                         << QLatin1Char('[') + QString(n, QLatin1Char('['));
    // 30000 classes match the 30000 characters of "ab" repeated 15000 times.
    QTest::newRow("many classes") << QStringLiteral("[ab]").repeated(n / 4) << QStringLiteral("ab").repeated(n / 8);
}

void JetLikeTest::compileLinear()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    const std::string p = pattern.toStdString();
    std::size_t steps = 0;
    // Passing a counter makes the constructor count its compile steps.
    const JetPattern compiled(p, &steps);
    // At most four steps per pattern byte, plus slack for an empty pattern.
    QVERIFY2(steps <= 4 * (p.size() + 1), qPrintable(QStringLiteral("%1 steps for %2 bytes").arg(steps).arg(p.size())));
    QVERIFY(compiled.matches(text.toStdString()));
}

QTEST_APPLESS_MAIN(JetLikeTest)
#include "jetlike_test.moc"
