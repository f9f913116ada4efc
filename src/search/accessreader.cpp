#include "accessreader.h"

#include "codepage.h"
#include "messages.h"
#include "storefile.h"

#include <QFile>
#include <QFileInfo>

#include <glib.h>
extern "C" {
#include <mdbtools.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// How the table is read: libmdb opens the file and reads its pages (undoing the page
// encryption some files carry). Everything else is done here: the system catalogue and
// the table definitions (row count, usage map, columns), the data pages, the row offset
// tables, relocated rows, long-value (memo) pages, and the decoding of text, memo and
// date values. Every page number, offset and length taken from the file is checked
// before it is used, and the number of live rows found is checked against the count the
// table definition records, so a damaged file fails instead of yielding a short list.

namespace orlemis::search {
namespace {

constexpr int HeaderVersionOffset = 0x14;
constexpr std::uint8_t PageData = 0x01;
constexpr std::uint8_t PageTableDef = 0x02;
constexpr std::uint8_t PageUsageMap = 0x05;
constexpr std::uint32_t SystemCatalogPage = 2;
constexpr std::uint16_t ObjectTable = 1;  // the type of a local table in the system catalogue

constexpr std::uint16_t RowOffsetMask = 0x1FFF;
constexpr std::uint16_t RowDeleted = 0x8000;  // also set on the target of a relocated row
constexpr std::uint16_t RowRelocated = 0x4000;  // the row holds a pointer to its new place
constexpr int MaxRelocationHops = 16;

constexpr std::uint32_t MemoInline = 0x80000000u;
constexpr std::uint32_t MemoSinglePage = 0x40000000u;
constexpr std::uint32_t MemoLengthMask = 0x3FFFFFFFu;
constexpr int MemoHeaderSize = 12;

// Days from 0001-01-01 style civil calendar arithmetic (proleptic Gregorian).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp + (mp < 10 ? 3 : -9);
    year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t DateEpoch = daysFromCivil(1899, 12, 30);
// Access accepts dates from 100-01-01 to 9999-12-31.
constexpr double DateMin = static_cast<double>(daysFromCivil(100, 1, 1) - DateEpoch) - 1.0;
constexpr double DateMax = static_cast<double>(daysFromCivil(9999, 12, 31) - DateEpoch) + 1.0;

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16); }
std::uint32_t get32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Where the two format versions keep what the reader needs: in the page layout, in the
// table definition, and in each column entry of the definition.
struct FormatInfo {
    bool jet3 = false;
    int pageSize = 4096;
    int rowCountOffset = 0x0C;
    int tdefNumRowsOffset = 16;
    int tdefNumColsOffset = 45;  // the variable-length column count is the 16 bits before
    int tdefNumRealIdxOffset = 51;
    int tdefUsageMapOffset = 55;
    int tdefColumnsOffset = 63;  // column entries, after one entry per real index
    int realIndexEntrySize = 12;
    int columnEntrySize = 25;
    int colNumOffset = 5;
    int colVarOffset = 7;
    int colFlagsOffset = 15;
    int colFixedOffset = 21;
    int colSizeOffset = 23;
};
constexpr FormatInfo Jet3Format{true, 2048, 0x08, 12, 25, 31, 35, 43, 8, 18, 1, 3, 13, 14, 16};
constexpr FormatInfo Jet4Format{};

// A column of a table definition, as far as the reader needs it.
struct ColumnRef {
    QString name;
    int type = 0;
    int size = 0;
    bool fixed = false;
    int nullBit = 0;
    int fixedOffset = 0;
    unsigned varIndex = 0;
};

constexpr unsigned MaxColumns = 255;
constexpr int MaxDefinitionPages = 64;

bool decodeText(const FormatInfo& format, const std::uint8_t* bytes, std::size_t size, std::string* out);

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};

// An object's property block: a signature, then chunks that each begin with their own
// length (4 bytes) and type (2 bytes). The properties themselves are not needed; a chunk
// that claims more bytes than the block holds, or fewer than its own header, is damage.
bool propertiesWellFormed(std::string_view block)
{
    if (block.empty())
        return true;
    if (block.size() < 4 || (block.substr(0, 4) != std::string_view("MR2\0", 4)
                             && block.substr(0, 4) != std::string_view("KKD\0", 4)))
        return false;
    std::size_t pos = 4;
    while (pos < block.size()) {
        if (block.size() - pos < 6)
            return false;
        const std::uint32_t length = get32(reinterpret_cast<const std::uint8_t*>(block.data() + pos));
        if (length < 6 || length > block.size() - pos)
            return false;
        pos += length;
    }
    return true;
}

class JetReader {
public:
    JetReader(MdbHandle* mdb, const FormatInfo& format, std::uint32_t pageCount)
        : m_mdb(mdb), m_format(format), m_pageCount(pageCount)
    {
    }

