/*
 * Reads the pages of a Jet file through mdbtools and walks a table's rows and long values. open
 * makes the handle. tableDefinition joins a definition's chain of pages, reads the column layouts
 * and names, and copies the table's usage map. forEachLiveRow walks the mapped pages through
 * forEachMappedPage and liveRowsOfPage, follows relocated rows, and hands each live row's bytes to
 * a visitor. longValue rebuilds a memo field from its inline bytes, from one long-value row, or
 * from a chain of such rows. The page buffers m_page, m_target and m_longValuePage are members
 * reused from call to call, so bytes handed out hold only until the next read into the same
 * buffer, and calls on one reader must not overlap.
 */
#include "search/store/jetpagereader.h"

#include "search/store/jetvalues.h"
#include "search/base/messages.h"

#include <QFile>

#include <glib.h>
extern "C" {
#include <mdbtools.h>
}

#include <algorithm>

namespace orlemis::search::jet {

namespace causes = messages::access;

// The handle is closed when File is destroyed, on a failed construction as well as at the reader's
// end.
struct JetPageReader::File {
    MdbHandle* mdb = nullptr;
    ~File()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

Result<std::unique_ptr<JetPageReader>> JetPageReader::open(const QString& path, const FormatInfo& format,
                                                           std::uint32_t pageCount)
{
    auto file = std::make_unique<File>();
    file->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!file->mdb)
        return Failure{causes::cannotOpen()};
    return std::unique_ptr<JetPageReader>(new JetPageReader(std::move(file), format, pageCount));
}

JetPageReader::JetPageReader(std::unique_ptr<File> file, const FormatInfo& format, std::uint32_t pageCount)
    : m_file(std::move(file)), m_format(format), m_pageCount(pageCount)
{
}

JetPageReader::~JetPageReader() = default;

Status JetPageReader::readPage(std::uint32_t page, std::vector<std::uint8_t>& buffer) const
{
    // Page 0 is the file header and is never read as a table page. pageCount comes from the caller
    // and bounds every page number.
    if (page == 0 || page >= m_pageCount)
        return Failure{causes::pageOutsideFile(page, m_pageCount)};
    // Anything other than a full page read counts as unreadable.
    if (mdb_read_alt_pg(m_file->mdb, page) != m_format.pageSize)
        return Failure{causes::pageUnreadable(page)};
    // The page is copied out of the handle's own buffer, which the next read through the handle
    // overwrites.
    buffer.assign(m_file->mdb->alt_pg_buf, m_file->mdb->alt_pg_buf + m_format.pageSize);
    return {};
}

Status JetPageReader::rowCount(const std::vector<std::uint8_t>& page, int* count) const
{
    const int n = get16(page.data() + m_format.rowCountOffset);
    // A count whose offset table would run past the page is refused. On a Jet 4 page of 4096 bytes
    // that allows at most (4096 - 14) / 2 = 2041 rows.
    if (m_format.rowCountOffset + 2 + 2 * n > m_format.pageSize)
        return Failure{causes::rowCountImplausible(n)};
    *count = n;
    return {};
}

Status JetPageReader::tableDefinition(std::uint32_t tdefPage, TableDefinition* def) const
{
    std::vector<std::uint8_t> page;
    if (Status s = readPage(tdefPage, page); !s)
        return s;
    if (page[0] != PageTableDef)
        return Failure{causes::notTableDefinition(tdefPage)};
    // A long definition continues on further pages, each after an 8-byte page header.
    std::vector<std::uint8_t> d = page;
    std::uint32_t link = get32(page.data() + 4);
    for (int hops = 0; link != 0; ++hops) {
        // MaxDefinitionPages bounds a chain that loops back on itself, and each continuation page
        // must also be a definition page.
        if (hops >= MaxDefinitionPages || !readPage(link, page) || page[0] != PageTableDef)
            return Failure{causes::definitionChainBroken(link)};
        // Only what follows each continuation page's header is added, so the offsets into d read
        // as if the definition were one long page.
        d.insert(d.end(), page.begin() + 8, page.end());
        link = get32(page.data() + 4);
    }
    const FormatInfo& f = m_format;
    def->numRows = get32(d.data() + f.tdefNumRowsOffset);
    def->varColumns = get16(d.data() + f.tdefNumColsOffset - 2);
    const unsigned numColumns = get16(d.data() + f.tdefNumColsOffset);
    const std::uint64_t realIndexes = get32(d.data() + f.tdefNumRealIdxOffset);
    const Failure damaged{causes::definitionDamaged(tdefPage)};
    // A definition with no columns, more than MaxColumns, or more variable-length columns than
    // columns in all, is taken as damaged.
    if (numColumns == 0 || numColumns > MaxColumns || def->varColumns > numColumns)
        return damaged;
    // The column entries start after one entry per real index. The sum is 64-bit so that a huge
    // index count cannot wrap: a Jet 4 definition with 2 real indexes has its columns at 63 + 2*12
    // = 87.
    std::uint64_t pos = std::uint64_t(f.tdefColumnsOffset) + realIndexes * std::uint64_t(f.realIndexEntrySize);
    if (pos + std::uint64_t(numColumns) * std::uint64_t(f.columnEntrySize) > d.size())
        return damaged;
    def->columns.clear();
    for (unsigned i = 0; i < numColumns; ++i, pos += std::uint64_t(f.columnEntrySize)) {
        const std::uint8_t* e = d.data() + pos;
        ColumnRef col;
        col.type = e[0];
        col.nullBit = e[f.colNumOffset];
        col.varIndex = get16(e + f.colVarOffset);
        col.fixed = (e[f.colFlagsOffset] & 0x01) != 0;
        col.fixedOffset = get16(e + f.colFixedOffset);
        col.size = col.type == ColumnBool ? 0 : get16(e + f.colSizeOffset);
        def->columns.push_back(col);
    }
    // The names follow, in the same order: a length (one byte in Jet 3, two in Jet 4),
    // then the name's bytes.
    const std::uint64_t lengthSize = f.jet3 ? 1 : 2;
    std::string name;
    for (ColumnRef& col : def->columns) {
        if (pos + lengthSize > d.size())
            return damaged;
        // pos already stands past the last column entry, where the names begin, in the same order
        // as the entries.
        const std::uint64_t length = f.jet3 ? d[pos] : get16(d.data() + pos);
        pos += lengthSize;
        // A length that runs past the definition, or bytes that decodeText refuses, mark the whole
        // definition as damaged.
        if (pos + length > d.size() || !decodeText(f, d.data() + pos, std::size_t(length), &name))
            return damaged;
        col.name = QString::fromStdString(name);
        pos += length;
    }
    // The columns are ordered by column number, which is their null-mask bit. The stable sort
    // keeps the file's order for equal numbers.
    std::stable_sort(def->columns.begin(), def->columns.end(),
                     [](const ColumnRef& a, const ColumnRef& b) { return a.nullBit < b.nullBit; });
    return usageMap(d, &def->usageMap);
}

// The usage map is a row of its own, referred to as page << 8 | row by the definition.
Status JetPageReader::usageMap(const std::vector<std::uint8_t>& definition, std::vector<std::uint8_t>* map) const
{
    // The reference holds the page in its top 24 bits and the row in its low byte: 0x1203 is row 3
    // of page 0x12.
    const std::uint32_t mapRef = get32(definition.data() + m_format.tdefUsageMapOffset);
    std::vector<std::uint8_t> mapPage;
    if (Status s = readPage(mapRef >> 8, mapPage); !s)
        return s;
    int rows = 0;
    if (mapPage[0] != PageData || !rowCount(mapPage, &rows) || int(mapRef & 0xFF) >= rows)
        return Failure{causes::usageMapMissing()};
    const RowSlot s = rowSlot(mapPage.data(), m_format, int(mapRef & 0xFF));
    // Five bytes are the least a map can have: a type byte and the 4-byte start page of the inline
    // form.
    if (!rowSlotValid(s, m_format, rows) || s.end - s.start < 5)
        return Failure{causes::usageMapDamaged()};
    // The row is copied so that the map outlives the local page buffer.
    map->assign(mapPage.begin() + std::ptrdiff_t(s.start), mapPage.begin() + std::ptrdiff_t(s.end));
    return {};
}

Status JetPageReader::forEachMappedPage(const std::vector<std::uint8_t>& map,
                                        const std::function<Status(std::uint32_t)>& visit) const
{
    const auto visitBits = [&](std::uint32_t firstPage, const std::uint8_t* bits, std::size_t bytes) -> Status {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (!bits[i])
                continue;
            for (int b = 0; b < 8; ++b) {
                if (bits[i] & (1 << b)) {
                    if (Status s = visit(firstPage + std::uint32_t(i * 8 + std::size_t(b))); !s)
                        return s;
                }
            }
        }
        return {};
    };
    if (map[0] == 0) {
        // Inline map: a start page and a bitmap of the pages after it.
        return visitBits(get32(map.data() + 1), map.data() + 5, map.size() - 5);
    }
    if (map[0] == 1) {
        // Reference map: a list of map pages, each a bitmap of a fixed run of pages.
        const std::uint32_t pagesPerMapPage = std::uint32_t(m_format.pageSize - 4) * 8;
        std::vector<std::uint8_t> mapPage;
        // The references follow the type byte, 4 bytes each. The i-th covers the run of pages from
        // i * pagesPerMapPage, and a zero reference means no pages in that run.
        for (std::size_t i = 0; (1 + 4 * i + 4) <= map.size(); ++i) {
            const std::uint32_t ref = get32(map.data() + 1 + 4 * i);
            if (ref == 0)
                continue;
            if (Status s = readPage(ref, mapPage); !s)
                return s;
            if (mapPage[0] != PageUsageMap)
                return Failure{causes::notUsageMapPage(ref)};
            if (Status s = visitBits(std::uint32_t(i) * pagesPerMapPage, mapPage.data() + 4, mapPage.size() - 4); !s)
                return s;
        }
        return {};
    }
    return Failure{causes::usageMapUnknown(map[0])};
}

