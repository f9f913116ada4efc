/*
 * Builds a Jet 4 database from an empty template. libmdb finds the maindata table and its column
 * layout, the template's pages are copied byte for byte, and the rows go onto new pages appended
 * after them. writeAccessStore encodes each record's values, lays them out as a Jet row and hands
 * the row to Writer. Writer fills RowPage buffers for data rows and memo long values, writes each
 * page once it is full, and takes every new page number from one counter. Writer::finish must
 * follow the last row: it writes the pages still open and one usage bitmap page per run of data
 * pages. The caller then puts those bitmap pages into the template's usage map row, the new row
 * count into the table definition, and an emptied free-space map.
 */
#include "accesswriter.h"

#include "search/store/jetformat.h"

#include <QFile>

#include <glib.h>
extern "C" {
#include <mdbtools.h>
}

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Jet 4 page layout is described in <search/jetformat.h>, shared with the reader.
// Written here: data and long-value pages (rows from the end of the page downwards, row 0
// last), rows (column count, fixed columns, variable columns, their offsets and the end
// offset in reverse order, variable column count, null mask), memo fields (inline, on one
// long-value row, or a chain whose rows each start with page << 8 | row of the next), and
// a usage map in reference form: 0x01, then per run of (4096 - 4) * 8 pages the page
// number of a map page.

namespace orlemis::bench {
namespace {

using search::Catalogue;
using search::Failure;
using search::Status;
using search::jet::append16;
using search::jet::append32;
using search::jet::get32;
using search::jet::put16;
using search::jet::put32;

// Page references are page << 8 | row in 32 bits, so the page numbers used with this format must
// stay below 2^24.
constexpr search::jet::FormatInfo Format = search::jet::Jet4Format;
constexpr std::size_t PageSize = std::size_t(Format.pageSize);
// The row offset table begins right after the 16-bit row count: row i's start offset sits at
// RowTableAt + 2 * i.
constexpr std::size_t RowTableAt = std::size_t(Format.rowCountOffset) + 2;
constexpr std::size_t LongValueRowMax = 4076;  // a full long-value page, as Access fills it
// Memo values up to this many encoded bytes are stored in the row itself; longer ones go to
// long-value pages.
constexpr std::size_t InlineMemoMax = 64;
// Each usage map page has a 4-byte header and then one bit per page, so with 4096-byte pages one
// map page covers 32,736 pages.
constexpr std::uint32_t PagesPerMapPage = (PageSize - 4) * 8;

using Page = std::array<std::uint8_t, PageSize>;

// A data or long-value page being filled with rows.
class RowPage {
public:
    // Clears the buffer and writes the first two header bytes and the 4-byte owner: the table
    // definition's page number for data pages, "LVAL" for long-value pages. Rows will grow down
    // from the end of the page.
    void start(std::uint32_t number, const std::uint8_t owner[4])
    {
        m_bytes.fill(0);
        m_bytes[0] = 0x01;
        m_bytes[1] = 0x01;
        std::memcpy(m_bytes.data() + 4, owner, 4);
        m_number = number;
        m_rows = 0;
        m_top = PageSize;
    }
    // Number 0 marks an unstarted page; real pages here are always numbered after the template's
    // pages, so 0 never names one of them.
    bool started() const { return m_number != 0; }
    std::uint32_t number() const { return m_number; }
    bool fits(std::size_t rowSize) const
    {
        // A row needs its own bytes plus one more 2-byte entry in the offset table, and the table
        // growing upwards must not cross the rows growing down from m_top.
        return started() && m_rows < search::jet::MaxRowsPerPage && RowTableAt + 2 * std::size_t(m_rows + 1) + rowSize <= m_top;
    }
    // Adds a row (it must fit) and returns its page << 8 | row reference.
    std::uint32_t add(const std::string& row)
    {
        // Rows are stacked downwards, so row 0 ends at the page end and each later row ends where
        // the previous one starts; the offset entry records the row's start.
        m_top -= row.size();
        std::memcpy(m_bytes.data() + m_top, row.data(), row.size());
        put16(m_bytes.data() + RowTableAt + 2 * std::size_t(m_rows), std::uint32_t(m_top));
        ++m_rows;
        return (m_number << 8) | std::uint32_t(m_rows - 1);
    }
    const Page& finish()
    {
        // Free space is the gap between the end of the offset table and the lowest row; finish
        // does not reset the buffer, callers start a new page after writing it.
        put16(m_bytes.data() + 2, std::uint32_t(m_top - RowTableAt - 2 * std::size_t(m_rows)));
        put16(m_bytes.data() + Format.rowCountOffset, std::uint32_t(m_rows));
        return m_bytes;
    }
    void reset() { m_number = 0; }

private:
    Page m_bytes{};
    std::uint32_t m_number = 0;
    int m_rows = 0;
    std::size_t m_top = PageSize;
};

// Where a template column lives in a row: its bit in the null mask, whether it is fixed and at
// which offset after the column count, its place among variable columns, and its size in bytes
// from the definition.
struct Column {
    int nullBit = 0;
    bool fixed = false;
    int fixedOffset = 0;
    unsigned varIndex = 0;
    int maxBytes = 0;
};

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// UTF-16 little-endian, or the compressed form (FF FE, then one byte per character) when
// every character is in U+0001..U+00FF.
std::optional<std::string> encodeText(std::string_view utf8, int maxChars)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // maxChars counts UTF-16 code units; zero means no limit.
    if (maxChars > 0 && text.size() > maxChars)
        return std::nullopt;
    // An empty text stays empty, with no FF FE marker, and any character outside U+0001..U+00FF,
    // NUL included, forces the two-byte form. Example: "abc" becomes FF FE 61 62 63, five bytes
    // against six in UTF-16.
    bool compressible = !text.isEmpty();
    for (const QChar c : text)
        compressible = compressible && c.unicode() >= 1 && c.unicode() <= 0xFF;
    std::string out;
    if (compressible) {
        out.reserve(std::size_t(text.size()) + 2);
        out += "\xFF\xFE";
        for (const QChar c : text)
            out.push_back(char(c.unicode()));
        return out;
    }
    // Plain UTF-16 starting with U+FEFF would read as the compressed form.
    if (!text.isEmpty() && text[0].unicode() == 0xFEFF)
        return std::nullopt;
    out.reserve(std::size_t(text.size()) * 2);
    for (const QChar c : text)
        append16(out, c.unicode());
    return out;
}

class Writer {
public:
    // firstNewPage is the first page past the template; every page this writer adds, of any kind,
    // takes its number from m_nextPage in the order it is needed.
    Writer(QFile& file, std::uint32_t firstNewPage, std::uint32_t tdefPage)
        : m_file(file), m_nextPage(firstNewPage)
    {
        put32(m_tableOwner, tdefPage);
        std::memcpy(m_longValueOwner, "LVAL", 4);
    }

