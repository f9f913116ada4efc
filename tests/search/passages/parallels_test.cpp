// Parallel passages: the planted copies found as they should be, the alignment against the
// slow reference of its definition, the finder against the alignment of every record, the
// reuse map and the side-by-side runs.

#include <support/parallelsfixture.h>
#include <support/parallelsreference.h>

#include "search/results/books.h"
#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/query/likefold.h"
#include "search/passages/parallels.h"
#include "search/passages/passagealign.h"
#include "search/passages/passagediff.h"
#include "search/passages/passagefilter.h"

#include <QTest>

#include <random>

using namespace orlemis;
using search::DiffRun;
using search::ParallelHit;

// Registers the vector of runs with Qt's metatype system, which QVariant and QTest data columns
// need for a type they carry.
Q_DECLARE_METATYPE(std::vector<DiffRun>)

namespace {

// Appends each record's subject, path, content and date as UTF-8 in vector order, so a record's
// number is its index in the vector; the tests that name record 0 or 1 rely on this.
std::shared_ptr<search::Catalogue> catalogueOf(const QVector<testing::StoreRecord>& records)
{
    auto catalogue = std::make_shared<search::Catalogue>();
    for (const testing::StoreRecord& r : records) {
        const QByteArray subject = r.subject.toUtf8();
        const QByteArray htm = r.htm.toUtf8();
        const QByteArray content = r.content.toUtf8();
        const QByteArray date = r.date.toUtf8();
        catalogue->append(subject.toStdString(), htm.toStdString(), content.toStdString(), date.toStdString());
    }
    return catalogue;
}

// Keeps only the characters of prepareUtf8's result with its flag set, the same preparation that
// preparePassageText is checked to give below; origin and width are not needed to align.
std::vector<char32_t> prepared(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return search::prepareUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), true).chars;
}

// Dereferences the path without a check, so the record must exist in the catalogue.
QString htmOf(const search::Catalogue& c, std::uint32_t record) { return QString::fromUtf8(*c.htm(record)); }

// A hit as one line, for readable comparisons: path start+length ed/whole passage.
QString describe(const search::Catalogue& c, const ParallelHit& h)
{
    // Puts the span, the selection span, the distance, whole or part, and the passage on one line,
    // so a failed QCOMPARE of two lists shows which of them differ.
    return QStringLiteral("%1 %2+%3 sel %4+%5 ed %6 %7 %8")
        .arg(htmOf(c, h.record))
        .arg(h.start)
        .arg(h.length)
        .arg(h.selectionStart)
        .arg(h.selectionLength)
        .arg(h.distance)
        .arg(h.whole ? "whole" : "part")
        .arg(h.passage);
}

QStringList describeAll(const search::Catalogue& c, const std::vector<ParallelHit>& hits)
{
    QStringList out;
    for (const ParallelHit& h : hits)
        out << describe(c, h);
    return out;
}

// The runs as text: = equal, ≈ variant, ~ changed, - deleted, + inserted, · skipped; each
// with selection/passage where they differ.
QString runsText(const std::vector<DiffRun>& runs)
{
    // Deleted runs leave the passage side empty and inserted runs leave the selection side empty,
    // so 桂枝湯主之 against 桂枝湯主治 reads =桂枝湯主 ~之/治.
    QStringList parts;
    for (const DiffRun& r : runs) {
        switch (r.kind) {
        case DiffRun::Kind::Equal: parts << "=" + r.selection; break;
        case DiffRun::Kind::Variant: parts << "≈" + r.selection + "/" + r.passage; break;
        case DiffRun::Kind::Changed: parts << "~" + r.selection + "/" + r.passage; break;
        case DiffRun::Kind::Deleted: parts << "-" + r.selection + "/"; break;
        case DiffRun::Kind::Inserted: parts << "+/" + r.passage; break;
        case DiffRun::Kind::Skipped: parts << "·" + r.selection + "/" + r.passage; break;
        }
    }
    return parts.join(' ');
}

// The hit in `hits` of the record at `htm` (all of them joined when there are several).
QStringList hitsIn(const search::Catalogue& c, const std::vector<ParallelHit>& hits, const QString& htm)
{
    // Similarity is printed to three decimals, so 0.9375 shows as 0.938; hits of other records are
    // left out, and an empty list means that record has none.
    QStringList out;
    for (const ParallelHit& h : hits) {
        if (htmOf(c, h.record) == htm)
            out << QStringLiteral("%1 %2 %3").arg(h.whole ? "whole" : "part").arg(h.similarity(), 0, 'f', 3).arg(h.passage);
    }
    return out;
}

}  // namespace

