#pragma once
// The Access (Jet 3 and Jet 4) file format as far as this program reads it, and the
// benchmark's store writer writes it: page types and layouts, the offsets of the table
// definition and its column entries, the flags of row offsets and memo fields, column
// type codes, little-endian byte readers and writers, and the date value.
//
// Page layout (all numbers little-endian; Jet 3 offsets in brackets where they differ):
//   data and long-value page: type 0x01, 0x01, free bytes (2), owner (4: the table
//   definition's page, or "LVAL"), [Jet 4 only: 0 (4)], row count (2) at rowCountOffset,
//   then one 2-byte offset per row; rows fill the page from its end downwards, row 0 last.
//   A row offset's top bits are flags (deleted, relocated).
//   table definition page: type 0x02, 0x01, ..., next definition page (4) at offset 4;
//   a long definition continues on further pages, each after an 8-byte page header.
//   usage map page: type 0x05, 0x01, 0, 0, then one bit per page of its run.
//   memo field: length with flags (4), page << 8 | row of the long value (4), 0 (4),
//   inline bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace orlemis::search::jet {

// Byte readers and writers, little-endian.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16); }
inline std::uint32_t get32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
inline void append16(std::string& s, std::uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
inline void append32(std::string& s, std::uint32_t v)
{
    append16(s, v);
    append16(s, v >> 16);
}

// The file header (page 0).
constexpr int HeaderVersionOffset = 0x14;  // 0: Jet 3, 1: Jet 4, higher: Access 2007 and later

// Page types, in the first byte of a page.
constexpr std::uint8_t PageData = 0x01;  // also long-value pages
constexpr std::uint8_t PageTableDef = 0x02;
constexpr std::uint8_t PageUsageMap = 0x05;

constexpr std::uint32_t SystemCatalogPage = 2;  // the definition of the system catalogue table
constexpr std::uint16_t ObjectTable = 1;  // the type of a local table in the system catalogue
constexpr std::uint32_t TablePageMask = 0x00FFFFFFu;  // an object's id: its definition page

// Row offsets on data pages.
constexpr std::uint16_t RowOffsetMask = 0x1FFF;
constexpr std::uint16_t RowDeleted = 0x8000;  // also set on the target of a relocated row
constexpr std::uint16_t RowRelocated = 0x4000;  // the row holds a pointer to its new place
constexpr int MaxRelocationHops = 16;
constexpr int MaxRowsPerPage = 255;  // a row is addressed by one byte

// Memo (and OLE) fields.
constexpr std::uint32_t MemoInline = 0x80000000u;
constexpr std::uint32_t MemoSinglePage = 0x40000000u;
constexpr std::uint32_t MemoLengthMask = 0x3FFFFFFFu;
constexpr int MemoHeaderSize = 12;

// Column type codes.
constexpr int ColumnBool = 0x01;
constexpr int ColumnInt = 0x03;
constexpr int ColumnLong = 0x04;
constexpr int ColumnDateTime = 0x08;
constexpr int ColumnText = 0x0A;
constexpr int ColumnOle = 0x0B;
constexpr int ColumnMemo = 0x0C;

constexpr unsigned MaxColumns = 255;
constexpr int MaxDefinitionPages = 64;

// Where the two format versions keep what is read: in the page layout, in the table
// definition, and in each column entry of the definition.
struct FormatInfo {
    bool jet3 = false;
    int pageSize = 4096;
    int rowCountOffset = 0x0C;  // the row offsets follow the count
    int tdefNumRowsOffset = 16;
    int tdefNumColsOffset = 45;  // the variable-length column count is the 16 bits before
    int tdefNumRealIdxOffset = 51;
    int tdefUsageMapOffset = 55;
    int tdefFreeMapOffset = 59;
    int tdefColumnsOffset = 63;  // column entries, after one entry per real index
    int realIndexEntrySize = 12;
    int columnEntrySize = 25;
    int colNumOffset = 5;
    int colVarOffset = 7;
    int colFlagsOffset = 15;
    int colFixedOffset = 21;
    int colSizeOffset = 23;
};
constexpr FormatInfo Jet3Format{true, 2048, 0x08, 12, 25, 31, 35, 39, 43, 8, 18, 1, 3, 13, 14, 16};
constexpr FormatInfo Jet4Format{};

// A run of bytes inside a page or a row.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// A column of a table definition, as far as rows are laid out by it.
struct ColumnRef {
    QString name;
    int type = 0;
    int size = 0;
    bool fixed = false;
    int nullBit = 0;  // the column number: its bit in a row's null mask
    int fixedOffset = 0;
    unsigned varIndex = 0;
};

// The bounds of row `row` on a data page, and its flag bits. End is the start of the row
// before it (row 0 ends at the end of the page). Valid only when checked by rowSlotValid.
struct RowSlot {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint16_t flags = 0;
};
inline RowSlot rowSlot(const std::uint8_t* page, const FormatInfo& format, int row)
{
    const std::uint8_t* table = page + format.rowCountOffset + 2;
    RowSlot s;
    const std::uint16_t raw = get16(table + 2 * row);
    s.flags = raw & ~RowOffsetMask;
    s.start = raw & RowOffsetMask;
    s.end = row == 0 ? std::size_t(format.pageSize) : std::size_t(get16(table + 2 * (row - 1)) & RowOffsetMask);
    return s;
}
inline bool rowSlotValid(const RowSlot& s, const FormatInfo& format, int rowsOnPage)
{
    const std::size_t tableEnd = std::size_t(format.rowCountOffset + 2 + 2 * rowsOnPage);
    return s.start >= tableEnd && s.start < s.end && s.end <= std::size_t(format.pageSize);
}

// Dates are doubles: whole days since 1899-12-30, the fraction a part of a day. Before
// that day the value goes negative while the fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00). Access accepts 100-01-01 to 9999-12-31.
//   dateText(0.5) -> "1899-12-30 12:00:00"     dateText(-1.25) -> "1899-12-29 06:00:00"
//   dateText(1e9) -> false (out of range)
//   dateValue("1900-01-01 00:00:00") -> 2.0    dateValue("1900-1-1") -> nullopt
bool dateText(double value, std::string* out);
std::optional<double> dateValue(std::string_view text);
// The little-endian double of a date field.
double dateField(const std::uint8_t* bytes);

}  // namespace orlemis::search::jet