    // Seeking past the end grows the file, so pages can be written out of number order, as memo
    // chains reserve numbers ahead of the data page still being filled.
    bool writePage(std::uint32_t number, const Page& page)
    {
        return m_file.seek(qint64(number) * qint64(PageSize))
               && m_file.write(reinterpret_cast<const char*>(page.data()), qint64(PageSize)) == qint64(PageSize);
    }

    // The memo field for `bytes`, its long value written to long-value pages.
    bool memoField(const std::string& bytes, std::string* field)
    {
        field->clear();
        const auto length = std::uint32_t(bytes.size());
        // Each form starts with 12 bytes: the length with a form flag, a page << 8 | row
        // reference, and a 32-bit zero; only the inline form follows them with the bytes
        // themselves.
        if (bytes.size() <= InlineMemoMax) {
            append32(*field, length | search::jet::MemoInline);
            append32(*field, 0);
            append32(*field, 0);
            *field += bytes;
            return true;
        }
        if (bytes.size() <= LongValueRowMax) {
            if (!m_longValues.fits(bytes.size())) {
                // A long value that does not fit on the current long-value page closes it and
                // starts the next, so several shorter long values share one page.
                if (m_longValues.started() && !writePage(m_longValues.number(), m_longValues.finish()))
                    return false;
                m_longValues.start(m_nextPage++, m_longValueOwner);
            }
            append32(*field, length | search::jet::MemoSinglePage);
            append32(*field, m_longValues.add(bytes));
            append32(*field, 0);
            return true;
        }
        // A chain on pages of their own, numbered in a row so each piece knows the next.
        constexpr std::size_t piece = LongValueRowMax - 4;
        // Example: 10,000 bytes make (10000 + 4071) / 4072 = 3 pieces of 4072, 4072 and 1856 bytes
        // on three consecutive pages, each row 4 bytes longer for its link.
        const std::size_t pieces = (bytes.size() + piece - 1) / piece;
        const std::uint32_t first = m_nextPage;
        m_nextPage += std::uint32_t(pieces);
        RowPage page;
        std::string row;
        for (std::size_t i = 0; i < pieces; ++i) {
            row.clear();
            // Each piece is row 0 of its own page, so the link to the next is just that page
            // number shifted; the last piece links to 0.
            append32(row, i + 1 < pieces ? (first + std::uint32_t(i) + 1) << 8 : 0);
            // For the last piece the count reaches past the end, and std::string::append copies
            // only what is left.
            row.append(bytes, i * piece, piece);
            page.start(first + std::uint32_t(i), m_longValueOwner);
            page.add(row);
            if (!writePage(first + std::uint32_t(i), page.finish()))
                return false;
        }
        // The chained form carries no flag bits beside the length and points at row 0 of the first
        // page.
        append32(*field, length);
        append32(*field, first << 8);
        append32(*field, 0);
        return true;
    }

