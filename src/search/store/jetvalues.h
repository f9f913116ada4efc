#pragma once
// Decoding what lies inside the rows of an Access file: a row split into its columns'
// bytes, text values (Jet 3 in the code page, Jet 4 in UTF-16 or its compressed form) as
// UTF-8, and the framing of an object's property block.

#include "search/store/jetformat.h"
#include "search/base/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search::jet {

// Text bytes as UTF-8 in `out`; false when the bytes do not fit the format. Jet 4 text
// is UTF-16 little-endian, or, after the marker FF FE, runs that alternate between one
// byte per character and two, each run ended by a zero byte; an unpaired surrogate
// becomes '?'.
//   Jet 4: 61 00 62 00 -> "ab"     FF FE 61 62 -> "ab"     61 00 62 -> false (odd length)
bool decodeText(const FormatInfo& format, const std::uint8_t* bytes, std::size_t size, std::string* out);

// An object's property block: a signature ("MR2\0" or "KKD\0"), then chunks that each
// begin with their own length (4 bytes) and type (2 bytes). The properties are not used;
// a chunk that claims more bytes than the block holds, or fewer than its own header, is
// damage. An empty block is well formed.
bool propertiesWellFormed(std::string_view block);

// Splits a row into the byte ranges of its columns; a column absent from the row (added
// after the row was written) or marked null yields nullopt.
struct RowCracker {
    const FormatInfo& format;
    std::vector<ColumnRef> allColumns;  // in table order
    unsigned tableVarColumns = 0;

    Status crack(Bytes row, std::vector<std::optional<Bytes>>* fields) const;
};

}  // namespace orlemis::search::jet