// Each slot builds its own catalogue from the fixture's records, so nothing carries from one slot
// to the next; each _data slot feeds rows to the slot of the same name.
class ParallelsTest : public QObject {
    Q_OBJECT
private slots:
    void plantedCopies_data();
    void plantedCopies();
    void shortClauseWithOneChange();
    void sourceSpanLeftOut();
    void booksInOrderOfTheirBestHit();
    void hitPlacedInOriginalText();
    void alignmentAgainstReference_data();
    void alignmentAgainstReference();
    void randomAlignmentAgainstReference();
    void finderAgainstEveryRecord_data();
    void finderAgainstEveryRecord();
    void filterNeverDropsAHit();
    void pairFilterExample();
    void reuseMapOfARecord();
    void diff_data();
    void diff();
    void diffKeepsBothTexts();
    void selectionTooLong();
    void selectionShorterThanMinimum();
    void cancelled();
    void recordByPath_data();
    void recordByPath();
    void preparedAsTheSearchPreparesIt_data();
    void preparedAsTheSearchPreparesIt();
    void ideographsNeitherSkippedNorFolded();
};

void ParallelsTest::plantedCopies_data()
{
    QTest::addColumn<bool>("variants");
    QTest::addColumn<QString>("htm");
    QTest::addColumn<QStringList>("expected");
    const QString base = testing::plantedPassage().chopped(1);  // the hit ends with its last character
    QTest::newRow("as it stands") << false << "shang\\012.htm" << QStringList{"whole 1.000 " + base};
    QTest::newRow("other punctuation") << false << "jin\\021.htm" << QStringList{"whole 1.000 " + testing::plantedPunctuation()};
    // 43 and 46 characters, 3 insertions: 1 - 6/89.
    QTest::newRow("insertions") << false << "qian\\009.htm" << QStringList{"whole 0.933 " + testing::plantedInsertions()};
    // 43 and 39 characters, 4 deletions: 1 - 8/82.
    QTest::newRow("deletions") << false << "wai\\002.htm" << QStringList{"whole 0.902 " + testing::plantedDeletions()};
    // The simplified forms differ from the selection, so with variants off only the stretch that
    // needs no folding is found, and it comes as a part.
    QTest::newRow("simplified, variants off: the part needing no folding")
        << false << "yizong\\001.htm" << QStringList{"part 1.000 太陽中風，陽浮而陰弱，陽浮者熱自發，陰弱者汗自出"};
    QTest::newRow("simplified, variants on: whole") << true << "yizong\\001.htm"
                                                    << QStringList{"whole 1.000 " + testing::plantedSimplified()};
    // With one character in four changed, a copy of n characters scores 1 - 2(n/4)/2n = 0.75,
    // below the default 0.8, so no hit comes whether variants are on or off.
    QTest::newRow("one in four changed") << false << "za\\001.htm" << QStringList{};
    QTest::newRow("one in four changed, variants on") << true << "za\\001.htm" << QStringList{};
    // Two exact stretches with other text between them give two part hits, of 12 and 10 characters
    // as the book listing below shows, rather than one whole.
    QTest::newRow("two stretches apart")
        << false << "shang\\013.htm"
        << QStringList{"part 1.000 " + testing::plantedFirstPart(), "part 1.000 " + testing::plantedSecondPart()};
    QTest::newRow("a poem") << false << "tang\\001.htm" << QStringList{};
}

void ParallelsTest::plantedCopies()
{
    QFETCH(bool, variants);
    QFETCH(QString, htm);
    QFETCH(QStringList, expected);
    const auto catalogue = catalogueOf(testing::plantedRecords());
    const auto index = search::ContentIndex::build(*catalogue);
    search::ParallelOptions options;
    options.variants = variants;
    // With an index the finder uses it; finderAgainstEveryRecord checks that this gives the same
    // hits as a scan.
    options.index = index.get();
    const auto hits = search::findParallelHits(*catalogue, testing::plantedPassage(), options);
    QVERIFY(hits.ok());
    QCOMPARE(hitsIn(*catalogue, hits.value(), htm), expected);
}