    bool addRow(const std::string& row)
    {
        // A full data page is written before its successor starts, so data pages get rising
        // numbers, though long-value pages may fall between them.
        if (!m_data.fits(row.size())) {
            if (m_data.started() && !writePage(m_data.number(), m_data.finish()))
                return false;
            m_data.start(m_nextPage++, m_tableOwner);
            // Only data pages are recorded: the usage map built from this list marks the table's
            // row pages, not its long-value pages.
            m_dataPages.push_back(m_data.number());
        }
        m_data.add(row);
        return true;
    }

    // Writes the pages still being filled and the usage map pages; returns the map's
    // page per run of pages.
    bool finish(std::map<std::uint32_t, std::uint32_t>* mapPages)
    {
        // Pages still open are written first, so map pages are numbered after every data and
        // long-value page.
        if (m_data.started() && !writePage(m_data.number(), m_data.finish()))
            return false;
        if (m_longValues.started() && !writePage(m_longValues.number(), m_longValues.finish()))
            return false;
        std::map<std::uint32_t, Page> maps;
        for (const std::uint32_t page : m_dataPages) {
            // Each run of PagesPerMapPage pages gets its own bitmap page, keyed by run; bit b of a
            // run lives at byte 4 + b / 8. Example: page 40,000 with 4096-byte pages is run 1, bit
            // 7,264, byte 912, bit 0.
            Page& map = maps[page / PagesPerMapPage];
            const std::uint32_t bit = page % PagesPerMapPage;
            map[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
        }
        for (auto& [run, map] : maps) {
            // The std::map is walked in run order, so bitmap pages get rising numbers run by run,
            // and the caller receives run to page number.
            map[0] = 0x05;
            map[1] = 0x01;
            const std::uint32_t number = m_nextPage++;
            if (!writePage(number, map))
                return false;
            (*mapPages)[run] = number;
        }
        return true;
    }

    // Checked by the caller after each row: references keep the page number in their upper 24
    // bits, so numbers from 0xFFFFFF up cannot be addressed.
    bool tooLarge() const { return m_nextPage >= 0xFFFFFF; }

private:
    QFile& m_file;
    std::uint32_t m_nextPage;
    std::uint8_t m_tableOwner[4]{};
    std::uint8_t m_longValueOwner[4]{};
    RowPage m_data;
    RowPage m_longValues;
    std::vector<std::uint32_t> m_dataPages;
};

// The byte range of row `row` on `page`.
bool rowBounds(const Page& page, int row, std::size_t* start, std::size_t* end)
{
    // False for a page that is not a data page, a row past its count, or a slot the shared Jet
    // helpers do not accept.
    const int rows = search::jet::get16(page.data() + Format.rowCountOffset);
    if (page[0] != search::jet::PageData || row >= rows)
        return false;
    const search::jet::RowSlot slot = search::jet::rowSlot(page.data(), Format, row);
    *start = slot.start;
    *end = slot.end;
    return search::jet::rowSlotValid(slot, Format, rows);
}

}  // namespace

Status writeAccessStore(const QString& templatePath, const Catalogue& rows, const QString& outPath)
{
    const auto fail = [](const QString& why) { return Failure{why}; };

    // The template: its table definition and columns, read through libmdb.
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(templatePath).constData(), MDB_NOFLAGS));
    if (!mdb)
        return fail(QStringLiteral("cannot open the template %1").arg(templatePath));
    // Template pages are copied and patched with this file's PageSize, so the template must be Jet
    // 4 with that same page size.
    if (!IS_JET4(mdb.get()) || mdb->fmt->pg_size != PageSize)
        return fail(QStringLiteral("the template is not an Access 2000 (Jet 4) file"));
    // Pages under a nonzero database key are stored encoded; copying and patching them as plain
    // bytes needs a key of zero.
    if (mdb->f->db_key != 0)
        return fail(QStringLiteral("the template's pages are encoded; use an unencoded one"));
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return fail(QStringLiteral("cannot read the template's catalogue"));
    MdbCatalogEntry* entry = nullptr;
    // When several tables are named maindata, the last one in the catalogue wins.
    for (guint i = 0; i < mdb->catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && QString::fromUtf8(e->object_name) == QLatin1String("maindata"))
            entry = e;
    }
    if (!entry)
        return fail(QStringLiteral("the template has no maindata table"));
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        return fail(QStringLiteral("cannot read the template's maindata definition"));
    // The usage map is rebuilt from the new data pages alone, so the table must hold no rows yet.
    if (table->num_rows != 0)
        return fail(QStringLiteral("the template's maindata table is not empty"));
    const auto tdefPage = std::uint32_t(entry->table_pg);
    const unsigned columnCount = table->num_cols;
    const unsigned varCount = table->num_var_cols;
    static const char* const names[Catalogue::ColumnCount] = {"subject", "htm", "content", "date"};
    static const int types[Catalogue::ColumnCount] = {MDB_TEXT, MDB_TEXT, MDB_MEMO, MDB_DATETIME};
    Column columns[Catalogue::ColumnCount];
    bool found[Catalogue::ColumnCount] = {};
    std::size_t fixedSize = 0;
    // fixedSize spans every fixed column of the table, not only the four written here, so each row
    // keeps the declared layout; fixed columns not written stay zero and null.
    for (guint i = 0; i < table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        if (col->is_fixed)
            fixedSize = std::max(fixedSize, std::size_t(col->fixed_offset + col->col_size));
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            if (QString::fromUtf8(col->name) != QLatin1String(names[c]))
                continue;
            if (col->col_type != types[c])
                return fail(QStringLiteral("the template's column %1 has another type").arg(names[c]));
            // The column number doubles as the bit in the null mask, and col_size is the byte
            // limit for a text column.
            columns[c] = Column{col->col_num, col->is_fixed != 0, col->fixed_offset, col->var_col_num, col->col_size};
            found[c] = true;
        }
    }
    for (int c = 0; c < Catalogue::ColumnCount; ++c) {
        if (!found[c])
            return fail(QStringLiteral("the template has no column %1").arg(names[c]));
    }
    // libmdb is closed before the file is read again as raw bytes; everything needed later has
    // been copied into columns and the counts above.
    table.reset();
    mdb.reset();

    QFile source(templatePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(templatePath));
    QByteArray templateBytes = source.readAll();
    if (templateBytes.size() % qsizetype(PageSize) != 0)
        return fail(QStringLiteral("the template is not whole pages long"));
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
    if (out.write(templateBytes) != templateBytes.size())
        return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));

    // New pages start right after the template's last page.
    Writer writer(out, std::uint32_t(templateBytes.size() / qsizetype(PageSize)), tdefPage);
    std::string encoded[Catalogue::ColumnCount];
    bool present[Catalogue::ColumnCount];
    std::string row;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const Catalogue::Value value = rows.value(r, Catalogue::Column(c));
            present[c] = value.has_value();
            encoded[c].clear();
            if (!value)
                continue;
            if (c == int(Catalogue::Column::Date)) {
                // dateValue turns the text into Jet's day count; a value that does not parse fails
                // the whole store.
                const std::optional<double> date = search::jet::dateValue(*value);
                if (!date)
                    return fail(QStringLiteral("record %1: date \"%2\" is not YYYY-MM-DD HH:MM:SS")
                                    .arg(r + 1)
                                    .arg(QString::fromUtf8(value->data(), qsizetype(value->size()))));
                encoded[c].resize(8);
                std::memcpy(encoded[c].data(), &*date, 8);  // little-endian, as Jet stores it
                continue;
            }
            const bool memo = c == int(Catalogue::Column::Content);
            // Text columns allow maxBytes / 2 code units, the two bytes each takes in UTF-16; the
            // memo column has no limit here.
            const std::optional<std::string> text = encodeText(*value, memo ? 0 : columns[c].maxBytes / 2);
            if (!text)
                return fail(QStringLiteral("record %1: %2 is longer than the column holds or starts with U+FEFF")
                                .arg(r + 1)
                                .arg(names[c]));
            // An empty memo goes into the row as a zero-length variable column, not as a memo
            // field; NULL values were skipped above.
            if (memo && !text->empty()) {
                if (!writer.memoField(*text, &encoded[c]))
                    return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
            } else {
                encoded[c] = *text;
            }
        }

        // Column count, fixed columns, variable columns, their offsets backwards, their
        // count, the null mask.
        row.assign(2 + fixedSize, '\0');
        put16(reinterpret_cast<std::uint8_t*>(row.data()), columnCount);
        // One start offset per variable column plus the end offset, each counted from the row's
        // first byte, the column count.
        std::vector<std::size_t> offsets(varCount + 1, 0);
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            if (columns[c].fixed && present[c])
                std::memcpy(row.data() + 2 + columns[c].fixedOffset, encoded[c].data(), encoded[c].size());
        }
        for (unsigned v = 0; v < varCount; ++v) {
            offsets[v] = row.size();
            // Variable columns go in varIndex order; an index held by none of the four columns
            // gets an empty span, its start equal to the next one's.
            for (int c = 0; c < Catalogue::ColumnCount; ++c) {
                if (!columns[c].fixed && columns[c].varIndex == v)
                    row += encoded[c];
            }
        }
        offsets[varCount] = row.size();
        // Written backwards: the end offset first, then the starts of the last variable column
        // down to the first.
        for (unsigned v = varCount + 1; v-- > 0;)
            append16(row, std::uint32_t(offsets[v]));
        append16(row, varCount);
        // One bit per table column, set for a value that is present; NULLs and columns not written
        // keep a clear bit. Example: 4 columns take one byte, 9 would take two.
        std::string mask((columnCount + 7) / 8, '\0');
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            if (present[c])
                mask[std::size_t(columns[c].nullBit / 8)] |= char(1 << (columns[c].nullBit % 8));
        }
        row += mask;
        // The long-value row limit serves as the bound for a data row, which must fit on one page
        // with its offset entry.
        if (row.size() > LongValueRowMax)
            return fail(QStringLiteral("record %1 does not fit in a page").arg(r + 1));
        if (!writer.addRow(row))
            return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
        if (writer.tooLarge())
            return fail(QStringLiteral("the rows need more pages than a Jet file can have"));
    }
    std::map<std::uint32_t, std::uint32_t> mapPages;
    if (!writer.finish(&mapPages))
        return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));

    // The table definition: row count, usage map (reference form) and an empty free-space map.
    const auto pageOf = [&](std::uint32_t number) {
        Page page;
        std::memcpy(page.data(), templateBytes.constData() + qsizetype(number) * qsizetype(PageSize), PageSize);
        return page;
    };
    // The table definition comes from the template bytes, which the output still holds unchanged
    // at that page; only its row count changes.
    Page tdef = pageOf(tdefPage);
    put32(tdef.data() + Format.tdefNumRowsOffset, std::uint32_t(rows.size()));
    if (!writer.writePage(tdefPage, tdef))
        return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
    const std::uint32_t usageRef = get32(tdef.data() + Format.tdefUsageMapOffset);
    const std::uint32_t freeRef = get32(tdef.data() + Format.tdefFreeMapOffset);
    // Both maps are rows on one page that is rewritten whole below, so they must share it.
    if ((usageRef >> 8) != (freeRef >> 8))
        return fail(QStringLiteral("the template keeps the usage and free-space maps on different pages"));
    Page maps = pageOf(usageRef >> 8);
    std::size_t start = 0, end = 0;
    // The low byte of a map reference is the row on that page.
    if (!rowBounds(maps, int(usageRef & 0xFF), &start, &end))
        return fail(QStringLiteral("the template's usage map is damaged"));
    std::memset(maps.data() + start, 0, end - start);
    // The usage row in reference form: a leading 0x01, then at 1 + 4 * run the page number of that
    // run's bitmap page; runs without data pages stay 0.
    maps[start] = 0x01;
    for (const auto& [run, number] : mapPages) {
        // Run r needs the row to reach byte 1 + 4 * (r + 1).
        if (1 + 4 * (std::size_t(run) + 1) > end - start)
            return fail(QStringLiteral("the template's usage map cannot reach page %1").arg(run * PagesPerMapPage));
        put32(maps.data() + start + 1 + 4 * run, number);
    }
    // The free-space row is zeroed whole; fewer than five bytes could not hold a map's leading
    // byte and 4-byte start page.
    if (!rowBounds(maps, int(freeRef & 0xFF), &start, &end) || end - start < 5)
        return fail(QStringLiteral("the template's free-space map is damaged"));
    std::memset(maps.data() + start, 0, end - start);
    // Flushing surfaces a late write error before success is returned.
    if (!writer.writePage(usageRef >> 8, maps) || !out.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
    out.close();
    return {};
}

}  // namespace orlemis::bench
