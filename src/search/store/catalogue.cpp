/*
 * Holds records as offsets and lengths into two text buffers: each non-NULL content value ends
 * with a NUL in m_content, while subject, htm and date sit back to back in m_meta, with NULLs
 * taking no bytes. Every read goes through the view fields. updateViews points them at the
 * catalogue's own buffers after any change that may move those buffers, or overParts points them
 * at memory held by m_keepAlive. The newest-first order and its inverse, the date rank, are worked
 * out once on first call or taken ready-made from the parts.
 */
#include "search/store/catalogue.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace orlemis::search {

void Catalogue::reserve(std::size_t records, std::size_t contentBytes)
{
    // The content reserve adds one byte per record for the NUL after each content value; the views
    // are reset because reserving may move the buffers.
    m_records.reserve(records);
    m_content.reserve(contentBytes + records);
    updateViews();
}

Catalogue& Catalogue::operator=(Catalogue&& other)
{
    if (this == &other)
        return *this;
    m_content = std::move(other.m_content);
    m_meta = std::move(other.m_meta);
    m_records = std::move(other.m_records);
    m_contentBytes = other.m_contentBytes;
    m_readStamp = other.m_readStamp;
    m_keepAlive = std::move(other.m_keepAlive);
    // A vector's buffer moves with it, so the spans on the order stay right.
    m_orderOnce = std::move(other.m_orderOnce);
    m_rankOnce = std::move(other.m_rankOnce);
    m_order = other.m_order;
    m_rank = other.m_rank;
    m_newestFirst = std::move(other.m_newestFirst);
    m_dateRank = std::move(other.m_dateRank);
    // A catalogue over outside parts has its views copied, since its own buffers hold nothing;
    // otherwise the views are pointed at the buffers just moved in.
    if (m_keepAlive) {
        m_contentView = other.m_contentView;
        m_metaView = other.m_metaView;
        m_recordData = other.m_recordData;
        m_recordCount = other.m_recordCount;
    } else {
        updateViews();
    }
    // The moved-from catalogue gets fresh once flags and empty spans, so its next newestFirst or
    // dateRank call works its order out again.
    other.m_orderOnce = std::make_unique<std::once_flag>();
    other.m_rankOnce = std::make_unique<std::once_flag>();
    other.m_order = {};
    other.m_rank = {};
    other.m_contentBytes = 0;
    other.updateViews();
    return *this;
}

void Catalogue::updateViews()
{
    m_contentView = m_content;
    m_metaView = m_meta;
    m_recordData = m_records.data();
    m_recordCount = m_records.size();
}

std::shared_ptr<Catalogue> Catalogue::overParts(std::shared_ptr<const void> keepAlive, const Parts& parts)
{
    auto c = std::make_shared<Catalogue>();
    c->m_keepAlive = std::move(keepAlive);
    c->m_contentView = parts.content;
    c->m_metaView = parts.meta;
    c->m_recordData = parts.records.data();
    c->m_recordCount = parts.records.size();
    c->m_contentBytes = std::size_t(parts.contentBytes);
    // The order and ranks are the file's own: nothing to work out at the first call.
    c->m_order = parts.newestFirst;
    c->m_rank = parts.dateRank;
    // Running the flags with empty work marks them done, so newestFirst and dateRank return the
    // parts' spans without sorting.
    std::call_once(*c->m_orderOnce, [] {});
    std::call_once(*c->m_rankOnce, [] {});
    return c;
}

bool Catalogue::partsAreSound(const Parts& parts, std::span<const std::uint32_t> contentLengths)
{
    // Requires matching counts, each record's meta bytes inside meta, and content values in rising
    // order without overlap. Each content value must be followed by a NUL and have its listed
    // length, NULL content must sit at offset 0 with length 0, and the lengths must sum to
    // contentBytes.
    const std::size_t n = parts.records.size();
    if (parts.newestFirst.size() != n || parts.dateRank.size() != n || contentLengths.size() != n)
        return false;
    std::uint64_t contentEnd = 0;
    std::uint64_t contentSum = 0;
    const std::string_view content = parts.content;
    const std::string_view meta = parts.meta;
    for (std::size_t r = 0; r < n; ++r) {
        const Record& record = parts.records[r];
        std::uint64_t metaBytes = 0;
        for (const auto c : {Column::Subject, Column::Htm, Column::Date}) {
            const std::uint32_t l = record.lengths[int(c)];
            metaBytes += l == NullLength ? 0 : l;
        }
        // Subtracting instead of adding keeps a huge offset from wrapping past the check.
        if (record.metaOffset > meta.size() || metaBytes > meta.size() - record.metaOffset)
            return false;
        const std::uint32_t length = record.lengths[int(Column::Content)];
        if (length == NullLength) {
            if (record.contentOffset != 0 || contentLengths[r] != 0)
                return false;
            continue;
        }
        const std::uint64_t at = record.contentOffset;
        // Example: with content "ab\0c\0" (5 bytes), a record at 0 of length 2 finds its NUL at 2
        // and sets contentEnd to 3; the next may start at 3 with length 1. A start before
        // contentEnd would overlap.
        if (at < contentEnd || at >= content.size() || length >= content.size() - at || content[at + length] != '\0'
            || contentLengths[r] != length)
            return false;
        contentEnd = at + length + 1;
        contentSum += length;
    }
    if (contentSum != parts.contentBytes)
        return false;
    // Each place's record ranked at that place: no record can then stand at two places, so
    // the order holds every record once, and every rank is a place.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = parts.newestFirst[i];
        if (r >= n || parts.dateRank[r] != i)
            return false;
    }
    return true;
}

