/*
 * Decodes what Jet rows hold: text values as UTF-8, the framing of property blocks, and a row's
 * byte range for each column. decodeText passes Jet 3 text to the code page and Jet 4 text to
 * decodeJet4Text, which feeds UTF-16 code units one at a time to a Utf8Writer that writes straight
 * into the caller's string. RowCracker::crack reads the null mask and the variable-column offsets
 * from the end of the row. It then yields, for each present column, a view into the caller's row
 * bytes, so the views are valid only while those bytes are.
 */
#include "search/store/jetvalues.h"

#include "search/base/codepage.h"
#include "search/base/messages.h"
#include "search/base/utf8.h"

namespace orlemis::search::jet {
namespace {

// UTF-16 code units written out as UTF-8, straight into the caller's buffer (the texts of
// a large store are over a hundred megabytes: no intermediate strings per value). The
// buffer is sized for the worst case first (3 bytes per unit) and cut to length at the
// end. An unpaired surrogate becomes '?'.
class Utf8Writer {
public:
    // The worst case fits: a single unit gives at most 3 bytes, and a surrogate pair gives 4 bytes
    // from 2 units. For example, 5 units size the buffer to 15 bytes.
    Utf8Writer(std::string* out, std::size_t maxUnits) : m_out(out)
    {
        out->resize(maxUnits * 3);
        m_cursor = out->data();
    }
    void unit(char16_t u)
    {
        // A pending high surrogate pairs only with a low one that comes next. Otherwise it is
        // written as '?' and the current unit is handled on its own below.
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // For example, D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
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
    // Call this once after the last unit. It writes a trailing high surrogate as '?' and cuts the
    // string to the bytes written; until then the string holds the oversized buffer.
    void finish()
    {
        if (m_high)
            *m_cursor++ = '?';
        m_high = 0;
        m_out->resize(std::size_t(m_cursor - m_out->data()));
    }

private:
    // Two units give a character outside the BMP: 4 bytes within their 6.
    void put(char32_t cp) { m_cursor = putUtf8(m_cursor, cp); }
    std::string* m_out;
    char* m_cursor = nullptr;
    char16_t m_high = 0;
};

bool decodeJet4Text(const std::uint8_t* b, std::size_t n, std::string* out)
{
    // Each byte of the compressed form yields at most one unit, so n bounds the writer's size.
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        Utf8Writer writer(out, n);
        bool compressed = true;
        std::size_t runStart = 2;
        // Decodes bytes runStart..end. In a compressed run each byte is one unit; in an
        // uncompressed run the bytes pair little-endian, and a run of odd length fails.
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
            // A zero byte ends the run and switches the mode, and the zero itself is not output.
            // For example, FF FE 61 62 00 3F 4E gives "ab" and then U+4E3F.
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
    // Plain UTF-16LE: an odd length fails before anything is written to out.
    if (n % 2 != 0)
        return false;
    Utf8Writer writer(out, n / 2);
    for (std::size_t k = 0; k < n; k += 2)
        writer.unit(char16_t(b[k] | (b[k + 1] << 8)));
    writer.finish();
    return true;
}

}  // namespace

bool decodeText(const FormatInfo& format, const std::uint8_t* bytes, std::size_t size, std::string* out)
{
    if (format.jet3) {
        *out = codepage::decode(QByteArrayView(bytes, qsizetype(size))).toStdString();
        return true;
    }
    return decodeJet4Text(bytes, size, out);
}

bool propertiesWellFormed(std::string_view block)
{
    if (block.empty())
        return true;
    if (block.size() < 4
        || (block.substr(0, 4) != std::string_view("MR2\0", 4) && block.substr(0, 4) != std::string_view("KKD\0", 4)))
        return false;
    std::size_t pos = 4;
    // The chunks must fill the rest of the block exactly. Each length counts its own 6-byte
    // header, so for example lengths 10 and 8 after the 4-byte signature end at pos 22, which must
    // equal the block size.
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

// A row: column count (1 byte in Jet 3, 2 in Jet 4), the fixed columns, the variable
// columns, their offsets (Jet 3: one byte each plus a jump table for each 256 bytes;
// Jet 4: two bytes each) in reverse order, the variable column count, and the null mask
// (a set bit: the value is there).
Status RowCracker::crack(Bytes row, std::vector<std::optional<Bytes>>* fields) const
{
    const std::size_t countSize = format.jet3 ? 1 : 2;
    const std::size_t len = row.size;
    fields->assign(allColumns.size(), std::nullopt);
    const auto damaged = [] { return Status(Failure{messages::access::rowDamaged()}); };
    // The smallest acceptable row is its column count plus one byte.
    if (len < countSize + 1)
        return damaged();
    const unsigned rowColumns = format.jet3 ? row.data[0] : get16(row.data);
    // The null mask has one bit per column the row holds and sits at the row's very end; for
    // example, 10 columns need 2 bytes.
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
            // One jump is dropped when the lowest offset byte lies in an earlier block. For
            // example, rowEnd 300, maskSize 1 and jumps 1 give colPtr 297; with 50 variable
            // columns, 247 / 256 = 0, so jumps becomes 0.
            if ((colPtr - rowVarColumns) / 256 < jumps)
                --jumps;
            std::size_t used = 0;
            for (unsigned i = 0; i <= rowVarColumns; ++i) {
                // A jump byte names the first column whose offset needs a further 256. With jump
                // byte 3, columns 0 to 2 keep their raw byte and columns 3 onward get 256 added.
                while (used < jumps && i == row.data[rowEnd - maskSize - used - 1])
                    ++used;
                varOffsets.push_back(row.data[colPtr - i] + used * 256);
            }
        } else {
            if (len < maskSize + 2 + countSize)
                return damaged();
            // The variable count lies just before the mask, and offset i lies at len - maskSize -
            // 4 - 2i. The rowVarColumns + 1 offsets include the end of the last column, and the
            // check below keeps all of them past the column count.
            rowVarColumns = get16(row.data + len - maskSize - 2);
            if (len < maskSize + 2 + 2 * (std::size_t(rowVarColumns) + 1) + countSize)
                return damaged();
            for (unsigned i = 0; i <= rowVarColumns; ++i)
                varOffsets.push_back(get16(row.data + len - maskSize - 4 - 2 * i));
        }
        if (rowVarColumns > rowColumns)
            return damaged();
    }
    // The fixed columns the row holds are the first rowFixedColumns fixed columns in table order;
    // later ones were added after the row was written and stay nullopt.
    const unsigned rowFixedColumns = rowColumns - rowVarColumns;
    unsigned fixedFound = 0;
    for (std::size_t i = 0; i < allColumns.size(); ++i) {
        const ColumnRef& col = allColumns[i];
        // A nullBit past the mask belongs to a column the row does not hold, so that column counts
        // as absent.
        const bool present = (std::size_t(col.nullBit) / 8 < maskSize)
                             && (nullMask[col.nullBit / 8] & (1 << (col.nullBit % 8)));
        if (col.fixed) {
            if (fixedFound >= rowFixedColumns)
                continue;
            // The count is taken before the presence test because a null fixed column still holds
            // its place in the row.
            ++fixedFound;
            if (!present)
                continue;
            const std::size_t start = countSize + std::size_t(col.fixedOffset);
            // The fixed data begins after the column count and must end before the null mask.
            if (col.size < 0 || start + std::size_t(col.size) > len - maskSize)
                return damaged();
            (*fields)[i] = Bytes{row.data + start, std::size_t(col.size)};
        } else {
            if (col.varIndex >= rowVarColumns || !present)
                continue;
            const std::size_t start = varOffsets[col.varIndex];
            const std::size_t end = varOffsets[col.varIndex + 1];
            // A variable value must lie between the column count and the null mask, with its
            // offsets in order.
            if (start > end || end > len - maskSize || start < countSize)
                return damaged();
            (*fields)[i] = Bytes{row.data + start, end - start};
        }
    }
    return {};
}

}  // namespace orlemis::search::jet
