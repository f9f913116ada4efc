#pragma once
// The content index: which records may hold a pattern, without reading their text.
//
// Each record's content is cut into blocks of about 4 KB (a small record is one block);
// for every character and every pair of neighbouring characters of the case-folded text
// (Latin letters folded as `like` folds them), the index lists the blocks that hold it.
// A pair that starts in one block and ends in the next belongs to the first, so a record
// holds a pair exactly when one of its blocks lists it. Two characters with only
// punctuation, blanks or line breaks between them ("枝，芍", "枝∶芍"), as
// isSkippedByPunctuationBlindSearch decides, are listed as a bridging pair, in a key space
// of their own, for the punctuation-blind search. Two common characters (each in more than
// two blocks in three) with one or two characters of any kind between them are listed as a
// skip pair ("中x湯", "中，\n湯"), and the first and last character of each record too; a
// rarer character's own list narrows a search well enough, and the index stays small.
//
//   %參%, %人參%      exact: the records listed under 參 / 人參, no text read
//   %[參蔘]%, %人[參蔘]% exact: the records listed under 參 or 蔘 / 人參 or 人蔘
//   %中_湯%, %中__湯%  exact when 中 and 湯 are both common: the skip pair (中, 湯) one or
//                     two apart; else candidates: the records holding 中 and 湯
//   %人參湯%          candidates: the records listed under every pair (人參, 參湯);
//                     the caller tests only those (likewise %人[參蔘]湯%)
//   %桂[枝麻]湯%       candidates: the pairs (桂枝 or 桂麻, 枝湯 or 麻湯) and the skip pair
//                     (桂, 湯) when both are common
//   %咳[!嗽]%         candidates: the records of 咳; sure among them, so not read: those
//                     with no 咳嗽 whose last character is not 咳 (each 咳 there has a
//                     character after it, and it is not 嗽). Likewise %咳_% (no pair ruled
//                     out), %[!嗽]咳% and %_咳% (by the record's first character)
//   %山_水_%, %中___湯% candidates: the records holding every literal (and pair of them
//                     the index lists); a trailing _ or a gap of three leaves exactness
//   %桂%枝%芍%         likewise (桂, 枝 and 芍)
//   %%                every record with content
//   %_%, %[!a]%       no literal to look up: the caller scans
// A lookup whose candidates that still need reading hold more than a quarter of the content
// bytes also asks for a scan, which then costs little more than testing the candidates one
// by one.