void ParallelsTest::shortClauseWithOneChange()
{
    // 16 characters, one changed: 1 - 2/32.
    const auto catalogue = catalogueOf(testing::plantedRecords());
    // Default options, which the finder rows named defaults give as a minimum of 8 and similarity
    // 0.8.
    const auto hits = search::findParallelHits(*catalogue, QStringLiteral("太陽病發熱汗出惡風脈緩者名為中風"), {});
    QVERIFY(hits.ok());
    QCOMPARE(hitsIn(*catalogue, hits.value(), "shang\\012.htm"), QStringList{"whole 1.000 " + testing::plantedClause().chopped(1)});
    QCOMPARE(hitsIn(*catalogue, hits.value(), "wai\\002.htm"),
             QStringList{"whole 0.938 " + testing::plantedClauseChanged().chopped(1)});
    // Only these two records hold the clause, and there is no other hit anywhere.
    QCOMPARE(hits.value().size(), std::size_t(2));
}

void ParallelsTest::sourceSpanLeftOut()
{
    const auto catalogue = catalogueOf(testing::plantedRecords());
    const QString content = QString::fromUtf8(*catalogue->content(0));
    search::ParallelOptions options;
    // Marks where the selection itself lies, in record 0 at the passage's offset in its content,
    // so that copy is not reported as a parallel of itself.
    options.sourceRecord = 0;
    options.sourceStart = int(content.indexOf(testing::plantedPassage()));
    options.sourceLength = int(testing::plantedPassage().size());
    const auto hits = search::findParallelHits(*catalogue, testing::plantedPassage(), options);
    QVERIFY(hits.ok());
    QCOMPARE(hitsIn(*catalogue, hits.value(), "shang\\012.htm"), QStringList{});
    // A source span elsewhere in the record leaves the hit there.
    options.sourceStart = 0;
    options.sourceLength = 3;
    const auto clause = search::findParallelHits(*catalogue, testing::plantedPassage(), options);
    QCOMPARE(hitsIn(*catalogue, clause.value(), "shang\\012.htm").size(), 1);
}

void ParallelsTest::booksInOrderOfTheirBestHit()
{
    const auto catalogue = catalogueOf(testing::plantedRecords());
    // Groups the hits by book, each with its label, folder and hits. shang and jin both lead with
    // 43 characters at 1.000, and shang's record comes first. yizong's 21-character part at 1.000
    // then precedes qian at 0.933 and wai at 0.902.
    const auto books = search::findParallels(*catalogue, testing::plantedPassage(), {});
    QVERIFY(books.ok());
    QStringList got;
    for (const search::ParallelBook& b : books.value()) {
        QStringList hits;
        for (const ParallelHit& h : b.hits)
            hits << QStringLiteral("%1:%2").arg(htmOf(*catalogue, h.record)).arg(h.characters);
        got << b.label + " " + b.folder + " [" + hits.join(", ") + "]";
    }
    // Equal similarity: the longer first; equal length: the earlier record.
    QCOMPARE(got, (QStringList{
                      "傷寒論 shang [shang\\012.htm:43, shang\\013.htm:12, shang\\013.htm:10]",
                      "金匱要略 jin [jin\\021.htm:43]",
                      "醫宗金鑑 yizong [yizong\\001.htm:21]",
                      "千金要方 qian [qian\\009.htm:46]",
                      "外臺秘要 wai [wai\\002.htm:39]",
                  }));
}

void ParallelsTest::hitPlacedInOriginalText()
{
    // Code points of the content, a character beyond the BMP before the hit counting one;
    // the selection's part likewise, up to its last character (not the comma after it).
    QVector<testing::StoreRecord> records{
        {"甲", "a\\1.htm", QString::fromUcs4(U"𠀀𠀁，其後" ) + "甲乙丙丁戊己庚辛壬癸" + "。", "2020-01-01 00:00:00", {}},
    };
    const auto catalogue = catalogueOf(records);
    const QString selection = QString::fromUcs4(U"𠀂：") + "甲乙丙丁戊己庚辛壬癸，子丑寅卯辰巳午未申酉";
    const auto hits = search::findParallelHits(*catalogue, selection, {});
    QVERIFY(hits.ok());
    // The content has 𠀀, 𠀁, the comma, 其 and 後 before 甲, five code points, so start is 5; the
    // selection has 𠀂 and the colon before it, so sel is 2. Only the first clause occurs, so the
    // hit is a part with distance 0.
    QCOMPARE(describeAll(*catalogue, hits.value()), QStringList{"a\\1.htm 5+10 sel 2+10 ed 0 part 甲乙丙丁戊己庚辛壬癸"});
}

