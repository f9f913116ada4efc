/*
 * Checks a content index over one fixed catalogue against the plain LikeScanner scan and against
 * its own consistency rules. initTestCase must run first: it fills m_catalogue and builds
 * m_indexes at several block sizes and thread counts, and every later slot reads both. Lookups are
 * judged by their kind: an exact answer must equal the scanned matches, and candidates must hold
 * every match while their sure records all match. Whole searches through searchCatalogue must
 * return the same records with or without an index. Further slots damage the index parts to see
 * them refused or read within bounds, and rebuild on more threads to see identical parts.
 */
#include "search/engine/cataloguesearch.h"
#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/query/likescanner.h"

#include <QTest>

#include <algorithm>

using namespace orlemis::search;

// The index must find exactly what the scan finds, for every kind of pattern, with blocks
// small enough that characters and pairs fall across block boundaries; and it must answer
// the lookups it claims to answer without reading text.
class ContentIndexTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every other slot; the records and indexes built here are shared by all of them
    // and never changed afterwards.
    void initTestCase();
    void sameRecordsAsTheScan_data();
    void sameRecordsAsTheScan();
    void lookupKinds_data();
    void lookupKinds();
    void skipPairsOfCommonCharactersAreExact();
    void punctuationBlindCandidatesHoldEveryMatch_data();
    void punctuationBlindCandidatesHoldEveryMatch();
    void unsoundPartsAreRefused_data();
    void unsoundPartsAreRefused();
    void damagedListsStayInBounds();
    void sameIndexOnAnyNumberOfThreads();

private:
    Catalogue m_catalogue;
    // All indexes are built over m_catalogue; m_indexes.back() uses the default block size on
    // three threads and is the one lookupKinds asks.
    std::vector<std::shared_ptr<const ContentIndex>> m_indexes;  // several block sizes
};

void ContentIndexTest::initTestCase()
{
    // The texts mix null and empty contents, astral characters, Latin letters in both cases, long
    // s and ß, and bytes that are not valid UTF-8, so each kind of unit can meet a block boundary.
    const std::vector<Catalogue::Value> texts = {
        "病人發熱頭痛，惡寒。人參三錢",
        "Fever and HEADACHE; it's 5% [x] a_b",
        std::nullopt,
        "",
        "發熱而渴，人蔘湯主之",
        "fever it''s ÀÉÎ àéî ſ Straße",
        "桂枝湯 麻黃湯 [桂麻]黃湯",
        "𠀀𠀁 outside the BMP 發",
        "\xe4\xba invalid \xff bytes \xe4\xba\xba\xe5",
        "人",
        "參人",
        "桂枝，\n芍藥「甘草」 三兩",
        "桂枝 芍 藥",
        "桂枝湯∶方∙芍藥○甘草〇人參□黃芩",
        // A literal beside a gap or a negated class, at the record's edges too.
        "咳嗽", "咳", "咳嗽咳", "久咳不已", "咳咳嗽", "嗽咳", "中x湯", "中\n，湯", "x中湯", "中湯中", "中ab湯",
    };
    // Every record gets the same subject, path and date; only the content matters to the index.
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_catalogue.append("s", "h", texts[i], "d");
    // A long record, so one record spans many blocks.
    std::string longText;
    // Piece 0 and every 97th piece after it is 人參湯 (9 bytes), the rest 之乎者也 (12 bytes), about 36
    // KB in all, so even default-sized blocks split this one record many times.
    for (int i = 0; i < 3000; ++i)
        longText += i % 97 == 0 ? "人參湯" : "之乎者也";
    m_catalogue.append("s", "h", longText, "d");
    // Block sizes of 1, 2 and 5 bytes are smaller than one CJK character, so characters and the
    // pairs built from them are cut across blocks; all four are built on one thread.
    for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(5), ContentIndex::DefaultBlockBytes})
        m_indexes.push_back(ContentIndex::build(m_catalogue, block, nullptr, 1));
    // Keys shared out between threads.
    m_indexes.push_back(ContentIndex::build(m_catalogue, 3, nullptr, 2));
    // Three threads at the default block size make the last index, and lookupKinds relies on it
    // being last.
    m_indexes.push_back(ContentIndex::build(m_catalogue, ContentIndex::DefaultBlockBytes, nullptr, 3));
}