    const FormatInfo& format() const { return m_format; }

    // Reads page `page` into `buffer`; a page number outside the file is damage.
    bool readPage(std::uint32_t page, std::vector<std::uint8_t>& buffer, QString* cause) const
    {
        if (page == 0 || page >= m_pageCount) {
            *cause = QStringLiteral("第 %1 頁超出檔案範圍（檔案只有 %2 頁），檔案可能被截斷")
                         .arg(page)
                         .arg(m_pageCount);
            return false;
        }
        if (mdb_read_alt_pg(m_mdb, page) != m_format.pageSize) {
            *cause = QStringLiteral("無法讀取第 %1 頁").arg(page);
            return false;
        }
        buffer.assign(m_mdb->alt_pg_buf, m_mdb->alt_pg_buf + m_format.pageSize);
        return true;
    }

    // The bounds of row `row` on a data page, with its flag bits.
    struct RowSlot {
        std::size_t start = 0;
        std::size_t end = 0;
        std::uint16_t flags = 0;
    };
    bool rowCount(const std::vector<std::uint8_t>& page, int* count, QString* cause) const
    {
        const int n = get16(page.data() + m_format.rowCountOffset);
        if (m_format.rowCountOffset + 2 + 2 * n > m_format.pageSize) {
            *cause = QStringLiteral("資料頁的列數不合理（%1）").arg(n);
            return false;
        }
        *count = n;
        return true;
    }
    RowSlot slot(const std::vector<std::uint8_t>& page, int row) const
    {
        const std::uint8_t* table = page.data() + m_format.rowCountOffset + 2;
        RowSlot s;
        const std::uint16_t raw = get16(table + 2 * row);
        s.flags = raw & ~RowOffsetMask;
        s.start = raw & RowOffsetMask;
        s.end = row == 0 ? std::size_t(m_format.pageSize) : std::size_t(get16(table + 2 * (row - 1)) & RowOffsetMask);
        return s;
    }
    bool slotValid(const RowSlot& s, int rowsOnPage) const
    {
        const std::size_t tableEnd = std::size_t(m_format.rowCountOffset + 2 + 2 * rowsOnPage);
        return s.start >= tableEnd && s.start < s.end && s.end <= std::size_t(m_format.pageSize);
    }

    // The table definition on `tdefPage` and the pages it continues on: the recorded row
    // count, the usage map, and the columns in the order rows lay them out (by column
    // number). Every count, offset and length is checked against the definition's bytes.
    struct TableDefinition {
        std::uint32_t numRows = 0;
        unsigned varColumns = 0;
        std::vector<ColumnRef> columns;
        std::vector<std::uint8_t> usageMap;
    };
    bool tableDefinition(std::uint32_t tdefPage, TableDefinition* def, QString* cause) const
    {
        std::vector<std::uint8_t> page;
        if (!readPage(tdefPage, page, cause))
            return false;
        if (page[0] != PageTableDef) {
            *cause = QStringLiteral("第 %1 頁應為資料表定義頁，內容卻不是").arg(tdefPage);
            return false;
        }
        // A long definition continues on further pages, each after an 8-byte page header.
        std::vector<std::uint8_t> d = page;
        std::uint32_t link = get32(page.data() + 4);
        for (int hops = 0; link != 0; ++hops) {
            if (hops >= MaxDefinitionPages || !readPage(link, page, cause) || page[0] != PageTableDef) {
                *cause = QStringLiteral("資料表定義頁的鏈結損壞（第 %1 頁）").arg(link);
                return false;
            }
            d.insert(d.end(), page.begin() + 8, page.end());
            link = get32(page.data() + 4);
        }
        const FormatInfo& f = m_format;
        def->numRows = get32(d.data() + f.tdefNumRowsOffset);
        def->varColumns = get16(d.data() + f.tdefNumColsOffset - 2);
        const unsigned numColumns = get16(d.data() + f.tdefNumColsOffset);
        const std::uint64_t realIndexes = get32(d.data() + f.tdefNumRealIdxOffset);
        const auto damaged = [&] {
            *cause = QStringLiteral("資料表定義損壞（第 %1 頁）").arg(tdefPage);
            return false;
        };
        if (numColumns == 0 || numColumns > MaxColumns || def->varColumns > numColumns)
            return damaged();
        std::uint64_t pos = std::uint64_t(f.tdefColumnsOffset) + realIndexes * std::uint64_t(f.realIndexEntrySize);
        if (pos + std::uint64_t(numColumns) * std::uint64_t(f.columnEntrySize) > d.size())
            return damaged();
        def->columns.clear();
        for (unsigned i = 0; i < numColumns; ++i, pos += std::uint64_t(f.columnEntrySize)) {
            const std::uint8_t* e = d.data() + pos;
            ColumnRef col;
            col.type = e[0];
            col.nullBit = e[f.colNumOffset];
            col.varIndex = get16(e + f.colVarOffset);
            col.fixed = (e[f.colFlagsOffset] & 0x01) != 0;
            col.fixedOffset = get16(e + f.colFixedOffset);
            col.size = col.type == MDB_BOOL ? 0 : get16(e + f.colSizeOffset);
            def->columns.push_back(col);
        }
        // The names follow, in the same order: a length (one byte in Jet 3, two in Jet 4),
        // then the name's bytes.
        const std::uint64_t lengthSize = f.jet3 ? 1 : 2;
        std::string name;
        for (ColumnRef& col : def->columns) {
            if (pos + lengthSize > d.size())
                return damaged();
            const std::uint64_t length = f.jet3 ? d[pos] : get16(d.data() + pos);
            pos += lengthSize;
            if (pos + length > d.size() || !decodeText(f, d.data() + pos, std::size_t(length), &name))
                return damaged();
            col.name = QString::fromStdString(name);
            pos += length;
        }
        std::stable_sort(def->columns.begin(), def->columns.end(),
                         [](const ColumnRef& a, const ColumnRef& b) { return a.nullBit < b.nullBit; });

        const std::uint32_t mapRef = get32(d.data() + f.tdefUsageMapOffset);
        std::vector<std::uint8_t> mapPage;
        if (!readPage(mapRef >> 8, mapPage, cause))
            return false;
        int rows = 0;
        if (mapPage[0] != PageData || !rowCount(mapPage, &rows, cause) || int(mapRef & 0xFF) >= rows) {
            *cause = QStringLiteral("找不到資料表的頁面使用對照表");
            return false;
        }
        const RowSlot s = slot(mapPage, int(mapRef & 0xFF));
        if (!slotValid(s, rows) || s.end - s.start < 5) {
            *cause = QStringLiteral("資料表的頁面使用對照表損壞");
            return false;
        }
        def->usageMap.assign(mapPage.begin() + std::ptrdiff_t(s.start), mapPage.begin() + std::ptrdiff_t(s.end));
        return true;
    }