#include "search/store/catalogue.h"
#include "search/index/contentindexformat.h"
#include "search/query/likescanner.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ContentIndex {
public:
    static constexpr std::size_t DefaultBlockBytes = 4096;

    // Reads every record's content twice on each of `threads` threads (0: two on a machine
    // with two cores or more, one for less than a megabyte of content); the index is the
    // same for any number. Blocks end at the first character boundary at or past
    // `blockBytes` (tests use tiny blocks). Returns nullptr when `cancel` is set during the
    // build. Throws std::bad_alloc when memory runs out.
    static std::shared_ptr<const ContentIndex> build(const Catalogue& catalogue,
                                                     std::size_t blockBytes = DefaultBlockBytes,
                                                     const std::atomic<bool>* cancel = nullptr, unsigned threads = 0);

    struct Lookup {
        enum class Kind {
            Exact,       // `records` are exactly the records that match
            Candidates,  // every matching record is among `records`
            Everything,  // every record with content matches
            Scan,        // the index cannot narrow the records down
        };
        Kind kind = Kind::Scan;
        std::vector<std::uint32_t> records;  // ascending
        // Candidates: those of `records` known to match without reading them, ascending.
        std::vector<std::uint32_t> sure;
    };
    // `scanner` is the compiled `pattern`.
    Lookup lookup(std::string_view pattern, const LikeScanner& scanner) const;
    // The same however many records the candidates are: never Scan for a pattern with a
    // literal the index lists. For a search that only needs to know which records hold the
    // pattern, to leave them out (a NOT term), where testing the candidates is never more
    // work than testing every record.
    Lookup holding(std::string_view pattern, const LikeScanner& scanner) const;

    // The records that may hold `keyword` (a keyword's Jet form without its skipped
    // characters, as KeywordMatcher::jetForm(false) gives it) with punctuation, blanks and
    // line breaks skipped in the text; nullopt when the index cannot narrow them down.
    //   "桂枝芍藥"  the records holding 桂枝 and 枝芍 and 芍藥, each side by side or with
    //              skipped characters between ("桂枝，芍藥"), ascending
    std::optional<std::vector<std::uint32_t>> punctuationBlindCandidates(std::string_view keyword) const;

    // The records where the folded characters `a` and `b` stand next to each other in the
    // text read with punctuation skipped: side by side, or with skipped characters between
    // them (the pair and the bridging pair of the two). Ascending, each once.
    //   (枝, 芍)  the records holding 枝芍 or 枝，芍 (or 枝∶芍 ...)
    std::vector<std::uint32_t> recordsWithNeighbours(char32_t a, char32_t b) const;

    std::size_t blockCount() const { return m_blockRecord.size(); }
    std::size_t keyCount() const { return std::size_t(m_keyCount); }
    // Bytes the index holds.
    std::size_t bytes() const;

    // The index's parts as a cache file holds them; the lists are encoded as
    // contentindexformat.h describes.
    //   bucketKeys      the first key of every bucket of BucketKeys keys, ascending
    //   bucketOffsets   bucketKeys.size() + 1 starts into `lists`, ascending, the last its end
    //   lists           the keys' entries, bucket after bucket
    //   blockRecord     the record of each block, ascending
    //   recordBytes     content bytes of each record (0 for NULL)
    static constexpr std::size_t BucketKeys = 64;
    struct Parts {
        std::span<const std::uint64_t> bucketKeys;
        std::span<const std::uint64_t> bucketOffsets;
        std::span<const unsigned char> lists;
        std::span<const std::uint32_t> blockRecord;
        std::span<const std::uint32_t> recordBytes;
        std::uint64_t keyCount = 0;
        std::uint64_t contentBytes = 0;
    };
    Parts parts() const;
    // Whether parts read from a file have a sound shape: counts, the buckets' keys and
    // offsets in order within the lists, every block's record below `recordCount` and in
    // order, the record sizes adding up to `contentBytes`. The lists themselves are checked
    // as they are read: a damaged list ends early, never reads outside `lists` and never
    // names a block that does not exist.
    static bool partsAreSound(const Parts& parts, std::uint64_t recordCount);
    // An index over parts read from a file, kept alive by `keepAlive`; the caller has
    // checked them with partsAreSound(), now or when the file was first opened. Only what
    // costs nothing to look at is checked again (the counts against the parts' sizes, the
    // lists' two ends): nullptr when that is wrong.
    static std::shared_ptr<const ContentIndex> overParts(std::shared_ptr<const void> keepAlive, const Parts& parts,
                                                         std::uint64_t recordCount);

private:
    ContentIndex() = default;

    // The entry of `key` (an empty list when the key is not there).
    indexformat::Entry listOf(std::uint64_t key) const;
    // The records (ascending, each once) whose blocks are listed under `key`.
    std::vector<std::uint32_t> recordsOf(std::uint64_t key) const;
    // The encoded size of a key's list: about its number of blocks (one byte a block for
    // a key in many blocks), used to rank keys by cost.
    std::size_t listBytes(std::uint64_t key) const;
    // lookup() before it weighs the candidates against a scan.
    Lookup narrow(std::string_view pattern, const LikeScanner& scanner) const;
    // Whether the skip pairs of `c` with other common characters are listed.
    bool isCommon(char32_t c) const;

    // The parts: held here after a build, or in a mapped cache file kept by m_keepAlive.
    std::span<const std::uint64_t> m_bucketKeys;
    std::span<const std::uint64_t> m_bucketOffsets;
    std::span<const unsigned char> m_lists;
    std::span<const std::uint32_t> m_blockRecord;  // the record of each block, ascending
    std::span<const std::uint32_t> m_recordBytes;  // content bytes of each record (0 for NULL)
    std::uint64_t m_keyCount = 0;
    std::uint64_t m_contentBytes = 0;

    std::vector<std::uint64_t> m_ownBucketKeys;
    std::vector<std::uint64_t> m_ownBucketOffsets;
    std::vector<unsigned char> m_ownLists;
    std::vector<std::uint32_t> m_ownBlockRecord;
    std::vector<std::uint32_t> m_ownRecordBytes;
    std::shared_ptr<const void> m_keepAlive;
    void useOwnParts();
};

}  // namespace orlemis::search
