#pragma once
// The rows of one search: the `subject` and `htm` texts of every row, in statement order,
// packed into one UTF-8 buffer so that even the whole catalogue costs a few bytes a row
// beyond its texts.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ResultRows {
public:
    void reserve(std::size_t rows, std::size_t textBytes = 0)
    {
        m_rowStart.reserve(rows);
        m_htmStart.reserve(rows);
        m_text.reserve(textBytes);
    }
    // Appends a row; a NULL value is stored as empty text.
    void append(std::string_view subject, std::string_view htm);

    std::size_t size() const { return m_rowStart.size(); }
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
};

}  // namespace orlemis::search