// Appends the text to the buffer and gives its length, or NullLength for NULL.
std::uint32_t Catalogue::store(std::string& buffer, Value text, bool terminate)
{
    if (!text)
        return NullLength;
    // Only lengths below NullLength are stored, so a stored length never reads as NULL; longer
    // text throws.
    if (text->size() >= NullLength)
        throw std::length_error("text value of 4 GiB or more");
    buffer.append(text->data(), text->size());
    if (terminate)
        buffer.push_back('\0');
    return static_cast<std::uint32_t>(text->size());
}

void Catalogue::append(Value subject, Value htm, Value content, Value date)
{
    if (m_recordCount >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("more than 4 billion records");
    Record record;
    // Offsets are taken before the values are stored, and contentOffset is set only for non-NULL
    // content; the views are reset at the end because appending may move the buffers.
    record.metaOffset = m_meta.size();
    if (content)
        record.contentOffset = m_content.size();
    record.lengths[int(Column::Subject)] = store(m_meta, subject, false);
    record.lengths[int(Column::Htm)] = store(m_meta, htm, false);
    record.lengths[int(Column::Content)] = store(m_content, content, true);
    record.lengths[int(Column::Date)] = store(m_meta, date, false);
    if (content)
        m_contentBytes += content->size();
    m_records.push_back(record);
    updateViews();
}

QString Catalogue::text(std::size_t record, Column column) const
{
    // Out-of-range records give an empty string here; value itself does no range check.
    if (record >= size())
        return {};
    const Value v = value(record, column);
    return v ? QString::fromUtf8(v->data(), qsizetype(v->size())) : QString();
}

Catalogue::Value Catalogue::value(std::size_t record, Column column) const
{
    const Record& r = m_recordData[record];
    const std::uint32_t length = r.lengths[static_cast<int>(column)];
    if (length == NullLength)
        return std::nullopt;
    if (column == Column::Content)
        return std::string_view(m_contentView.data() + r.contentOffset, length);
    // The meta values before this one in the record, NULLs taking no bytes.
    std::uint64_t offset = r.metaOffset;
    // Example: a 3-byte subject and a NULL htm put the date at metaOffset + 3; for htm only the
    // subject's bytes are skipped.
    for (const Column before : {Column::Subject, Column::Htm}) {
        if (before == column)
            break;
        const std::uint32_t l = r.lengths[static_cast<int>(before)];
        offset += l == NullLength ? 0 : l;
    }
    return std::string_view(m_metaView.data() + offset, length);
}

std::span<const std::uint32_t> Catalogue::newestFirst() const
{
    std::call_once(*m_orderOnce, [this] {
        std::vector<std::uint32_t> order(m_recordCount);
        for (std::size_t r = 0; r < order.size(); ++r)
            order[r] = std::uint32_t(r);
        // Records with a date come before those without, with the later-sorting date text first;
        // equal dates and NULLs keep record order. Example: if record 2's date sorts above record
        // 0's and record 1 is NULL, the order is 2, 0, 1.
        std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            const Value da = date(a);
            const Value db = date(b);
            if (!db)
                return bool(da);
            return da && *da > *db;
        });
        m_newestFirst = std::move(order);
        m_order = m_newestFirst;
    });
    return m_order;
}

std::span<const std::uint32_t> Catalogue::dateRank() const
{
    const std::span<const std::uint32_t> order = newestFirst();
    std::call_once(*m_rankOnce, [this, order] {
        // The rank inverts the order: with order 2, 0, 1, record 2 gets rank 0, record 0 rank 1
        // and record 1 rank 2.
        m_dateRank.assign(order.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i)
            m_dateRank[order[i]] = std::uint32_t(i);
        m_rank = m_dateRank;
    });
    return m_rank;
}

void Catalogue::shrink()
{
    // shrink_to_fit may move the buffers, so the views are reset afterwards.
    m_content.shrink_to_fit();
    m_meta.shrink_to_fit();
    m_records.shrink_to_fit();
    updateViews();
}

}  // namespace orlemis::search
