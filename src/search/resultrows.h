#pragma once
// The rows of one search: the `subject` and `htm` texts of every row, in statement order,
// packed into one UTF-8 buffer so that even the whole catalogue costs a few bytes a row
// beyond its texts. When the rows come from a catalogue, each row also knows its record,
// so the record's text can be read for the row (hit counts, snippets).

#include "catalogue.h"

#include <QString>

#include <memory>
#include <optional>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class ResultRows {
public:
    // Appends a row; a NULL value is stored as empty text.
    void append(std::string_view subject, std::string_view htm);
    // Appends a row of record `record` of the catalogue set with setCatalogue.
    void append(std::string_view subject, std::string_view htm, std::size_t record);
    // Appends row `row` of `other`, with its record when both rows share one catalogue.
    void appendRow(const ResultRows& other, std::size_t row);

    void setCatalogue(std::shared_ptr<const Catalogue> catalogue) { m_catalogue = std::move(catalogue); }
    const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    // The record's text (`content`) of a row: nothing when the row knows no record or the
    // record's content is NULL.
    std::optional<std::string_view> contentUtf8(std::size_t row) const;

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
    // Record of each row (NoRecord when unknown); empty while no row has one.
    static constexpr std::uint32_t NoRecord = UINT32_MAX;
    std::vector<std::uint32_t> m_record;
    std::shared_ptr<const Catalogue> m_catalogue;
};

}  // namespace orlemis::search
