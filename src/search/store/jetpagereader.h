#pragma once
// Reading the pages of an Access file, and the table structures that lie on them: table
// definitions, usage maps, the live rows of a table (following relocated rows), and long
// values (memo and OLE fields) on their own pages.
//
// Every page number, offset and length taken from the file is checked before it is used.
// A failure's text is the cause alone (the caller puts it into the message that names the
// file), for example "第 9 頁超出檔案範圍（檔案只有 8 頁），檔案可能被截斷".

#include "search/store/jetformat.h"
#include "search/base/result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlemis::search::jet {

// A table definition: the recorded row count, the usage map, and the columns in the
// order rows lay them out (by column number).
struct TableDefinition {
    std::uint32_t numRows = 0;
    unsigned varColumns = 0;
    std::vector<ColumnRef> columns;
    std::vector<std::uint8_t> usageMap;
};

class JetPageReader {
public:
    // Opens the file at `path`, of `pageCount` pages in `format` (both checked by the
    // caller against the file's header and size). The pages are read through libmdb,
    // which also undoes the page encryption some files carry.
    static Result<std::unique_ptr<JetPageReader>> open(const QString& path, const FormatInfo& format,
                                                       std::uint32_t pageCount);
    ~JetPageReader();
    JetPageReader(const JetPageReader&) = delete;
    JetPageReader& operator=(const JetPageReader&) = delete;

    const FormatInfo& format() const { return m_format; }

    // Reads page `page` into `buffer`; a page number outside the file is damage.
    Status readPage(std::uint32_t page, std::vector<std::uint8_t>& buffer) const;

    // The definition on `tdefPage` and the pages it continues on.
    Status tableDefinition(std::uint32_t tdefPage, TableDefinition* definition) const;

    // Calls `visit` with the bytes of every live row of the table defined on `tdefPage`,
    // in page order, then checks the count against the definition's.
    Status forEachLiveRow(std::uint32_t tdefPage, const TableDefinition& definition,
                          const std::function<Status(Bytes)>& visit) const;

    // The bytes of a long value given its 12-byte field header and inline data.
    Status longValue(Bytes field, std::string* out) const;

private:
    struct File;
    JetPageReader(std::unique_ptr<File> file, const FormatInfo& format, std::uint32_t pageCount);

    Status rowCount(const std::vector<std::uint8_t>& page, int* count) const;
    Status usageMap(const std::vector<std::uint8_t>& definition, std::vector<std::uint8_t>* map) const;
    Status forEachMappedPage(const std::vector<std::uint8_t>& map,
                             const std::function<Status(std::uint32_t)>& visit) const;
    Status liveRowsOfPage(std::uint32_t pageNumber, std::uint32_t tdefPage, const std::function<Status(Bytes)>& visit,
                          std::uint32_t* live) const;
    Status longValueRow(std::uint32_t pageRow, Bytes* row) const;

    std::unique_ptr<File> m_file;
    FormatInfo m_format;
    std::uint32_t m_pageCount;
    // Pages read for rows: the page being visited, the target of a relocated row, and the
    // long-value page read last (many short memos share one).
    mutable std::vector<std::uint8_t> m_page;
    mutable std::vector<std::uint8_t> m_target;
    mutable std::vector<std::uint8_t> m_longValuePage;
    mutable std::uint32_t m_longValuePageNumber = 0;
};

}  // namespace orlemis::search::jet