    // Calls `visit` with every page the usage map marks as used, in page order.
    bool forEachMappedPage(const std::vector<std::uint8_t>& map,
                           const std::function<bool(std::uint32_t, QString*)>& visit, QString* cause) const
    {
        const auto visitBits = [&](std::uint32_t firstPage, const std::uint8_t* bits, std::size_t bytes) {
            for (std::size_t i = 0; i < bytes; ++i) {
                if (!bits[i])
                    continue;
                for (int b = 0; b < 8; ++b) {
                    if (bits[i] & (1 << b)) {
                        if (!visit(firstPage + std::uint32_t(i * 8 + std::size_t(b)), cause))
                            return false;
                    }
                }
            }
            return true;
        };
        if (map[0] == 0) {
            // Inline map: a start page and a bitmap of the pages after it.
            return visitBits(get32(map.data() + 1), map.data() + 5, map.size() - 5);
        }
        if (map[0] == 1) {
            // Reference map: a list of map pages, each a bitmap of a fixed run of pages.
            const std::uint32_t pagesPerMapPage = std::uint32_t(m_format.pageSize - 4) * 8;
            std::vector<std::uint8_t> mapPage;
            for (std::size_t i = 0; (1 + 4 * i + 4) <= map.size(); ++i) {
                const std::uint32_t ref = get32(map.data() + 1 + 4 * i);
                if (ref == 0)
                    continue;
                if (!readPage(ref, mapPage, cause))
                    return false;
                if (mapPage[0] != PageUsageMap) {
                    *cause = QStringLiteral("第 %1 頁應為頁面使用對照頁，內容卻不是").arg(ref);
                    return false;
                }
                if (!visitBits(std::uint32_t(i) * pagesPerMapPage, mapPage.data() + 4, mapPage.size() - 4))
                    return false;
            }
            return true;
        }
        *cause = QStringLiteral("不明的頁面使用對照表類型（%1）").arg(map[0]);
        return false;
    }