void ContentIndexTest::sameRecordsAsTheScan_data()
{
    QTest::addColumn<QStringList>("patterns");
    // Each pattern becomes its own row, named by its UTF-8 text; the rows after these combine
    // several patterns in one statement.
    const QStringList single = {
        "%發%", "%發熱%", "%發熱頭痛%", "%人參湯%", "%人[參蔘]%", "%人[參蔘]湯%", "%[桂麻]黃湯%", "%[參蔘]%",
        "%fever%", "%FEVER%", "%Fe_er%", "%àéî%", "%ÀÉÎ%", "%straSSe%", "%ſ%", "%s%", "%it's%", "%it''s%",
        "%[!a]t%", "%[x]%", "%[[]x]%", "%[]%", "%5[%]%", "%[_]%", "%%", "%_%", "發熱", "%發熱", "發%",
        "%𠀀𠀁%", "%\xe4\xba\xba%", "%人%", "%參人%", "%人參%", "%之乎%", "%也之%", "%[a-f]ever%",
        "%[人參][參湯]%", "%熱頭痛，惡寒。人參三錢x%", "%發%熱%", "%發%熱%頭%痛%", "%人%參%湯%", "%湯%人%",
        "%s%t%r%", "%人_參%", "%之乎%人參%", "%發熱%[!x]%惡寒%", "%桂%黃%湯%", "%湯∶方%", "%湯方%",
        // Two literals one, two or three apart (skip pairs), with classes, at the edges.
        "%之_者%", "%之__也%", "%乎__乎%", "%之___之%", "%也_乎%", "%中_湯%", "%中__湯%", "%中___湯%",
        "%中_湯_%", "%_中_湯%", "中_湯", "%中_湯", "中_%", "%人_湯%", "%發_頭%", "%熱__痛%", "%桂[枝]湯%",
        "%桂_湯%", "%[桂麻]_湯%", "%[之也]_[者乎]%", "%之_者_之%", "%之_[者乎]__也%", "%F_V%", "%a_b%",
        "%𠀀_%", "%\xe4\xba_%", "%_\xe5%", "%枝_\n%", "%中[!x]湯%", "%中[一-龥]湯%", "%之_%也_乎%",
        // A literal beside a gap or a negated class.
        "%咳[!嗽]%", "%[!嗽]咳%", "%咳[!嗽久]%", "%咳_%", "%_咳%", "%人[!參]%", "%[!人]參%", "%參_%",
        "%_人%", "%人_%", "%[咳參][!嗽]%", "%[!a]t%", "%中[!湯]%", "%咳[!嗽]", "咳[!嗽]%", "%咳[!一-龥]%",
    };
    for (const QString& p : single)
        QTest::newRow(p.toUtf8().constData()) << QStringList{p};
    // Pairs of patterns where one can be indexed and the other must be scanned, or nothing at all
    // is shared, so the combined search has to merge both ways of answering.
    QTest::newRow("two") << QStringList{"%發熱%", "%人[參蔘]%"};
    QTest::newRow("indexed and scanned") << QStringList{"%發%", "%_%"};
    QTest::newRow("empty and literal") << QStringList{"%%", "%fever%"};
    QTest::newRow("nothing in common") << QStringList{"%桂枝%", "%fever%", "%[!a]%"};
    QTest::newRow("gaps and a negated class") << QStringList{"%咳[!嗽]%", "%之_者%", "%咳_%"};
    QTest::newRow("negated classes") << QStringList{"%咳[!嗽]%", "%[!咳]嗽%"};
}

