#pragma once
// The rows of a content store's `maindata` table, held in memory.
//
// Every text is UTF-8. All `content` values lie in one contiguous buffer, each followed
// by a NUL byte, so a scan can run over the whole buffer at once and a match can never
// span two records. The other columns share a second buffer. NULL stays distinct from
// the empty text: a `like` on a NULL `content` is false, while '%%' matches empty text.

#include "search/store/storestamp.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Declared only: the catalogue's users that show its texts have QString already, and the
// scanners that include this header keep clear of Qt's keyword macros.
class QString;

namespace orlemis::search {

class Catalogue {
public:
    enum class Column { Subject = 0, Htm = 1, Content = 2, Date = 3 };
    static constexpr int ColumnCount = 4;

    using Value = std::optional<std::string_view>;

    Catalogue() { updateViews(); }
    // Moving keeps the views on the buffers right (a short text lives inside its string).
    Catalogue(Catalogue&& other) { *this = std::move(other); }
    Catalogue& operator=(Catalogue&& other);
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    void reserve(std::size_t records, std::size_t contentBytes);

    // Appends one record. Dates are text, "YYYY-MM-DD HH:MM:SS", so they sort as text.
    void append(Value subject, Value htm, Value content, Value date);

    std::size_t size() const { return m_recordCount; }
    Value value(std::size_t record, Column column) const;
    Value subject(std::size_t record) const { return value(record, Column::Subject); }
    Value htm(std::size_t record) const { return value(record, Column::Htm); }
    Value content(std::size_t record) const { return value(record, Column::Content); }
    Value date(std::size_t record) const { return value(record, Column::Date); }
    // A value as text for showing: "" for NULL and for a record the catalogue does not have.
    QString text(std::size_t record, Column column) const;

    // The content buffer: every record's content followed by one NUL byte
    // (NULL content takes no bytes). contentOffset(i) is where record i's content starts.
    std::string_view contentBuffer() const { return m_contentView; }
    std::uint64_t contentOffset(std::size_t record) const { return m_recordData[record].contentOffset; }

    // Bytes held for the texts (both buffers), for memory reports.
    std::size_t textBytes() const { return m_content.capacity() + m_meta.capacity(); }
    std::size_t contentBytes() const { return m_contentBytes; }

    // Drops unused capacity once loading is done.
    void shrink();

    // Every record number, newest date first: dates compare as text (byte by byte),
    // NULL dates come last, and records of the same date keep their catalogue order,
    // as the SQL engine's sort leaves them. Worked out at the first call, or read as the
    // cache file holds it.
    std::span<const std::uint32_t> newestFirst() const;
    // Where each record stands in newestFirst(); likewise.
    std::span<const std::uint32_t> dateRank() const;

    // Where a record's values lie in their buffers: its content at `contentOffset` of the
    // content buffer; its subject, htm and date one after another from `metaOffset` of the
    // other (a NULL takes no bytes). Plain integers only, as the store cache keeps these
    // bytes as they are (and checks every one of them when it reads them). 32 bytes a
    // record: on a store of many small records they are most of what it holds.
    static constexpr std::uint32_t NullLength = 0xFFFFFFFF;
    struct Record {
        std::uint64_t contentOffset = 0;  // 0 for NULL content
        std::uint64_t metaOffset = 0;
        std::uint32_t lengths[ColumnCount] = {NullLength, NullLength, NullLength, NullLength};
    };
    static_assert(sizeof(Record) == 32);

    // The state of the store's files when these rows were read from them; nullopt when it
    // is not known or the files changed while they were read. The store cache keys its file
    // by this stamp, never by the files' state at the time it writes.
    const std::optional<StoreStamp>& readStamp() const { return m_readStamp; }
    void setReadStamp(std::optional<StoreStamp> stamp) { m_readStamp = stamp; }

    // The raw parts, for the store cache.
    std::string_view metaBuffer() const { return m_metaView; }
    const Record* recordData() const { return m_recordData; }

    // The parts of a catalogue as a cache file holds them.
    struct Parts {
        std::string_view content;  // contentBuffer()
        std::string_view meta;     // metaBuffer()
        std::span<const Record> records;
        std::span<const std::uint32_t> newestFirst;
        std::span<const std::uint32_t> dateRank;  // where each record stands in newestFirst
        std::uint64_t contentBytes = 0;
    };
    // Whether parts read from a file hold together, every check that memory safety and right
    // answers rest on: each record's values lie within their buffer; the contents follow one
    // another, each with its NUL, a NULL content at offset 0; their lengths add up to
    // `contentBytes` and are the ones `contentLengths` gives (0 for NULL: the content index's
    // record sizes, which must agree); `newestFirst` holds every record once and `dateRank`
    // is its inverse (each rank names a place within the order). Whether it runs
    // newest first is not checked: a wrong order misplaces rows but reads nothing outside the
    // parts, and comparing the dates would visit the records in date order, one cache miss
    // each (the cache's checksum vouches for it).
    //   content "ab\0c\0", records at 0 (2 bytes) and 3 (1 byte)   -> sound
    //   the same with the second at 2, or 1 byte long at 3 of "ab\0c" -> unsound
    static bool partsAreSound(const Parts& parts, std::span<const std::uint32_t> contentLengths);
    // A catalogue over parts held elsewhere (a mapped cache file) that `keepAlive` keeps
    // valid; the caller has checked them with partsAreSound(), now or when the file was
    // first opened. Nothing of the parts is read here: what an open costs does not grow
    // with the store.
    static std::shared_ptr<Catalogue> overParts(std::shared_ptr<const void> keepAlive, const Parts& parts);

private:
    std::uint32_t store(std::string& buffer, Value text, bool terminate);
    void updateViews();

    std::string m_content;
    std::string m_meta;
    std::vector<Record> m_records;
    // What the accessors read: the buffers above, or parts held by m_keepAlive.
    std::string_view m_contentView;
    std::string_view m_metaView;
    const Record* m_recordData = nullptr;
    std::size_t m_recordCount = 0;
    std::shared_ptr<const void> m_keepAlive;
    std::size_t m_contentBytes = 0;
    std::optional<StoreStamp> m_readStamp;
    // The date order and ranks: worked out into the vectors below at the first call, or
    // parts of a cache file. Behind pointers so the catalogue stays movable.
    std::unique_ptr<std::once_flag> m_orderOnce = std::make_unique<std::once_flag>();
    std::unique_ptr<std::once_flag> m_rankOnce = std::make_unique<std::once_flag>();
    mutable std::span<const std::uint32_t> m_order;
    mutable std::span<const std::uint32_t> m_rank;
    mutable std::vector<std::uint32_t> m_newestFirst;
    mutable std::vector<std::uint32_t> m_dateRank;
};

}  // namespace orlemis::search