    // Calls `visit` with the bytes of every live row of the table whose definition is on
    // `tdefPage`, following relocated rows, then checks the count against the definition.
    bool forEachLiveRow(std::uint32_t tdefPage, const TableDefinition& info,
                        const std::function<bool(Bytes, QString*)>& visit, QString* cause) const
    {
        std::vector<std::uint8_t> page;
        std::vector<std::uint8_t> target;
        std::uint32_t live = 0;
        const auto visitPage = [&](std::uint32_t pageNumber, QString* why) {
            if (pageNumber >= m_pageCount) {
                *why = QStringLiteral("頁面使用對照表指向第 %1 頁，超出檔案範圍（檔案只有 %2 頁），檔案可能被截斷")
                           .arg(pageNumber)
                           .arg(m_pageCount);
                return false;
            }
            if (!readPage(pageNumber, page, why))
                return false;
            // A page the map lists but that belongs to no one (or to another table) is
            // stale map information, not rows of ours; missing rows show in the count.
            if (page[0] != PageData || get32(page.data() + 4) != tdefPage)
                return true;
            int rows = 0;
            if (!rowCount(page, &rows, why))
                return false;
            for (int r = 0; r < rows; ++r) {
                RowSlot s = slot(page, r);
                if (s.flags & RowDeleted)
                    continue;
                if (!slotValid(s, rows)) {
                    *why = QStringLiteral("第 %1 頁第 %2 列的位置損壞").arg(pageNumber).arg(r);
                    return false;
                }
                const std::vector<std::uint8_t>* holder = &page;
                std::uint32_t atPage = pageNumber;
                int hops = 0;
                while (s.flags & RowRelocated) {
                    // The row moved: its slot holds the row number and page of its new place.
                    if (s.end - s.start < 4 || ++hops > MaxRelocationHops) {
                        *why = QStringLiteral("第 %1 頁的搬移列指標損壞").arg(atPage);
                        return false;
                    }
                    const int toRow = holder->at(s.start);
                    const std::uint32_t toPage = get24(holder->data() + s.start + 1);
                    if (!readPage(toPage, target, why))
                        return false;
                    int targetRows = 0;
                    if (target[0] != PageData || get32(target.data() + 4) != tdefPage
                        || !rowCount(target, &targetRows, why) || toRow >= targetRows) {
                        *why = QStringLiteral("搬移列指向的第 %1 頁第 %2 列不存在").arg(toPage).arg(toRow);
                        return false;
                    }
                    s = slot(target, toRow);
                    if (!slotValid(s, targetRows)) {
                        *why = QStringLiteral("第 %1 頁第 %2 列的位置損壞").arg(toPage).arg(toRow);
                        return false;
                    }
                    holder = &target;
                    atPage = toPage;
                }
                if (!visit(Bytes{holder->data() + s.start, s.end - s.start}, why))
                    return false;
                ++live;
            }
            return true;
        };
        if (!forEachMappedPage(info.usageMap, visitPage, cause))
            return false;
        if (live < info.numRows) {
            *cause = QStringLiteral("資料表記載 %1 筆資料，只讀到 %2 筆，檔案可能被截斷或損壞")
                         .arg(info.numRows)
                         .arg(live);
            return false;
        }
        return true;
    }

    // The bytes of a long value (memo) given its 12-byte field header and inline data.
    bool memoBytes(Bytes field, std::string* out, QString* cause) const
    {
        out->clear();
        if (field.size == 0)
            return true;
        if (field.size < MemoHeaderSize) {
            *cause = QStringLiteral("備忘欄位的長度資訊損壞");
            return false;
        }
        const std::uint32_t header = get32(field.data);
        const std::size_t length = header & MemoLengthMask;
        const std::uint32_t ref = get32(field.data + 4);
        if (header & MemoInline) {
            if (length != field.size - MemoHeaderSize) {
                *cause = QStringLiteral("備忘欄位的長度與內容不符");
                return false;
            }
            out->assign(reinterpret_cast<const char*>(field.data + MemoHeaderSize), length);
            return true;
        }
        std::vector<std::uint8_t>& page = m_longValuePage;
        const auto lvalRow = [&](std::uint32_t pageRow, Bytes* row) {
            const std::uint32_t pageNumber = pageRow >> 8;
            const int rowNumber = int(pageRow & 0xFF);
            // Many short memos share a long-value page: keep the last one read.
            if (pageNumber != m_longValuePageNumber || page.empty()) {
                m_longValuePageNumber = 0;
                if (!readPage(pageNumber, page, cause))
                    return false;
                m_longValuePageNumber = pageNumber;
            }
            int rows = 0;
            if (page[0] != PageData || !rowCount(page, &rows, cause) || rowNumber >= rows) {
                *cause = QStringLiteral("備忘欄位指向的第 %1 頁第 %2 列不存在").arg(pageNumber).arg(rowNumber);
                return false;
            }
            const RowSlot s = slot(page, rowNumber);
            if (!slotValid(s, rows)) {
                *cause = QStringLiteral("第 %1 頁第 %2 列的位置損壞").arg(pageNumber).arg(rowNumber);
                return false;
            }
            *row = Bytes{page.data() + s.start, s.end - s.start};
            return true;
        };
        if (header & MemoSinglePage) {
            Bytes row;
            if (!lvalRow(ref, &row))
                return false;
            if (row.size < length) {
                *cause = QStringLiteral("備忘欄位的內容比記載的長度短");
                return false;
            }
            out->assign(reinterpret_cast<const char*>(row.data), length);
            return true;
        }
        if ((header & ~MemoLengthMask) != 0) {
            *cause = QStringLiteral("不明的備忘欄位格式");
            return false;
        }
        // A chain of long-value rows: each starts with the page and row of the next.
        out->reserve(length);
        std::uint32_t next = ref;
        std::size_t hops = 0;
        while (out->size() < length) {
            if (next == 0 || ++hops > length + 1) {
                *cause = QStringLiteral("備忘欄位的頁面鏈結在內容讀完前中斷");
                return false;
            }
            Bytes row;
            if (!lvalRow(next, &row))
                return false;
            if (row.size < 4) {
                *cause = QStringLiteral("備忘欄位的頁面鏈結損壞");
                return false;
            }
            next = get32(row.data);
            const std::size_t piece = row.size - 4;
            if (out->size() + piece > length) {
                *cause = QStringLiteral("備忘欄位的內容比記載的長度長");
                return false;
            }
            out->append(reinterpret_cast<const char*>(row.data + 4), piece);
        }
        return true;
    }

private:
    MdbHandle* m_mdb;
    FormatInfo m_format;
    std::uint32_t m_pageCount;
    mutable std::vector<std::uint8_t> m_longValuePage;
    mutable std::uint32_t m_longValuePageNumber = 0;
};