void ContentIndexTest::sameRecordsAsTheScan()
{
    QFETCH(QStringList, patterns);
    // Each lookup keeps its word: exact records are the matches, candidates hold them all,
    // and the records it is sure of do match.
    for (const QString& p : patterns) {
        const std::string pattern = p.toStdString();
        // The scanner over every non-null record gives the ground truth; matching comes out in
        // ascending record order because r only grows.
        const LikeScanner scanner(pattern);
        std::vector<std::uint32_t> matching;
        for (std::size_t r = 0; r < m_catalogue.size(); ++r) {
            if (const Catalogue::Value v = m_catalogue.content(r); v && scanner.matches(*v))
                matching.push_back(std::uint32_t(r));
        }
        for (const auto& index : m_indexes) {
            // Both lookup and holding are held to the same rules for each index.
            for (const ContentIndex::Lookup& l : {index->lookup(pattern, scanner), index->holding(pattern, scanner)}) {
                using Kind = ContentIndex::Lookup::Kind;
                if (l.kind == Kind::Exact)
                    QCOMPARE(l.records, matching);
                // Everything and Scan kinds carry no record list to check here, so only Candidates
                // goes on.
                if (l.kind != Kind::Candidates)
                    continue;
                // std::includes needs both ranges sorted, so this also depends on the index
                // returning records in ascending order.
                QVERIFY(std::includes(l.records.begin(), l.records.end(), matching.begin(), matching.end()));
                // Every record the lookup is sure of must really match, while records and sure
                // together bracket the matches from above and below.
                QVERIFY(std::includes(matching.begin(), matching.end(), l.sure.begin(), l.sure.end()));
            }
        }
    }
    // The plan is run once by scanning alone; every index must then give exactly that list, for
    // All as well as Any.
    for (const auto match : {StatementPlan::Match::All, StatementPlan::Match::Any}) {
        StatementPlan plan;
        plan.match = match;
        for (const QString& p : patterns)
            plan.patterns.push_back(p.toStdString());
        const std::vector<std::uint32_t> scanned = searchCatalogue(m_catalogue, plan);
        for (const auto& index : m_indexes) {
            SearchOptions options;
            options.index = index.get();
            QCOMPARE(searchCatalogue(m_catalogue, plan, options), scanned);
        }
    }
}

void ContentIndexTest::lookupKinds_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("kind");
    using Kind = ContentIndex::Lookup::Kind;
    // Single characters, pairs, classes and Latin letters are expected to be answered exactly
    // without reading text; three or more characters only narrow to candidates.
    QTest::newRow("one character") << "%發%" << int(Kind::Exact);
    QTest::newRow("two characters") << "%人參%" << int(Kind::Exact);
    QTest::newRow("a class") << "%[參蔘]%" << int(Kind::Exact);
    QTest::newRow("a character and a class") << "%人[參蔘]%" << int(Kind::Exact);
    QTest::newRow("Latin letters") << "%fe%" << int(Kind::Exact);
    QTest::newRow("three characters") << "%發熱頭%" << int(Kind::Candidates);
    QTest::newRow("characters spread by %") << "%發%熱%頭%" << int(Kind::Candidates);
    QTest::newRow("runs around a wildcard") << "%發熱_頭痛%" << int(Kind::Candidates);
    // A pattern of only % matches every non-null record, so no lookup is needed.
    QTest::newRow("empty") << "%%" << int(Kind::Everything);
    // Without any literal character the index has nothing to look up, and the records must be
    // scanned.
    QTest::newRow("no literal") << "%_%" << int(Kind::Scan);
    QTest::newRow("negated class") << "%[!a]%" << int(Kind::Scan);
    QTest::newRow("common characters three apart") << "%中___湯%" << int(Kind::Candidates);
    QTest::newRow("a rare character one apart") << "%發_頭%" << int(Kind::Candidates);
    QTest::newRow("a gap at the end") << "%中_湯_%" << int(Kind::Candidates);
    QTest::newRow("a negated class between") << "%中[!x]湯%" << int(Kind::Candidates);
    QTest::newRow("a literal and a negated class") << "%咳[!嗽]%" << int(Kind::Candidates);
}

void ContentIndexTest::lookupKinds()
{
    QFETCH(QString, pattern);
    QFETCH(int, kind);
    const std::string p = pattern.toStdString();
    const LikeScanner scanner(p);
    // The kind is taken only from the last index, the default block size built on three threads.
    QCOMPARE(int(m_indexes.back()->lookup(p, scanner).kind), kind);
}