Status JetPageReader::forEachLiveRow(std::uint32_t tdefPage, const TableDefinition& definition,
                                     const std::function<Status(Bytes)>& visit) const
{
    std::uint32_t live = 0;
    const auto visitPage = [&](std::uint32_t pageNumber) { return liveRowsOfPage(pageNumber, tdefPage, visit, &live); };
    if (Status s = forEachMappedPage(definition.usageMap, visitPage); !s)
        return s;
    // Fewer live rows than the definition records is a failure, while more are accepted.
    if (live < definition.numRows)
        return Failure{causes::rowsShort(definition.numRows, live)};
    return {};
}

Status JetPageReader::liveRowsOfPage(std::uint32_t pageNumber, std::uint32_t tdefPage,
                                     const std::function<Status(Bytes)>& visit, std::uint32_t* live) const
{
    // This gives its own message for a mapped page beyond the file, before readPage would refuse
    // it.
    if (pageNumber >= m_pageCount)
        return Failure{causes::mappedPageOutsideFile(pageNumber, m_pageCount)};
    // The Bytes handed to visit point into this shared buffer and stay valid only until the next
    // page is read.
    std::vector<std::uint8_t>& page = m_page;
    if (Status s = readPage(pageNumber, page); !s)
        return s;
    // A page the map lists but that belongs to no one (or to another table) is stale map
    // information, not rows of ours; missing rows show in the count.
    if (page[0] != PageData || get32(page.data() + 4) != tdefPage)
        return {};
    int rows = 0;
    if (Status s = rowCount(page, &rows); !s)
        return s;
    for (int r = 0; r < rows; ++r) {
        RowSlot s = rowSlot(page.data(), m_format, r);
        // Deleted slots are skipped before their offsets are checked, so a deleted row with
        // damaged offsets does not fail the walk.
        if (s.flags & RowDeleted)
            continue;
        if (!rowSlotValid(s, m_format, rows))
            return Failure{causes::rowPositionDamaged(pageNumber, r)};
        const std::vector<std::uint8_t>* holder = &page;
        std::uint32_t atPage = pageNumber;
        int hops = 0;
        while (s.flags & RowRelocated) {
            // The row moved: its slot holds the row number and page of its new place.
            if (s.end - s.start < 4 || ++hops > MaxRelocationHops)
                return Failure{causes::relocationDamaged(atPage)};
            // The target is read from holder before m_target is read over, which matters from the
            // second hop on, when holder is m_target.
            const int toRow = holder->at(s.start);
            const std::uint32_t toPage = get24(holder->data() + s.start + 1);
            if (Status read = readPage(toPage, m_target); !read)
                return read;
            int targetRows = 0;
            // The target must be a data page of this same table, with the row number inside its
            // count.
            if (m_target[0] != PageData || get32(m_target.data() + 4) != tdefPage || !rowCount(m_target, &targetRows)
                || toRow >= targetRows)
                return Failure{causes::relocationTargetMissing(toPage, toRow)};
            s = rowSlot(m_target.data(), m_format, toRow);
            if (!rowSlotValid(s, m_format, targetRows))
                return Failure{causes::rowPositionDamaged(toPage, toRow)};
            holder = &m_target;
            atPage = toPage;
        }
        if (Status v = visit(Bytes{holder->data() + s.start, s.end - s.start}); !v)
            return v;
        // Only rows the visitor accepted are counted against numRows.
        ++*live;
    }
    return {};
}