// UTF-16 code units written out as UTF-8, straight into the caller's buffer (the texts of
// a large store are over a hundred megabytes: no intermediate strings per value). The
// buffer is sized for the worst case first (3 bytes per unit) and cut to length at the
// end. An unpaired surrogate becomes '?'.
class Utf8Writer {
public:
    Utf8Writer(std::string* out, std::size_t maxUnits) : m_out(out)
    {
        out->resize(maxUnits * 3);
        m_cursor = out->data();
    }
    void unit(char16_t u)
    {
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (char32_t(u) - 0xDC00));
                m_high = 0;
                return;
            }
            m_high = 0;
            *m_cursor++ = '?';
        }
        if (u < 0x80)
            *m_cursor++ = char(u);
        else if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            *m_cursor++ = '?';
        else
            put(u);
    }
    void finish()
    {
        if (m_high)
            *m_cursor++ = '?';
        m_high = 0;
        m_out->resize(std::size_t(m_cursor - m_out->data()));
    }

private:
    void put(char32_t cp)
    {
        if (cp < 0x80) {
            *m_cursor++ = char(cp);
        } else if (cp < 0x800) {
            *m_cursor++ = char(0xC0 | (cp >> 6));
            *m_cursor++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *m_cursor++ = char(0xE0 | (cp >> 12));
            *m_cursor++ = char(0x80 | ((cp >> 6) & 0x3F));
            *m_cursor++ = char(0x80 | (cp & 0x3F));
        } else {
            // Two units gave this character: 4 bytes within their 6.
            *m_cursor++ = char(0xF0 | (cp >> 18));
            *m_cursor++ = char(0x80 | ((cp >> 12) & 0x3F));
            *m_cursor++ = char(0x80 | ((cp >> 6) & 0x3F));
            *m_cursor++ = char(0x80 | (cp & 0x3F));
        }
    }
    std::string* m_out;
    char* m_cursor = nullptr;
    char16_t m_high = 0;
};

// Jet 4 text: UTF-16 little-endian, or, after the marker FF FE, runs that alternate
// between one byte per character (the low byte; the high byte is zero) and two bytes per
// character, each run ended by a zero byte. Written to `out` as UTF-8; returns false when
// the bytes do not fit.
bool decodeJet4Text(const std::uint8_t* b, std::size_t n, std::string* out)
{
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        Utf8Writer writer(out, n);
        bool compressed = true;
        std::size_t runStart = 2;
        const auto flush = [&](std::size_t end) {
            if (compressed) {
                for (std::size_t k = runStart; k < end; ++k)
                    writer.unit(char16_t(b[k]));
                return true;
            }
            if ((end - runStart) % 2 != 0)
                return false;
            for (std::size_t k = runStart; k < end; k += 2)
                writer.unit(char16_t(b[k] | (b[k + 1] << 8)));
            return true;
        };
        for (std::size_t i = 2; i < n; ++i) {
            if (b[i] == 0) {
                if (!flush(i))
                    return false;
                compressed = !compressed;
                runStart = i + 1;
            }
        }
        if (!flush(n))
            return false;
        writer.finish();
        return true;
    }
    if (n % 2 != 0)
        return false;
    Utf8Writer writer(out, n / 2);
    for (std::size_t k = 0; k < n; k += 2)
        writer.unit(char16_t(b[k] | (b[k + 1] << 8)));
    writer.finish();
    return true;
}