void ParallelsTest::alignmentAgainstReference_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<int>("similarity");
    QTest::addColumn<bool>("variants");
    QTest::newRow("exact copy twice") << "甲乙丙丁" << "子甲乙丙丁丑甲乙丙丁" << 4 << 800 << false;
    // A whole of 10 with one change scores 1 - 2/20 = 0.9, which is at least 0.8, so it is
    // reported instead of the exact part made of the first nine.
    QTest::newRow("a change at the end: whole wins over the part before it")
        << "甲乙丙丁戊己庚辛壬癸" << "甲乙丙丁戊己庚辛壬子" << 8 << 800 << false;
    QTest::newRow("repeated characters: ties") << "之之之之之之" << "之之之之之之之之之之之之之之" << 3 << 800 << false;
    QTest::newRow("the selection's parts swapped") << "甲乙丙丁戊己庚辛" << "戊己庚辛子甲乙丙丁" << 4 << 800 << false;
    QTest::newRow("insertions and deletions") << "甲乙丙丁戊己庚辛壬癸子丑" << "甲丙丁戊X己庚辛壬Y癸子丑" << 6 << 700 << false;
    // Four of eight changed gives 1 - 8/16 = 0.5, above the 0.3 asked for.
    QTest::newRow("low similarity") << "甲乙丙丁戊己庚辛" << "甲X丙Y戊Z庚W" << 2 << 300 << false;
    QTest::newRow("variant mates") << "人參三兩" << "用人蔘三兩半" << 3 << 800 << true;
    QTest::newRow("similarity 0") << "甲乙丙" << "丁戊己甲" << 2 << 0 << false;
    // At similarity 0, a whole passage of at least the minimum qualifies even with no character in
    // common.
    QTest::newRow("similarity 0: a whole passage with no character in common") << "甲乙丙丁" << "子丑寅卯辰" << 4 << 0 << false;
    // The copy with X scores 1 - 2/10 = 0.8, under the 0.99 asked for.
    QTest::newRow("highest similarity allowed") << "甲乙丙丁戊" << "甲乙丙丁戊甲乙X丁戊" << 5 << 990 << false;
}

void ParallelsTest::alignmentAgainstReference()
{
    QFETCH(QString, selection);
    QFETCH(QString, text);
    QFETCH(int, minLength);
    QFETCH(int, similarity);
    QFETCH(bool, variants);
    // Holds the minimum length, the similarity in thousandths and whether variants count; the
    // fields are read back below as minLength and similarityMille.
    const search::PassageRule rule{minLength, similarity, variants};
    const search::PassageAligner aligner(prepared(selection), rule);
    // One scratch can serve several align calls, as in the random test where it is reused for all
    // 300 rounds, so align must not depend on what an earlier call left in it.
    search::PassageAligner::Scratch scratch;
    const testing::ReferencePassages reference(prepared(selection), prepared(text), rule);
    // Hits are compared as whole vectors, so their order and every field must agree.
    QCOMPARE(aligner.align(prepared(text), scratch), reference.hits());
}

void ParallelsTest::randomAlignmentAgainstReference()
{
    // Texts over a few characters, so that passages, ties and near misses abound.
    std::mt19937 random(20240601);
    const std::u32string alphabet = U"甲乙丙丁戊";
    auto text = [&](std::size_t length) {
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(alphabet[random() % alphabet.size()]);
        return out;
    };
    search::PassageAligner::Scratch scratch;
    for (int round = 0; round < 300; ++round) {
        // Selections of 2 to 11 characters and texts of 0 to 15 characters before any copy goes
        // in.
        const std::vector<char32_t> q = text(2 + random() % 10);
        std::vector<char32_t> t = text(random() % 16);
        // Often a changed copy of the selection inside.
        if (random() % 2) {
            std::vector<char32_t> copy = q;
            for (char32_t& c : copy) {
                if (random() % 5 == 0)
                    c = alphabet[random() % alphabet.size()];
            }
            // An empty text takes the copy at 0, which also keeps random() % t.size() from
            // dividing by zero.
            t.insert(t.begin() + std::ptrdiff_t(t.empty() ? 0 : random() % t.size()), copy.begin(), copy.end());
        }
        const int similarities[] = {0, 500, 600, 750, 800, 900, 990};
        // Minimum length is 1 to 6, and similarity is one of seven values from 0 up to 990
        // thousandths.
        const search::PassageRule rule{int(1 + random() % 6), similarities[random() % 7], false};
        const search::PassageAligner aligner(q, rule);
        const testing::ReferencePassages reference(q, t, rule);
        const auto got = aligner.align(t, scratch);
        if (got != reference.hits()) {
            QFAIL(qPrintable(QStringLiteral("round %1: %2 against %3, L %4, S %5: %6 hits, reference %7")
                                 .arg(round)
                                 .arg(QString::fromUcs4(q.data(), qsizetype(q.size())))
                                 .arg(QString::fromUcs4(t.data(), qsizetype(t.size())))
                                 .arg(rule.minLength)
                                 .arg(rule.similarityMille)
                                 .arg(got.size())
                                 .arg(reference.hits().size())));
        }
        // Every whole passage and part overlaps a hit.
        for (std::size_t i = 0; i <= q.size(); ++i)
            for (std::size_t j = i; j <= q.size(); ++j)
                for (std::size_t s = 0; s <= t.size(); ++s)
                    for (std::size_t e = s; e <= t.size(); ++e) {
                        // The reference says whether selection span [i, j) against text span [s,
                        // e) qualifies as a passage, and every one that does must overlap some
                        // returned hit. With at most 11 and 26 characters, the four nested loops
                        // stay small.
                        if (!reference.qualifies(i, j, s, e))
                            continue;
                        const bool covered = std::any_of(got.begin(), got.end(), [&](const search::AlignedPassage& h) {
                            // Half-open spans overlap when each begins before the other ends.
                            return h.begin < e && s < h.end;
                        });
                        QVERIFY2(covered, qPrintable(QStringLiteral("round %1: [%2,%3) of the text").arg(round).arg(s).arg(e)));
                    }
    }
}