// 中 and 湯 are in most blocks here: their skip pairs are listed, and answer exactly.
void ContentIndexTest::skipPairsOfCommonCharactersAreExact()
{
    // Record 0 has one character between 中 and 湯, record 1 two, record 2 none, record 3 one after
    // a leading x.
    Catalogue catalogue;
    for (const char* text : {"中x湯", "中ab湯", "中湯", "x中y湯"})
        catalogue.append("s", "h", std::string(text), "d");
    // Built with the default arguments, unlike the shared indexes.
    const auto index = ContentIndex::build(catalogue);
    using Kind = ContentIndex::Lookup::Kind;
    using Records = std::vector<std::uint32_t>;
    // %中_湯% must return records 0 and 3, and %中__湯% only record 1; 中湯 with nothing between matches
    // neither.
    for (const auto& [pattern, records] : {std::pair<std::string, Records>{"%中_湯%", {0, 3}}, {"%中__湯%", {1}}}) {
        const LikeScanner scanner(pattern);
        const ContentIndex::Lookup l = index->lookup(pattern, scanner);
        QCOMPARE(int(l.kind), int(Kind::Exact));
        QCOMPARE(l.records, records);
    }
}

// Every record where the punctuation-blind matcher finds the keyword is a candidate (and
// the index does narrow: a keyword in no record has none).
void ContentIndexTest::punctuationBlindCandidatesHoldEveryMatch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("found");  // whether some record holds it
    for (const char* k : {"桂枝芍藥", "枝芍", "芍藥甘草三兩", "頭痛惡寒人參", "寒人", "發熱", "人[參蔘]", "[參蔘]湯",
                          "fever", "HEADACHEits", "桂_芍", "人參湯之", "湯方", "方芍藥甘草", "草〇人參", "參_黃"})
        QTest::newRow(k) << QString::fromUtf8(k) << true;
    // 〇 and □ hold a place: they are not skipped.
    for (const char* k : {"龍蝦", "itss", "甘草人參", "人參黃芩"})
        QTest::newRow(k) << QString::fromUtf8(k) << false;
}

void ContentIndexTest::punctuationBlindCandidatesHoldEveryMatch()
{
    QFETCH(QString, keyword);
    QFETCH(bool, found);
    // Ground truth comes from KeywordMatcher on each non-null record, not from a LIKE scan.
    const KeywordMatcher matcher(keyword, MatchOptions{false, true});
    std::vector<std::uint32_t> matching;
    for (std::size_t r = 0; r < m_catalogue.size(); ++r) {
        if (const Catalogue::Value v = m_catalogue.content(r); v && matcher.occursInUtf8(*v, true))
            matching.push_back(std::uint32_t(r));
    }
    // The found column guards the rows themselves: a keyword meant to occur must really occur, and
    // one meant to be absent must not.
    QCOMPARE(!matching.empty(), found);
    for (const auto& index : m_indexes) {
        // The keyword reaches the index in the matcher's jetForm, so both sides see the same form
        // of the keyword.
        const auto candidates = index->punctuationBlindCandidates(matcher.jetForm(false).toStdString());
        // A null result would mean the index declined to answer; here every keyword must get a
        // list.
        QVERIFY(candidates);
        QVERIFY(std::includes(candidates->begin(), candidates->end(), matching.begin(), matching.end()));
        // The other absent keywords are built from characters that do occur, so candidates may
        // remain for them; only 龍蝦 must have none.
        if (keyword == QStringLiteral("龍蝦"))
            QVERIFY(candidates->empty());
    }
}

// Parts as a damaged cache file could hold them: each change breaks one rule the lookups
// rely on, and the index over them is refused.
void ContentIndexTest::unsoundPartsAreRefused_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("one key more than the buckets hold") << 0;
    QTest::newRow("bucket keys out of order") << 1;
    QTest::newRow("a bucket starts past the lists") << 2;
    QTest::newRow("the lists end early") << 3;
    QTest::newRow("a block of a missing record") << 4;
    QTest::newRow("blocks out of record order") << 5;
    QTest::newRow("record sizes against the content") << 6;
    QTest::newRow("fewer record sizes than records") << 7;
}

