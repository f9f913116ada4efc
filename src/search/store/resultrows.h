#pragma once
// The rows of one search: the `subject` and `htm` texts of every row, in statement order,
// either read from the catalogue by record number (rows of the catalogue search, four
// bytes a row) or packed into one UTF-8 buffer (rows from the SQL engine). Rows that know
// their record can also give the record's text (hit counts, snippets).

#include "search/store/catalogue.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ResultRows {
public:
    ResultRows() = default;
    // The records of `catalogue` numbered `records`, in that order.
    ResultRows(std::shared_ptr<const Catalogue> catalogue, std::vector<std::uint32_t> records)
        : m_catalogue(std::move(catalogue)), m_records(std::move(records)), m_byRecord(true)
    {
    }

    void reserve(std::size_t rows, std::size_t textBytes = 0)
    {
        m_rowStart.reserve(rows);
        m_htmStart.reserve(rows);
        m_text.reserve(textBytes);
    }
    // Appends a packed row; a NULL value is stored as empty text.
    void append(std::string_view subject, std::string_view htm);
    // Appends a packed row of record `record` of the catalogue set with setCatalogue.
    void append(std::string_view subject, std::string_view htm, std::size_t record);
    // Appends row `row` of `other`, with its record when both rows share one catalogue.
    // Rows read by record number stay so when this holds no packed row.
    void appendRow(const ResultRows& other, std::size_t row);

    void setCatalogue(std::shared_ptr<const Catalogue> catalogue) { m_catalogue = std::move(catalogue); }
    const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    // The record's text (`content`) of a row: nothing when the row knows no record or the
    // record's content is NULL.
    std::optional<std::string_view> contentUtf8(std::size_t row) const;
    // Whether the row knows its record in catalogue().
    bool hasRecord(std::size_t row) const { return m_catalogue && recordOf(row) < m_catalogue->size(); }

    std::size_t size() const { return m_byRecord ? m_records.size() : m_rowStart.size(); }
    std::string_view subjectUtf8(std::size_t row) const;
    std::string_view htmUtf8(std::size_t row) const;
    QString subject(std::size_t row) const;
    QString htm(std::size_t row) const;

    // The row's record number in catalogue(), for a row that knows it (hasRecord).
    std::uint32_t recordOf(std::size_t row) const { return row < m_records.size() ? m_records[row] : NoRecord; }

private:
    static constexpr std::uint32_t NoRecord = UINT32_MAX;

    std::string m_text;
    // Packed row i's subject starts at m_rowStart[i] and ends at m_htmStart[i]; its htm
    // ends where row i + 1 starts (or at the end of the buffer).
    std::vector<std::uint64_t> m_rowStart;
    std::vector<std::uint64_t> m_htmStart;
    std::shared_ptr<const Catalogue> m_catalogue;
    // Each row's record: every row's when m_byRecord (the texts are the catalogue's);
    // for packed rows empty while no row has one, NoRecord where unknown.
    std::vector<std::uint32_t> m_records;
    bool m_byRecord = false;
};

}  // namespace orlemis::search