void ParallelsTest::finderAgainstEveryRecord_data()
{
    QTest::addColumn<int>("minLength");
    QTest::addColumn<double>("similarity");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<int>("selectionLength");
    QTest::newRow("defaults, a clause") << 8 << 0.8 << false << 30;
    QTest::newRow("defaults, a long selection") << 8 << 0.8 << false << 200;
    QTest::newRow("variants") << 8 << 0.8 << true << 60;
    QTest::newRow("short minimum, high similarity") << 4 << 0.95 << false << 40;
    QTest::newRow("similarity 0.6: the last the pairs can prove") << 6 << 0.6 << false << 50;
    QTest::newRow("similarity 0.5: no filter") << 8 << 0.5 << false << 50;
}

void ParallelsTest::finderAgainstEveryRecord()
{
    QFETCH(int, minLength);
    QFETCH(double, similarity);
    QFETCH(bool, variants);
    QFETCH(int, selectionLength);
    // A library of random text over a small alphabet (with simplified forms, so variants
    // matter), where copies of stretches of the selection are planted with changes.
    std::mt19937 random(7 + selectionLength);
    const QString alphabet = QStringLiteral("之而不其者也人參蔘参湯汤發发熱热桂枝芍藥甘草大棗生薑");
    auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[int(random() % std::uint32_t(alphabet.size()))];
        return s;
    };
    const QString selection = randomText(selectionLength);
    QVector<testing::StoreRecord> records;
    for (int r = 0; r < 300; ++r) {
        QString content = randomText(int(random() % 120));
        // One record in three gets a copy of up to 65 characters taken from a random place in the
        // selection. Each character has a 1 in 30 chance of being changed, of having a comma put
        // before it, and of being removed.
        if (random() % 3 == 0) {
            const int from = int(random() % std::uint32_t(selection.size()));
            QString copy = selection.mid(from, 6 + int(random() % 60));
            for (int k = 0; k < copy.size(); ++k) {
                const std::uint32_t roll = random() % 30;
                if (roll == 0)
                    copy[k] = alphabet[int(random() % std::uint32_t(alphabet.size()))];
                else if (roll == 1)
                    copy.insert(k, QStringLiteral("，"));
                else if (roll == 2)
                    copy.remove(k, 1);
            }
            content.insert(int(random() % std::uint32_t(content.size() + 1)), copy);
        }
        // Records spread over seven books by r % 7, and each path names its book folder and record
        // number.
        records.push_back({QStringLiteral("書%1 卷").arg(r % 7), QStringLiteral("b%1\\%2.htm").arg(r % 7).arg(r), content,
                           "2020-01-01 00:00:00", {}});
    }
    const auto catalogue = catalogueOf(records);
    const auto index = search::ContentIndex::build(*catalogue, 64);
    search::ParallelOptions options;
    options.minLength = minLength;
    options.similarity = similarity;
    options.variants = variants;
    // The same hits are sought three ways: by aligning every record, by the finder scanning
    // without an index, and by the finder with one. All three must agree.
    const auto every = search::alignEveryRecord(*catalogue, selection, options);
    const auto scanned = search::findParallelHits(*catalogue, selection, options);
    options.index = index.get();
    const auto indexed = search::findParallelHits(*catalogue, selection, options);
    QVERIFY(every.ok() && scanned.ok() && indexed.ok());
    QVERIFY2(!every.value().empty(), "the planted copies make hits");
    // Descriptions are compared first so that a failure prints readable lines; the vector equality
    // after them compares the hits themselves.
    QCOMPARE(describeAll(*catalogue, indexed.value()), describeAll(*catalogue, every.value()));
    QCOMPARE(describeAll(*catalogue, scanned.value()), describeAll(*catalogue, every.value()));
    QVERIFY(indexed.value() == every.value());
}