bool decodeText(const FormatInfo& format, const std::uint8_t* bytes, std::size_t size, std::string* out)
{
    if (format.jet3) {
        *out = codepage::decode(QByteArrayView(bytes, qsizetype(size))).toStdString();
        return true;
    }
    return decodeJet4Text(bytes, size, out);
}

// A date is a double: whole days since 1899-12-30, the fraction a part of a day. For
// values below zero the fraction still counts forward from the start of the day
// (-1.25 is 1899-12-29 06:00), so the day is the value truncated toward zero and the
// time its absolute fraction.
bool formatDate(const std::uint8_t* p, std::string* out)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value) || value < DateMin || value > DateMax)
        return false;
    const double whole = std::trunc(value);
    std::int64_t days = static_cast<std::int64_t>(whole);
    std::int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(DateEpoch + days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", year, month, day, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    *out = text;
    return true;
}

// Splits a row into the byte ranges of the wanted columns; a column absent from the row
// (added after the row was written) or marked null yields nullopt.
struct RowCracker {
    const FormatInfo& format;
    std::vector<ColumnRef> allColumns;  // in table order
    unsigned tableVarColumns = 0;

    bool crack(Bytes row, std::vector<std::optional<Bytes>>* fields, QString* cause) const
    {
        const std::size_t countSize = format.jet3 ? 1 : 2;
        const std::size_t len = row.size;
        fields->assign(allColumns.size(), std::nullopt);
        const auto damaged = [&] {
            *cause = QStringLiteral("資料列的結構損壞");
            return false;
        };
        if (len < countSize + 1)
            return damaged();
        const unsigned rowColumns = format.jet3 ? row.data[0] : get16(row.data);
        const std::size_t maskSize = (rowColumns + 7) / 8;
        if (len < countSize + maskSize)
            return damaged();
        const std::uint8_t* nullMask = row.data + len - maskSize;
        std::vector<std::size_t> varOffsets;
        unsigned rowVarColumns = 0;
        if (tableVarColumns > 0) {
            if (format.jet3) {
                if (len < maskSize + 1 + countSize)
                    return damaged();
                rowVarColumns = row.data[len - maskSize - 1];
                // One-byte offsets; a jump table counts how often 256 is to be added.
                const std::size_t rowEnd = len - 1;
                std::size_t jumps = rowEnd / 256;
                if (rowEnd < maskSize + jumps + 1)
                    return damaged();
                const std::size_t colPtr = rowEnd - maskSize - jumps - 1;
                if (colPtr < std::size_t(rowVarColumns) + countSize)
                    return damaged();
                if ((colPtr - rowVarColumns) / 256 < jumps)
                    --jumps;
                std::size_t used = 0;
                for (unsigned i = 0; i <= rowVarColumns; ++i) {
                    while (used < jumps && i == row.data[rowEnd - maskSize - used - 1])
                        ++used;
                    varOffsets.push_back(row.data[colPtr - i] + used * 256);
                }
            } else {
                if (len < maskSize + 2 + countSize)
                    return damaged();
                rowVarColumns = get16(row.data + len - maskSize - 2);
                if (len < maskSize + 2 + 2 * (std::size_t(rowVarColumns) + 1) + countSize)
                    return damaged();
                for (unsigned i = 0; i <= rowVarColumns; ++i)
                    varOffsets.push_back(get16(row.data + len - maskSize - 4 - 2 * i));
            }
            if (rowVarColumns > rowColumns)
                return damaged();
        }
        const unsigned rowFixedColumns = rowColumns - rowVarColumns;
        unsigned fixedFound = 0;
        for (std::size_t i = 0; i < allColumns.size(); ++i) {
            const ColumnRef& col = allColumns[i];
            const bool present = (std::size_t(col.nullBit) / 8 < maskSize)
                                 && (nullMask[col.nullBit / 8] & (1 << (col.nullBit % 8)));
            if (col.fixed) {
                if (fixedFound >= rowFixedColumns)
                    continue;
                ++fixedFound;
                if (!present)
                    continue;
                const std::size_t start = countSize + std::size_t(col.fixedOffset);
                if (col.size < 0 || start + std::size_t(col.size) > len - maskSize)
                    return damaged();
                (*fields)[i] = Bytes{row.data + start, std::size_t(col.size)};
            } else {
                if (col.varIndex >= rowVarColumns || !present)
                    continue;
                const std::size_t start = varOffsets[col.varIndex];
                const std::size_t end = varOffsets[col.varIndex + 1];
                if (start > end || end > len - maskSize || start < countSize)
                    return damaged();
                (*fields)[i] = Bytes{row.data + start, end - start};
            }
        }
        return true;
    }
};

