#pragma once
// The content index: which records may hold a pattern, without reading their text.
//
// Each record's content is cut into blocks of about 4 KB (a small record is one block);
// for every character and every pair of neighbouring characters of the case-folded text
// (Latin letters folded as `like` folds them), the index lists the blocks that hold it.
// A pair that starts in one block and ends in the next belongs to the first, so a record
// holds a pair exactly when one of its blocks lists it.
//
//   %參%, %人參%      exact: the records listed under 參 / 人參, no text read
//   %[參蔘]%, %人[參蔘]% exact: the records listed under 參 or 蔘 / 人參 or 人蔘
//   %人參湯%          candidates: the records listed under every pair (人參, 參湯);
//                     the caller tests only those (likewise %人[參蔘]湯%)
//   %山_水%           candidates from the longest run every match holds (山)
//   %%                every record with content
//   %_%, %[!a]%       no literal to look up: the caller scans
// A lookup whose candidates hold more than a quarter of the content bytes, or whose rarest
// key is in more than a quarter of the blocks, also asks for a scan, which then costs
// little more than testing the candidates one by one.

#include "catalogue.h"
#include "likescanner.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ContentIndex {
public:
    static constexpr std::size_t DefaultBlockBytes = 4096;

    // Reads every record's content twice. Blocks end at the first character boundary at
    // or past `blockBytes` (tests use tiny blocks). Returns nullptr when `cancel` is set
    // during the build. Throws std::bad_alloc when memory runs out.
    static std::shared_ptr<const ContentIndex> build(const Catalogue& catalogue,
                                                     std::size_t blockBytes = DefaultBlockBytes,
                                                     const std::atomic<bool>* cancel = nullptr);

    struct Lookup {
        enum class Kind {
            Exact,       // `records` are exactly the records that match
            Candidates,  // every matching record is among `records`
            Everything,  // every record with content matches
            Scan,        // the index cannot narrow the records down
        };
        Kind kind = Kind::Scan;
        std::vector<std::uint32_t> records;  // ascending
    };
    // `scanner` is the compiled `pattern`.
    Lookup lookup(std::string_view pattern, const LikeScanner& scanner) const;

    std::size_t blockCount() const { return m_blockRecord.size(); }
    std::size_t keyCount() const { return m_keys.size(); }
    // Bytes the index holds.
    std::size_t bytes() const;

private:
    ContentIndex() = default;

    // The records (ascending, each once) whose blocks are listed under `key`.
    std::vector<std::uint32_t> recordsOf(std::uint64_t key) const;
    std::size_t postingCount(std::uint64_t key) const;
    // Candidates for a literal run of folded characters.
    Lookup lookupRun(const std::vector<char32_t>& run) const;

    // The parts: held here after a build, or in a mapped cache file kept by m_keepAlive.
    std::span<const std::uint64_t> m_keys;        // ascending
    std::span<const std::uint64_t> m_offsets;     // m_keys.size() + 1 starts into m_postings
    std::span<const std::uint32_t> m_postings;    // block numbers, ascending per key
    std::span<const std::uint32_t> m_blockRecord;  // the record of each block, ascending
    std::span<const std::uint32_t> m_recordBytes;  // content bytes of each record (0 for NULL)
    std::uint64_t m_contentBytes = 0;

    std::vector<std::uint64_t> m_ownKeys;
    std::vector<std::uint64_t> m_ownOffsets;
    std::vector<std::uint32_t> m_ownPostings;
    std::vector<std::uint32_t> m_ownBlockRecord;
    std::vector<std::uint32_t> m_ownRecordBytes;
    std::shared_ptr<const void> m_keepAlive;
    void useOwnParts();

    friend class StoreCacheAccess;
};

}  // namespace orlemis::search
