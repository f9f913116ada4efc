/*
 * Stores each row as two offsets into one growing UTF-8 buffer. A row's subject runs from its row
 * start to its htm start, and its htm runs to the next row's start or to the end of the buffer.
 * Rows can only be appended, and views returned by the *Utf8 getters stay valid only until an
 * append makes the buffer reallocate. The record column is filled lazily: it stays empty until the
 * first row that has a record, and is then padded with NoRecord for the earlier rows.
 */
#include "resultrows.h"

namespace orlemis::search {

void ResultRows::append(std::string_view subject, std::string_view htm)
{
    m_rowStart.push_back(m_text.size());
    m_text.append(subject);
    m_htmStart.push_back(m_text.size());
    m_text.append(htm);
}

void ResultRows::append(std::string_view subject, std::string_view htm, std::size_t record)
{
    // Rows appended without a record leave m_record shorter than the row list; padding them with
    // NoRecord makes this row's entry land at its own index.
    if (m_record.size() < m_rowStart.size())
        m_record.resize(m_rowStart.size(), NoRecord);
    append(subject, htm);
    // Record numbers that do not fit below NoRecord are stored as NoRecord, so they read as
    // unknown.
    m_record.push_back(record < NoRecord ? std::uint32_t(record) : NoRecord);
}

void ResultRows::appendRow(const ResultRows& other, std::size_t row)
{
    // A record number only means something in its own catalogue, so it is carried over only when
    // both lists point at the same catalogue object; otherwise the row is copied as text alone.
    if (row < other.m_record.size() && other.m_record[row] != NoRecord && other.m_catalogue == m_catalogue)
        append(other.subjectUtf8(row), other.htmUtf8(row), other.m_record[row]);
    else
        append(other.subjectUtf8(row), other.htmUtf8(row));
}

std::optional<std::string_view> ResultRows::contentUtf8(std::size_t row) const
{
    // Rows at or past the end of m_record were appended without a record; a record number outside
    // the catalogue also gives nothing.
    if (!m_catalogue || row >= m_record.size() || m_record[row] == NoRecord || m_record[row] >= m_catalogue->size())
        return std::nullopt;
    return m_catalogue->content(m_record[row]);
}

std::string_view ResultRows::subjectUtf8(std::size_t row) const
{
    return std::string_view(m_text).substr(m_rowStart[row], m_htmStart[row] - m_rowStart[row]);
}

std::string_view ResultRows::htmUtf8(std::size_t row) const
{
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