QString typeName(int type)
{
    switch (type) {
    case MDB_TEXT:
        return QStringLiteral("文字");
    case MDB_MEMO:
        return QStringLiteral("備忘");
    case MDB_DATETIME:
        return QStringLiteral("日期/時間");
    default:
        return QStringLiteral("型別代碼 %1").arg(type);
    }
}

}  // namespace

Result<std::shared_ptr<Catalogue>> readAccessMaindata(const QString& path)
{
    const auto corrupt = [&](const QString& cause) { return Failure{messages::storeCorrupt(path, cause)}; };

    // Check the header and the size before libmdb sees the file: it trusts both.
    const Result<StoreHeader> start = readStoreHeader(path, 0x20);
    if (!start)
        return Failure{start.error()};
    const qint64 fileSize = start->fileSize;
    const QByteArray& header = start->bytes;
    if (fileSize == 0)
        return corrupt(QStringLiteral("檔案是空的（0 位元組）"));
    if (header.size() < 0x20)
        return corrupt(QStringLiteral("檔案太短，不是完整的資料庫（%1 位元組）").arg(fileSize));
    const QByteArray magic = header.mid(4, 16);
    if (magic.startsWith("Standard ACE DB"))
        return Failure{messages::storeUnsupported(path, QStringLiteral("Access 2007 以後的 .accdb 格式"))};
    if (!magic.startsWith("Standard Jet DB"))
        return Failure{messages::storeNotDatabase(path)};
    if (header[0] != 0)
        return corrupt(QStringLiteral("檔頭第一頁的類型不正確"));
    FormatInfo format;
    switch (static_cast<std::uint8_t>(header[HeaderVersionOffset])) {
    case 0:
        format = Jet3Format;
        break;
    case 1:
        format = Jet4Format;
        break;
    default:
        return Failure{messages::storeUnsupported(
            path, QStringLiteral("Access 2007 以後的格式（版本代碼 %1）")
                      .arg(static_cast<std::uint8_t>(header[HeaderVersionOffset])))};
    }
    if (fileSize % format.pageSize != 0)
        return corrupt(QStringLiteral("檔案長度 %1 位元組不是完整頁面的倍數，檔案可能被截斷").arg(fileSize));
    const qint64 pages = fileSize / format.pageSize;
    if (pages <= qint64(SystemCatalogPage))
        return corrupt(QStringLiteral("檔案只有 %1 頁，缺少系統資料表").arg(pages));
    if (pages > qint64(0xFFFFFF))
        return corrupt(QStringLiteral("檔案的頁數超出格式上限"));

    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        return corrupt(QStringLiteral("無法開啟資料庫"));
    JetReader reader(mdb.get(), format, std::uint32_t(pages));

    // The system catalogue (a table of its own, on page 2) names every object of the
    // file; its definition and rows are read here like any other table's, and the
    // property block of each object is checked for damage before anything is taken from
    // the catalogue.
    QString cause;
    JetReader::TableDefinition system;
    if (!reader.tableDefinition(SystemCatalogPage, &system, &cause))
        return corrupt(QStringLiteral("系統資料表：") + cause);
    const auto systemColumn = [&](const char* name) {
        for (std::size_t i = 0; i < system.columns.size(); ++i) {
            if (system.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    const int idColumn = systemColumn("Id");
    const int nameColumn = systemColumn("Name");
    const int typeColumn = systemColumn("Type");
    const int propsColumn = systemColumn("LvProp");
    const auto fixedOfSize = [&](int column, int size) {
        return column >= 0 && system.columns[std::size_t(column)].fixed
               && system.columns[std::size_t(column)].size == size;
    };
    if (!fixedOfSize(idColumn, 4) || !fixedOfSize(typeColumn, 2) || nameColumn < 0
        || system.columns[std::size_t(nameColumn)].type != MDB_TEXT)
        return corrupt(QStringLiteral("系統資料表的欄位定義損壞"));

    std::optional<std::uint32_t> found;
    {
        const RowCracker catalogueRows{format, system.columns, system.varColumns};
        std::vector<std::optional<Bytes>> fields;
        std::string text;
        const auto visitObject = [&](Bytes row, QString* why) {
            if (!catalogueRows.crack(row, &fields, why))
                return false;
            if (propsColumn >= 0 && fields[std::size_t(propsColumn)]) {
                if (!reader.memoBytes(*fields[std::size_t(propsColumn)], &text, why))
                    return false;
                if (!propertiesWellFormed(text)) {
                    *why = QStringLiteral("物件的屬性資料損壞");
                    return false;
                }
            }
            const std::optional<Bytes>& id = fields[std::size_t(idColumn)];
            const std::optional<Bytes>& type = fields[std::size_t(typeColumn)];
            const std::optional<Bytes>& name = fields[std::size_t(nameColumn)];
            if (found || !id || !type || !name || get16(type->data) != ObjectTable)
                return true;
            if (!decodeText(format, name->data, name->size, &text)) {
                *why = QStringLiteral("物件名稱的文字編碼損壞");
                return false;
            }
            if (QString::fromStdString(text).compare(QLatin1String("maindata"), Qt::CaseInsensitive) == 0)
                found = get32(id->data) & 0x00FFFFFFu;
            return true;
        };
        if (!reader.forEachLiveRow(SystemCatalogPage, system, visitObject, &cause))
            return corrupt(QStringLiteral("系統資料表：") + cause);
    }
    if (!found)
        return Failure{messages::storeNoTable(path)};
    const std::uint32_t tdefPage = *found;
    JetReader::TableDefinition table;
    if (!reader.tableDefinition(tdefPage, &table, &cause))
        return corrupt(QStringLiteral("maindata 資料表：") + cause);
    RowCracker cracker{format, table.columns, table.varColumns};

    // The four columns, found by name without regard to letter case.
    static const char* const wanted[Catalogue::ColumnCount] = {"subject", "htm", "content", "date"};
    int index[Catalogue::ColumnCount];
    for (int c = 0; c < Catalogue::ColumnCount; ++c) {
        index[c] = -1;
        for (std::size_t i = 0; i < cracker.allColumns.size(); ++i) {
            if (cracker.allColumns[i].name.compare(QLatin1String(wanted[c]), Qt::CaseInsensitive) == 0) {
                index[c] = int(i);
                break;
            }
        }
        if (index[c] < 0)
            return Failure{messages::storeNoColumn(path, QString::fromLatin1(wanted[c]))};
        const ColumnRef& col = cracker.allColumns[std::size_t(index[c])];
        const bool textual = col.type == MDB_TEXT || col.type == MDB_MEMO;
        const bool ok = textual || (c == int(Catalogue::Column::Date) && col.type == MDB_DATETIME);
        if (!ok || (col.type == MDB_DATETIME && col.size != 8)) {
            return Failure{messages::storeUnsupported(
                path, QStringLiteral("maindata 資料表的欄位 %1 是%2型別，無法讀取").arg(col.name, typeName(col.type)))};
        }
    }

    auto catalogue = std::make_shared<Catalogue>();
    // The recorded count only sizes the first allocation; a damaged file may overstate it.
    // The content, as UTF-8, takes at most 1.5 times the file's bytes (3 bytes for each
    // 2-byte character): reserved at once, the large buffer is not copied on every regrowth.
    // The pages reserved but never written are not touched, and shrink() trims the rest.
    // Only a hint: when that much cannot be had at once, the rows are read without it.
    try {
        catalogue->reserve(std::min<std::size_t>(table.numRows, std::size_t(pages) * 256),
                           std::size_t(fileSize) / 2 * 3);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<std::optional<Bytes>> fields;
    std::string raw;
    std::string text[Catalogue::ColumnCount];
    const auto visitRow = [&](Bytes row, QString* why) {
        if (!cracker.crack(row, &fields, why))
            return false;
        Catalogue::Value values[Catalogue::ColumnCount];
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const ColumnRef& col = cracker.allColumns[std::size_t(index[c])];
            const std::optional<Bytes>& field = fields[std::size_t(index[c])];
            if (!field)
                continue;
            switch (col.type) {
            case MDB_DATETIME:
                if (!formatDate(field->data, &text[c])) {
                    *why = QStringLiteral("欄位 %1 的日期值超出範圍").arg(col.name);
                    return false;
                }
                break;
            case MDB_MEMO:
                if (!reader.memoBytes(*field, &raw, why)) {
                    *why = QStringLiteral("欄位 %1：").arg(col.name) + *why;
                    return false;
                }
                if (!decodeText(format, reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), &text[c])) {
                    *why = QStringLiteral("欄位 %1 的文字編碼損壞").arg(col.name);
                    return false;
                }
                break;
            default:
                if (!decodeText(format, field->data, field->size, &text[c])) {
                    *why = QStringLiteral("欄位 %1 的文字編碼損壞").arg(col.name);
                    return false;
                }
                break;
            }
            values[c] = std::string_view(text[c]);
        }
        catalogue->append(values[0], values[1], values[2], values[3]);
        return true;
    };
    // A store larger than the memory available fails with its message, as in our own format.
    try {
        if (!reader.forEachLiveRow(tdefPage, table, visitRow, &cause))
            return corrupt(QStringLiteral("maindata 資料表：") + cause);
        catalogue->shrink();
    } catch (const std::bad_alloc&) {
        return Failure{messages::storeTooLarge(path)};
    } catch (const std::length_error&) {
        return Failure{messages::storeTooLarge(path)};
    }
    return catalogue;
}

}  // namespace orlemis::search