void ParallelsTest::filterNeverDropsAHit()
{
    // Hits at the edge of what the filter lets through: an exact copy of exactly L
    // characters, and copies with as many differences as their length allows.
    struct Case {
        const char* selection;
        const char* text;
        int minLength;
        // In thousandths, divided by 1000 for the options.
        int similarity;
    };
    const Case cases[] = {
        {"甲乙丙丁戊己庚辛", "子甲乙丙丁戊己庚辛丑", 8, 800},               // L characters, L - 1 pairs
        {"甲乙丙丁戊己庚辛壬癸子丑寅", "甲乙丙丁戊己X辛壬癸子丑寅", 8, 800},  // 13 with one change
        {"甲乙丙丁戊己庚辛壬", "甲乙丙丁X戊己庚辛壬", 8, 800},             // a whole of 9 with one insertion
        {"甲乙丙丁戊", "甲乙X丁戊", 4, 800},                           // whole, 5 with one change
        {"甲乙丙丁戊己", "甲X丙丁Y己", 6, 600},                         // whole at S 0.6
    };
    for (const Case& c : cases) {
        // A second record of unrelated text makes the index hold more than the one record with the
        // copy.
        const QVector<testing::StoreRecord> records{{"甲", "a\\1.htm", QString::fromUtf8(c.text), "2020-01-01 00:00:00", {}},
                                                    {"乙", "b\\1.htm", "無關的文字", "2020-01-01 00:00:00", {}}};
        const auto catalogue = catalogueOf(records);
        const auto index = search::ContentIndex::build(*catalogue);
        search::ParallelOptions options;
        options.minLength = c.minLength;
        options.similarity = c.similarity / 1000.0;
        const auto every = search::alignEveryRecord(*catalogue, QString::fromUtf8(c.selection), options);
        options.index = index.get();
        const auto indexed = search::findParallelHits(*catalogue, QString::fromUtf8(c.selection), options);
        // Each case has exactly one hit, and the indexed finder must return that same hit.
        QVERIFY2(every.value().size() == 1, c.text);
        QVERIFY2(indexed.value() == every.value(), c.text);
    }
}

void ParallelsTest::pairFilterExample()
{
    const search::PassageAligner aligner(prepared("桂枝湯主之"), {4, 800, false});
    const search::PairFilter filter(aligner);
    QCOMPARE(filter.pairsNeeded(), std::size_t(2));
    using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // This text shares 桂枝 and 湯主 with the selection, but from 桂 at 0 to 主 at 6 they cover 7
    // characters, wider than any window, so there is no span.
    QCOMPARE(filter.spans(prepared("桂枝加葛根湯主治")), Spans{});
    // 湯主 and 主之, the two pairs needed, lie in one window, so the whole text is a span.
    QCOMPARE(filter.spans(prepared("白朮湯主之")), (Spans{{0, 5}}));
    // A part's window of 4 (桂枝湯主), a whole passage's of 5 or 6 (與桂枝湯主, 桂枝湯主治).
    QCOMPARE(filter.spans(prepared("與桂枝湯主治。甲乙丙丁戊己庚辛壬癸子丑")), (Spans{{0, 7}}));
    // 桂枝湯主 sits at 22 to 26, after 22 characters; the span starts at 20, reaching back to a window
    // of 6 ending at 26.
    QCOMPARE(filter.spans(prepared("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥桂枝湯主")), (Spans{{20, 26}}));
}

