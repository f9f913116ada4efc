/*
 * Checks Jet-style LIKE matching of UTF-8 text by JetPattern and by LikeScanner. Every row of
 * matches_data goes through both, so the two must agree on each one. plainInfix_data lists which
 * patterns reduce to a single literal infix that a byte search can use, and what that infix is.
 */
#include <search/jetlike.h>
#include <search/likescan.h>

#include <QTest>

using namespace orlemis::search;

class JetLikeTest : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void plainInfix_data();
    void plainInfix();
};

void JetLikeTest::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    // Mixes ideographs, full-width punctuation, Latin letters and the characters _, %, [ and ], so
    // rows can test each of them as text.
    const QString doc = QStringLiteral("病人發熱頭痛，脈浮。Fever_100% [A]");
    QTest::newRow("cjk infix") << "%發熱%" << doc << true;
    QTest::newRow("cjk absent") << "%惡寒%" << doc << false;
    QTest::newRow("empty pattern part") << "%%" << doc << true;
    QTest::newRow("%% on empty text") << "%%" << "" << true;
    QTest::newRow("whole text") << "病人發熱頭痛" << "病人發熱頭痛" << true;
    // Without a leading % the match is anchored at the start, and doc begins with 病人, not 發熱.
    QTest::newRow("anchored start fails") << "發熱%" << doc << false;
    QTest::newRow("latin any case") << "%FEVER%" << doc << true;
    // Case is folded for Latin and Latin-1 letters only, so the Greek and full-width rows below
    // must not match across case.
    QTest::newRow("latin-1 any case") << "%ÉTÉ%" << "un été" << true;
    QTest::newRow("greek keeps case") << "%Α%" << "α" << false;
    QTest::newRow("full-width keeps case") << "%Ａ%" << "ａ" << false;
    QTest::newRow("underscore one cjk char") << "%發_頭%" << doc << true;
    // Here _ takes 頭. In the next row nothing stands between 頭 and 痛 for _ to take.
    QTest::newRow("underscore not zero chars") << "%發熱_痛%" << doc << true;
    QTest::newRow("underscore needs a char") << "%發熱頭_痛%" << doc << false;
    // _ takes the whole four-byte UTF-8 sequence of an astral character, so matching steps by code
    // point, not by byte.
    QTest::newRow("underscore one astral char") << "a_b" << "a𠀋b" << true;
    QTest::newRow("percent inside keyword") << "%發%痛%" << doc << true;
    QTest::newRow("percent inside order matters") << "%痛%發%" << doc << false;
    QTest::newRow("class") << "%[甲乙發]熱%" << doc << true;
    QTest::newRow("class miss") << "%[甲乙]熱%" << doc << false;
    QTest::newRow("negated class") << "%[!甲]熱%" << doc << true;
    QTest::newRow("negated class miss") << "%[!發]熱%" << doc << false;
    QTest::newRow("range") << "%[0-9]0%%" << doc << true;
    QTest::newRow("range any case") << "%[a-z]ever%" << doc << true;
    QTest::newRow("upper range matches lower") << "[A-C]" << "b" << true;
    QTest::newRow("negated range") << "[!a-z]" << "Q" << false;
    // [[] is a class holding only [, so this matches the literal [A] in doc.
    QTest::newRow("bracket literal via class") << "%[[]A]%" << doc << true;
    QTest::newRow("unclosed bracket is literal") << "%[A%" << doc << true;
    QTest::newRow("empty class matches nothing extra") << "a[]b" << "ab" << true;
    QTest::newRow("apostrophe") << "%it's%" << "it's here" << true;
    // After aa the next a breaks the match, so the search must retry one character on to find aab.
    QTest::newRow("backtracking") << "%aab%" << "aaab" << true;
    QTest::newRow("trailing percent needed") << "%abc" << "abcx" << false;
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
    QTest::newRow("cjk") << "%發熱%" << true << "發熱";
    QTest::newRow("empty") << "%%" << true << "";
    QTest::newRow("digits and punctuation") << "%1.5'%" << true << "1.5'";
    // Latin letters fold across case, so a plain byte search for the infix would miss an
    // upper-case A.
    QTest::newRow("latin letters fold") << "%a%" << false << "";
    QTest::newRow("underscore") << "%發_%" << false << "";
    QTest::newRow("class") << "%[發]%" << false << "";
    QTest::newRow("inner percent") << "%發%熱%" << false << "";
    QTest::newRow("not anchored") << "發熱%" << false << "";
    // An empty class matches nothing and is dropped, leaving 發熱 as one infix.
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

QTEST_APPLESS_MAIN(JetLikeTest)
#include "jetlike_test.moc"