void ContentIndexTest::unsoundPartsAreRefused()
{
    QFETCH(int, damage);
    // The front index, one-byte blocks on one thread, supplies the parts to damage.
    const ContentIndex& index = *m_indexes.front();
    const ContentIndex::Parts sound = index.parts();
    // At least three bucket keys are needed so that swapping keys 1 and 2 is possible.
    QVERIFY(sound.bucketKeys.size() > 2);
    // The undamaged parts must pass both the check and the build, so a refusal below comes from
    // the damage alone.
    QVERIFY(ContentIndex::partsAreSound(sound, m_catalogue.size()));
    QVERIFY(ContentIndex::overParts(nullptr, sound, m_catalogue.size()));

    // The four lists are copied into vectors that can be changed and are assigned back into parts
    // below, whichever case is chosen.
    std::vector<std::uint64_t> bucketKeys(sound.bucketKeys.begin(), sound.bucketKeys.end());
    std::vector<std::uint64_t> bucketOffsets(sound.bucketOffsets.begin(), sound.bucketOffsets.end());
    std::vector<std::uint32_t> blockRecord(sound.blockRecord.begin(), sound.blockRecord.end());
    std::vector<std::uint32_t> recordBytes(sound.recordBytes.begin(), sound.recordBytes.end());
    ContentIndex::Parts parts = sound;
    switch (damage) {
    // One key more than the buckets can hold at BucketKeys keys per bucket.
    case 0: parts.keyCount = bucketKeys.size() * ContentIndex::BucketKeys + 1; break;
    case 1: std::swap(bucketKeys[1], bucketKeys[2]); break;
    case 2: bucketOffsets[1] = sound.lists.size() + 1; break;
    case 3: parts.lists = sound.lists.first(sound.lists.size() - 1); break;
    // Record numbers run from 0 to size minus 1, so this block names a record that does not exist.
    case 4: blockRecord.back() = std::uint32_t(m_catalogue.size()); break;
    case 5: std::swap(blockRecord.front(), blockRecord.back()); break;
    case 6: recordBytes[0] += 1; break;
    case 7: recordBytes.pop_back(); break;
    }
    parts.bucketKeys = bucketKeys;
    parts.bucketOffsets = bucketOffsets;
    parts.blockRecord = blockRecord;
    parts.recordBytes = recordBytes;
    QVERIFY(!ContentIndex::partsAreSound(parts, m_catalogue.size()));
}

// The lists are checked as they are read: any byte of them changed, a lookup still stays
// inside the lists and names only blocks that exist (the sanitizer build watches the reads).
void ContentIndexTest::damagedListsStayInBounds()
{
    // The index with two-byte blocks on one thread is the one whose lists are damaged.
    const ContentIndex::Parts sound = m_indexes[1]->parts();
    const std::vector<std::string> patterns = {"%發%", "%人參%", "%人[參蔘]%", "%發熱頭痛%", "%fever%", "%之乎%"};
    std::vector<LikeScanner> scanners;
    for (const std::string& p : patterns)
        scanners.emplace_back(p);
    // Every byte of the lists is set in turn to 0x00, 0x7F, 0x80 and 0xFF, building a fresh index
    // each time.
    for (std::size_t at = 0; at < sound.lists.size(); ++at) {
        for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::vector<unsigned char> lists(sound.lists.begin(), sound.lists.end());
            lists[at] = value;
            ContentIndex::Parts parts = sound;
            parts.lists = lists;
            // Such damage passes the build, so the lookups themselves must keep every record
            // number they return below the catalogue size.
            const auto index = ContentIndex::overParts(nullptr, parts, m_catalogue.size());
            QVERIFY(index);
            for (std::size_t i = 0; i < patterns.size(); ++i) {
                for (std::uint32_t r : index->lookup(patterns[i], scanners[i]).records)
                    QVERIFY(r < m_catalogue.size());
            }
        }
    }
}

void ContentIndexTest::sameIndexOnAnyNumberOfThreads()
{
    // Compares element by element, whatever container type each part has.
    auto same = [](auto a, auto b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
    // One thread at two-byte blocks is the baseline; 2, 3 and 8 threads must give the same lists,
    // buckets, block records, record sizes and key count.
    const auto oneThread = ContentIndex::build(m_catalogue, 2, nullptr, 1);
    const ContentIndex::Parts one = oneThread->parts();
    for (unsigned threads : {2u, 3u, 8u}) {
        const auto index = ContentIndex::build(m_catalogue, 2, nullptr, threads);
        const ContentIndex::Parts p = index->parts();
        QVERIFY2(same(p.lists, one.lists) && same(p.bucketKeys, one.bucketKeys)
                     && same(p.bucketOffsets, one.bucketOffsets) && same(p.blockRecord, one.blockRecord)
                     && same(p.recordBytes, one.recordBytes) && p.keyCount == one.keyCount,
                 qPrintable(QString::number(threads)));
    }
}

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(ContentIndexTest)
#include "contentindex_test.moc"