void ParallelsTest::reuseMapOfARecord()
{
    const auto catalogue = catalogueOf(testing::plantedRecords());
    const auto index = search::ContentIndex::build(*catalogue);
    search::ParallelOptions options;
    options.index = index.get();
    const auto passages = search::reuseMap(*catalogue, 0, options);
    QVERIFY(passages.ok());
    QStringList got;
    for (const search::ReusedPassage& p : passages.value())
        got << QStringLiteral("%1+%2 %3 records %4 books %5 best %6")
                   .arg(p.start)
                   .arg(p.length)
                   .arg(p.text)
                   .arg(p.records)
                   .arg(p.books)
                   .arg(p.similarity, 0, 'f', 3);
    // 外臺 holds the clause (為 changed to 曰) right before the passage, as this record does
    // (with 又云 between): one hit over both, which joins the hits of the passage in 金匱,
    // 千金, 醫宗金鑑 and the other chapter of 傷寒論 into one passage of the record.
    const QString both = testing::plantedClause() + testing::plantedPassage().chopped(1);
    QCOMPARE(got, QStringList{QStringLiteral("0+%1 %2 records 5 books 5 best 1.000").arg(both.size()).arg(both)});
    // The 6 hits come from 5 records, since the other chapter of 傷寒論 gives two parts, as
    // plantedCopies expects.
    QCOMPARE(passages.value().front().hits.size(), std::size_t(6));
}

void ParallelsTest::diff_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("passage");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<QString>("runs");
    QTest::newRow("same") << "桂枝湯" << "桂枝湯" << false << "=桂枝湯";
    QTest::newRow("one changed at the end") << "桂枝湯主之" << "桂枝湯主治" << false << "=桂枝湯主 ~之/治";
    // Punctuation is never compared; it stands in a skipped run with whatever punctuation faces
    // it, or with none.
    QTest::newRow("punctuation on one side") << "桂枝，芍藥" << "桂枝芍藥" << false << "=桂枝 ·，/ =芍藥";
    QTest::newRow("punctuation on both sides") << "桂枝，芍藥。" << "桂枝、芍藥" << false << "=桂枝 ·，/、 =芍藥 ·。/";
    QTest::newRow("variants on") << "人參三兩" << "人蔘二兩" << true << "=人 ≈參/蔘 ~三/二 =兩";
    // Without variants, 參 and 蔘 differ, and that change joins the neighbouring 三/二 into one run.
    QTest::newRow("variants off") << "人參三兩" << "人蔘二兩" << false << "=人 ~參三/蔘二 =兩";
    QTest::newRow("insertion") << "發熱惡寒" << "發熱而惡寒" << false << "=發熱 +/而 =惡寒";
    QTest::newRow("deletion") << "發熱汗出" << "發汗出" << false << "=發 -熱/ =汗出";
    // Either 之 could be the deleted one, and the diff takes the first.
    QTest::newRow("a gap as early as it can stand") << "之之乎" << "之乎" << false << "-之/ =之乎";
    QTest::newRow("insertion and change") << "陽浮而陰弱" << "陽脈浮而陰脈強" << false << "=陽 +/脈 =浮而陰 +/脈 ~弱/強";
    // With an empty passage every character is deleted and the comma is still skipped.
    QTest::newRow("empty passage") << "甲，乙" << "" << false << "-甲/ ·，/ -乙/";
    // Letters are compared folded, A with a and b with B, but the runs carry each side's own text.
    QTest::newRow("Latin letters by their folding") << "Abc" << "aBd" << false << "=Ab ~c/d";
    QTest::newRow("leading punctuation") << "「甲乙" << "甲乙」" << false << "·「/ =甲乙 ·/」";
}

void ParallelsTest::diff()
{
    QFETCH(QString, selection);
    QFETCH(QString, passage);
    QFETCH(bool, variants);
    QFETCH(QString, runs);
    QCOMPARE(runsText(search::diffPassages(selection, passage, variants)), runs);
}

void ParallelsTest::diffKeepsBothTexts()
{
    // Every character in exactly one run, in order, whatever the texts.
    std::mt19937 random(99);
    // Ideographs, punctuation, a variant pair, a Latin letter and an astral character, so every
    // kind of run can occur.
    const std::u32string alphabet = U"甲乙丙，。參蔘a𠀀";
    for (int round = 0; round < 200; ++round) {
        QString a;
        QString b;
        for (std::uint32_t k = random() % 12; k > 0; --k)
            a += QString::fromUcs4(alphabet.data() + random() % alphabet.size(), 1);
        for (std::uint32_t k = random() % 12; k > 0; --k)
            b += QString::fromUcs4(alphabet.data() + random() % alphabet.size(), 1);
        QString joinedA;
        QString joinedB;
        // Odd rounds compare with variants and even rounds without.
        for (const DiffRun& r : search::diffPassages(a, b, round % 2)) {
            joinedA += r.selection;
            joinedB += r.passage;
        }
        // Joining each side of the runs gives back that text, so no character is lost, repeated or
        // moved.
        QCOMPARE(joinedA, a);
        QCOMPARE(joinedB, b);
    }
}