Status JetPageReader::longValueRow(std::uint32_t pageRow, Bytes* row) const
{
    const std::uint32_t pageNumber = pageRow >> 8;
    const int rowNumber = int(pageRow & 0xFF);
    std::vector<std::uint8_t>& page = m_longValuePage;
    // The last long-value page is kept, so a chain whose rows share a page reads it only once. The
    // number is cleared before reading so that a failed read leaves no number naming the buffer.
    if (pageNumber != m_longValuePageNumber || page.empty()) {
        m_longValuePageNumber = 0;
        if (Status s = readPage(pageNumber, page); !s)
            return s;
        m_longValuePageNumber = pageNumber;
    }
    int rows = 0;
    if (page[0] != PageData || !rowCount(page, &rows) || rowNumber >= rows)
        return Failure{causes::memoTargetMissing(pageNumber, rowNumber)};
    const RowSlot s = rowSlot(page.data(), m_format, rowNumber);
    if (!rowSlotValid(s, m_format, rows))
        return Failure{causes::rowPositionDamaged(pageNumber, rowNumber)};
    *row = Bytes{page.data() + s.start, s.end - s.start};
    return {};
}

Status JetPageReader::longValue(Bytes field, std::string* out) const
{
    out->clear();
    // A field of zero length gives empty text and success.
    if (field.size == 0)
        return {};
    if (field.size < MemoHeaderSize)
        return Failure{causes::memoLengthDamaged()};
    const std::uint32_t header = get32(field.data);
    const std::size_t length = header & MemoLengthMask;
    const std::uint32_t ref = get32(field.data + 4);
    if (header & MemoInline) {
        // Inline bytes follow the header and must match the length exactly: a 17-byte field must
        // say 5.
        if (length != field.size - MemoHeaderSize)
            return Failure{causes::memoLengthMismatch()};
        out->assign(reinterpret_cast<const char*>(field.data + MemoHeaderSize), length);
        return {};
    }
    if (header & MemoSinglePage) {
        Bytes row;
        if (Status s = longValueRow(ref, &row); !s)
            return s;
        if (row.size < length)
            return Failure{causes::memoShorter()};
        // Only the first length bytes of the row are taken, and any further bytes in it are
        // ignored.
        out->assign(reinterpret_cast<const char*>(row.data), length);
        return {};
    }
    // With neither flag set, any other top bits make the format unknown.
    if ((header & ~MemoLengthMask) != 0)
        return Failure{causes::memoUnknownFormat()};
    // A chain of long-value rows: each starts with the page and row of the next.
    out->reserve(length);
    std::uint32_t next = ref;
    std::size_t hops = 0;
    while (out->size() < length) {
        // A zero link before the value is complete breaks the chain. The hop limit ends a chain
        // that loops even when its pieces are empty.
        if (next == 0 || ++hops > length + 1)
            return Failure{causes::memoChainBroken()};
        Bytes row;
        if (Status s = longValueRow(next, &row); !s)
            return s;
        if (row.size < 4)
            return Failure{causes::memoChainDamaged()};
        // Each row begins with the page << 8 | row of the next, and the rest of the row is data.
        next = get32(row.data);
        const std::size_t piece = row.size - 4;
        // A chain that yields more bytes than the header states fails rather than being cut short:
        // with a length of 10, pieces of 6 and 6 fail at the second.
        if (out->size() + piece > length)
            return Failure{causes::memoLonger()};
        out->append(reinterpret_cast<const char*>(row.data + 4), piece);
    }
    return {};
}

}  // namespace orlemis::search::jet
