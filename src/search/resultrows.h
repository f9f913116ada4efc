#pragma once
// The rows of one search: the `subject` and `htm` texts of every row, in statement order,
// either packed into one UTF-8 buffer (rows from the SQL engine) or read from the
// catalogue by record number (rows of the catalogue search, four bytes a row).

#include "catalogue.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ResultRows {
public:
    ResultRows() = default;
    // The records of `catalogue` numbered `records`, in that order.
    ResultRows(std::shared_ptr<const Catalogue> catalogue, std::vector<std::uint32_t> records)
        : m_catalogue(std::move(catalogue)), m_records(std::move(records))
    {
    }

    void reserve(std::size_t rows, std::size_t textBytes = 0)
    {
        m_rowStart.reserve(rows);
        m_htmStart.reserve(rows);
        m_text.reserve(textBytes);
    }
    // Appends a row; a NULL value is stored as empty text.
    void append(std::string_view subject, std::string_view htm);

    std::size_t size() const { return m_catalogue ? m_records.size() : m_rowStart.size(); }
    std::string_view subjectUtf8(std::size_t row) const;
    std::string_view htmUtf8(std::size_t row) const;
    QString subject(std::size_t row) const;
    QString htm(std::size_t row) const;

private:
    std::string m_text;
    // Row i's subject starts at m_rowStart[i] and ends at m_htmStart[i]; its htm ends
    // where row i + 1 starts (or at the end of the buffer).
    std::vector<std::uint64_t> m_rowStart;
    std::vector<std::uint64_t> m_htmStart;
    // Rows of the catalogue search instead.
    std::shared_ptr<const Catalogue> m_catalogue;
    std::vector<std::uint32_t> m_records;
};

}  // namespace orlemis::search