void ParallelsTest::selectionTooLong()
{
    const auto catalogue = catalogueOf(testing::plantedRecords());
    // One character more than the limit, each of them U+4E00; the error must name the limit.
    const QString longText(int(search::MaxPassageSelection) + 1, QChar(0x4E00));
    const auto hits = search::findParallelHits(*catalogue, longText, {});
    QVERIFY(!hits.ok());
    QVERIFY(hits.error().contains(QString::number(search::MaxPassageSelection)));
}

void ParallelsTest::selectionShorterThanMinimum()
{
    // 7 characters and punctuation: a part needs 8, so nothing, though the text holds it.
    const auto catalogue = catalogueOf(testing::plantedRecords());
    const auto hits = search::findParallelHits(*catalogue, QStringLiteral("陽浮者，熱自發，陰"), {});
    QVERIFY(hits.ok());
    QVERIFY(hits.value().empty());
    QCOMPARE(search::comparedCharacters(QStringLiteral("陽浮者，熱自發，陰")), 7);
}

void ParallelsTest::cancelled()
{
    const auto catalogue = catalogueOf(testing::plantedRecords());
    // Set before the call, so the finder stops and reports an error instead of hits.
    std::atomic<bool> cancel{true};
    search::ParallelOptions options;
    options.cancel = &cancel;
    QVERIFY(!search::findParallelHits(*catalogue, testing::plantedPassage(), options).ok());
}

void ParallelsTest::recordByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("record");
    QTest::newRow("as stored") << "jin\\021.htm" << 1;
    // Lookup treats a slash as a backslash and ignores letter case.
    QTest::newRow("slash and letter case") << "JIN/021.HTM" << 1;
    // A folder alone names no record.
    QTest::newRow("a path that names a folder only") << "jin" << -1;
    QTest::newRow("none") << "jin\\022.htm" << -1;
}

void ParallelsTest::recordByPath()
{
    QFETCH(QString, path);
    QFETCH(int, record);
    const auto catalogue = catalogueOf(testing::plantedRecords());
    const std::optional<std::uint32_t> found = search::recordWithPath(*catalogue, path);
    QCOMPARE(found ? int(*found) : -1, record);
}

void ParallelsTest::preparedAsTheSearchPreparesIt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ideographs and punctuation") << QByteArray("太陽病，發熱。「汗出」　惡風");
    QTest::newRow("Latin letters in either case") << QByteArray("Abc ÉTÉ ß Ω");
    QTest::newRow("bytes that are no UTF-8") << QByteArray("甲\xe4\xb8乙\xff\xfd丙\x80");
    QTest::newRow("ideographs at the edges of the fast range") << QByteArray("\xe3\x90\x80\xe4\xb7\x80\xe9\xbf\xbf\xe3\x8f\xbf");
    QTest::newRow("beyond the BMP") << QByteArray("𠀀，𪚥");
    QTest::newRow("marks the search skips and keeps") << QByteArray("桂∶芍○〇□■△");
    QTest::newRow("controls") << QByteArray("甲\t乙\r\n丙\x01");
    QTest::newRow("empty") << QByteArray();
}

void ParallelsTest::preparedAsTheSearchPreparesIt()
{
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const search::PreparedText expected = search::prepareUtf8(view, true);
    search::PreparedText got;
    got.chars = {U'x', U'y'};  // what a text before left in the buffers
    // preparePassageText must replace what the buffers held and give the same characters, origins
    // and widths as prepareUtf8 with its flag set.
    search::preparePassageText(view, got);
    QVERIFY(got.chars == expected.chars);
    QVERIFY(got.origin == expected.origin);
    QVERIFY(got.width == expected.width);
}

void ParallelsTest::ideographsNeitherSkippedNorFolded()
{
    // Each code point from U+3400 to U+9FFF is checked, and a failure names the first offender in
    // hex.
    for (char32_t c = 0x3400; c <= 0x9FFF; ++c) {
        if (search::isSkippedByPunctuationBlindSearch(c) || search::jetFold(c) != c)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(quint32(c), 4, 16)));
    }
}

// A core application is enough, since no test here needs a GUI.
QTEST_GUILESS_MAIN(ParallelsTest)
#include "parallels_test.moc"
