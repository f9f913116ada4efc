/*
 * Holds a search's rows in one of two forms: as record numbers into a shared catalogue, or packed
 * into one text buffer with start offsets. appendRow chooses the form, and the accessors read
 * whichever form m_byRecord names.
 */
#include "search/store/resultrows.h"

namespace orlemis::search {

void ResultRows::append(std::string_view subject, std::string_view htm)
{
    m_rowStart.push_back(m_text.size());
    m_text.append(subject);
    m_htmStart.push_back(m_text.size());
    m_text.append(htm);
    // m_records stays empty until a row with a record arrives; after that it keeps one entry per
    // row.
    if (!m_records.empty())
        m_records.push_back(NoRecord);
}

void ResultRows::append(std::string_view subject, std::string_view htm, std::size_t record)
{
    // Fills earlier packed rows with NoRecord so that m_records[i] stays aligned with row i.
    if (m_records.size() < m_rowStart.size())
        m_records.resize(m_rowStart.size(), NoRecord);
    m_rowStart.push_back(m_text.size());
    m_text.append(subject);
    m_htmStart.push_back(m_text.size());
    m_text.append(htm);
    // A record at or above NoRecord, such as 2^32, is stored as unknown.
    m_records.push_back(record < NoRecord ? std::uint32_t(record) : NoRecord);
}

void ResultRows::appendRow(const ResultRows& other, std::size_t row)
{
    // A record is carried over only when both objects hold the same catalogue pointer.
    const std::uint32_t record = other.catalogue() == m_catalogue ? other.recordOf(row) : NoRecord;
    // While no packed row is held, a row from a by-record source keeps only its number, and its
    // texts are read from the catalogue.
    if (other.m_byRecord && record != NoRecord && m_rowStart.empty()) {
        m_byRecord = true;
        m_records.push_back(record);
    } else if (record != NoRecord) {
        append(other.subjectUtf8(row), other.htmUtf8(row), record);
    } else {
        append(other.subjectUtf8(row), other.htmUtf8(row));
    }
}

std::optional<std::string_view> ResultRows::contentUtf8(std::size_t row) const
{
    const std::uint32_t record = recordOf(row);
    if (!m_catalogue || record == NoRecord || record >= m_catalogue->size())
        return std::nullopt;
    return m_catalogue->content(record);
}

std::string_view ResultRows::subjectUtf8(std::size_t row) const
{
    if (m_byRecord)
        return m_catalogue->subject(m_records[row]).value_or(std::string_view());
    return std::string_view(m_text).substr(m_rowStart[row], m_htmStart[row] - m_rowStart[row]);
}

std::string_view ResultRows::htmUtf8(std::size_t row) const
{
    if (m_byRecord)
        return m_catalogue->htm(m_records[row]).value_or(std::string_view());
    // A row's htm ends where the next row starts, or at the end of the buffer for the last row.
    const std::uint64_t end = row + 1 < m_rowStart.size() ? m_rowStart[row + 1] : m_text.size();
    return std::string_view(m_text).substr(m_htmStart[row], end - m_htmStart[row]);
}

QString ResultRows::subject(std::size_t row) const
{
    const std::string_view s = subjectUtf8(row);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString ResultRows::htm(std::size_t row) const
{
    const std::string_view s = htmUtf8(row);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace orlemis::search
