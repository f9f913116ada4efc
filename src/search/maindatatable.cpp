#include "maindatatable.h"

#include "cataloguescan.h"
#include "likescanner.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <new>
#include <string>
#include <unordered_map>

namespace orlemis::search {
namespace {

struct Table {
    sqlite3_vtab base{};
    std::shared_ptr<const Catalogue> catalogue;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    std::size_t row = 0;
};

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, "create table x(subject text, htm text, content text, date text)");
    if (rc != SQLITE_OK)
        return rc;
    auto* table = new (std::nothrow) Table;
    if (!table)
        return SQLITE_NOMEM;
    table->catalogue = *static_cast<std::shared_ptr<const Catalogue>*>(aux);
    *out = &table->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    // A full scan; the engine evaluates every condition itself.
    const auto* table = reinterpret_cast<Table*>(vtab);
    info->estimatedCost = double(table->catalogue->size()) + 1;
    info->estimatedRows = sqlite3_int64(table->catalogue->size());
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur)
{
    delete reinterpret_cast<Cursor*>(cur);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**)
{
    reinterpret_cast<Cursor*>(cur)->row = 0;
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<Cursor*>(cur)->row;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cur)
{
    const auto* cursor = reinterpret_cast<Cursor*>(cur);
    const auto* table = reinterpret_cast<Table*>(cur->pVtab);
    return cursor->row >= table->catalogue->size();
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int column)
{
    const auto* cursor = reinterpret_cast<Cursor*>(cur);
    const auto* table = reinterpret_cast<Table*>(cur->pVtab);
    if (column < 0 || column >= Catalogue::ColumnCount) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const Catalogue::Value value = table->catalogue->value(cursor->row, Catalogue::Column(column));
    if (!value)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text64(ctx, value->data(), value->size(), SQLITE_STATIC, SQLITE_UTF8);
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<Cursor*>(cur)->row);
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    return m;
}

const sqlite3_module Module = makeModule();

// The like function's state on one connection: every pattern compiled once, and for the
// patterns that a scan tests on many records, their answers for the whole catalogue.
//
// The content handed to like() by a scan of maindata points into the catalogue's content
// buffer, which tells the record. A pattern is first tested record by record; once the
// records tested so far add up to a share of the content, the remaining records are tested
// at once, by a byte search over the contiguous buffer split across threads, and later
// calls are answered from the result. Any other text (not from the buffer, or not a whole
// record's content) is tested directly.
class LikeState {
public:
    explicit LikeState(std::shared_ptr<const Catalogue> catalogue)
        : m_catalogue(std::move(catalogue))
    {
        const unsigned hc = std::thread::hardware_concurrency();
        m_threads = int(std::clamp(hc, 1u, 4u));
    }

    bool matches(std::string_view pattern, std::string_view text)
    {
        Entry& e = entry(pattern);
        const std::size_t record = recordOf(text);
        if (record == NoRecord)
            return e.scanner.matches(text);
        if (e.from != NoRecord && record >= e.from)
            return e.hits[record] != 0;
        const bool m = e.scanner.matches(text);
        if (e.from == NoRecord) {
            e.directBytes += text.size() + 1;
            const std::size_t answerSize = m_catalogue->size();
            if (e.directBytes * 32 >= m_catalogue->contentBuffer().size() && record + 1 < m_catalogue->size()
                && m_answerBytes + answerSize <= MaxAnswerBytes) {
                // Patterns seen so far without answers get them in the same pass (the other
                // terms of the statement, as a rule): at most a few dozen at once, and only
                // while the answers of all patterns stay within their memory budget; past
                // it, patterns are tested record by record. A statement of tens of thousands
                // of keywords would otherwise hold one byte per record for each of them.
                std::vector<const LikeScanner*> scanners;
                std::vector<std::uint8_t*> hits;
                std::vector<Entry*> chosen{&e};
                std::size_t budget = (MaxAnswerBytes - m_answerBytes) / answerSize;
                for (std::size_t i = m_pendingPos; i < m_pending.size(); ++i) {
                    if (chosen.size() >= std::min(MaxTogether, budget))
                        break;
                    Entry* other = m_pending[i];
                    if (other != &e && other->from == NoRecord)
                        chosen.push_back(other);
                }
                for (Entry* other : chosen) {
                    m_answerBytes += answerSize;
                    other->hits.assign(answerSize, 0);
                    other->from = record + 1;
                    scanners.push_back(&other->scanner);
                    hits.push_back(other->hits.data());
                }
                markRecordsTogether(scanners, hits, *m_catalogue, record + 1, m_catalogue->size(),
                                                 m_threads);
                while (m_pendingPos < m_pending.size() && m_pending[m_pendingPos]->from != NoRecord)
                    ++m_pendingPos;
            }
        }
        return m;
    }

    // A grouped test: whether any (or every) pattern matches the text. The answers for all
    // records are found at the group's first use, a few dozen patterns to a pass over the
    // content; past the memory budget each pattern is tested on its own.
    bool matchesGroup(bool any, const std::vector<std::string_view>& patterns, std::string_view text)
    {
        const std::size_t record = recordOf(text);
        if (record != NoRecord) {
            Group& g = group(any, patterns);
            if (!g.tried)
                answer(g, any);
            if (!g.bits.empty())
                return (g.bits[record / 64] >> (record % 64)) & 1;
        }
        for (std::string_view pattern : patterns) {
            if (matches(pattern, text) == any)
                return any;
        }
        return !any;
    }

private:
    static constexpr std::size_t NoRecord = std::size_t(-1);
    static constexpr std::size_t MaxTogether = 32;

    struct Group {
        std::vector<std::string_view> patterns;  // views of the entries' keys
        std::vector<std::uint64_t> bits;         // one bit a record, once answered
        bool tried = false;
    };

    // The group of these patterns, found by where the first one's text lies (the engine
    // hands out a literal's same bytes on every row) and, failing that, by the texts.
    Group& group(bool any, const std::vector<std::string_view>& patterns)
    {
        const auto pointerKey = std::make_pair(static_cast<const void*>(patterns.front().data()),
                                               patterns.size() * 2 + (any ? 1 : 0));
        if (auto it = m_groupByPointer.find(pointerKey); it != m_groupByPointer.end()) {
            Group* g = it->second;
            if (g->patterns.size() == patterns.size() && g->patterns.front() == patterns.front()
                && g->patterns.back() == patterns.back())
                return *g;
        }
        std::string key(1, any ? '|' : '&');
        for (std::string_view p : patterns) {
            key += std::to_string(p.size());
            key += ':';
            key += p;
        }
        auto it = m_groups.find(key);
        if (it == m_groups.end()) {
            auto g = std::make_unique<Group>();
            for (std::string_view p : patterns)
                g->patterns.push_back(m_entries.find(p) != m_entries.end() ? std::string_view(m_entries.find(p)->first)
                                                                            : keyOf(p));
            it = m_groups.emplace(std::move(key), std::move(g)).first;
        }
        if (m_groupByPointer.size() > 100000)
            m_groupByPointer.clear();  // texts that move from row to row: keep the map small
        m_groupByPointer[pointerKey] = it->second.get();
        return *it->second;
    }

    std::string_view keyOf(std::string_view pattern)
    {
        entry(pattern);
        return m_entries.find(pattern)->first;
    }

    void answer(Group& g, bool any)
    {
        g.tried = true;
        const std::size_t records = m_catalogue->size();
        const std::size_t words = (records + 63) / 64;
        if (m_answerBytes + words * 8 + MaxTogether * records > MaxAnswerBytes)
            return;
        std::vector<std::uint64_t> bits(words, any ? 0 : ~std::uint64_t(0));
        std::vector<std::vector<std::uint8_t>> hits;
        for (std::size_t first = 0; first < g.patterns.size(); first += MaxTogether) {
            const std::size_t count = std::min(MaxTogether, g.patterns.size() - first);
            std::vector<const LikeScanner*> scanners;
            std::vector<std::uint8_t*> outs;
            hits.resize(count);
            for (std::size_t k = 0; k < count; ++k) {
                scanners.push_back(&entry(g.patterns[first + k]).scanner);
                hits[k].assign(records, 0);
                outs.push_back(hits[k].data());
            }
            markRecordsTogether(scanners, outs, *m_catalogue, 0, records, m_threads);
            for (std::size_t k = 0; k < count; ++k) {
                for (std::size_t r = 0; r < records; ++r) {
                    const std::uint64_t bit = std::uint64_t(1) << (r % 64);
                    if (any && hits[k][r])
                        bits[r / 64] |= bit;
                    else if (!any && !hits[k][r])
                        bits[r / 64] &= ~bit;
                }
            }
        }
        m_answerBytes += words * 8;
        g.bits = std::move(bits);
    }

    static constexpr std::uint64_t MaxAnswerBytes = std::uint64_t(256) << 20;

    struct Entry {
        explicit Entry(std::string_view pattern) : scanner(pattern) {}
        LikeScanner scanner;
        std::vector<std::uint8_t> hits;  // one a record, valid from record `from` on
        std::size_t from = NoRecord;
        std::uint64_t directBytes = 0;
    };

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    Entry& entry(std::string_view pattern)
    {
        auto it = m_entries.find(pattern);
        if (it == m_entries.end()) {
            it = m_entries.emplace(std::string(pattern), std::make_unique<Entry>(pattern)).first;
            m_pending.push_back(it->second.get());
        }
        return *it->second;
    }

    // The record whose whole content `text` is, or NoRecord.
    std::size_t recordOf(std::string_view text)
    {
        const std::string_view buffer = m_catalogue->contentBuffer();
        const auto* p = text.data();
        if (buffer.empty() || p < buffer.data() || p >= buffer.data() + buffer.size())
            return NoRecord;
        if (m_starts.empty()) {
            // The records with content, by where it starts (the buffer holds them in order).
            for (std::size_t r = 0; r < m_catalogue->size(); ++r) {
                if (m_catalogue->content(r)) {
                    m_starts.push_back(m_catalogue->contentOffset(r));
                    m_records.push_back(r);
                }
            }
        }
        const std::uint64_t offset = std::uint64_t(p - buffer.data());
        std::size_t i = m_hint;
        if (!(i < m_starts.size() && m_starts[i] == offset)) {
            if (i + 1 < m_starts.size() && m_starts[i + 1] == offset)
                ++i;
            else
                i = std::size_t(std::lower_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
        }
        if (i >= m_starts.size() || m_starts[i] != offset)
            return NoRecord;
        m_hint = i;
        const std::size_t record = m_records[i];
        if (m_catalogue->content(record)->size() != text.size())
            return NoRecord;
        return record;
    }

    std::shared_ptr<const Catalogue> m_catalogue;
    int m_threads = 1;
    std::unordered_map<std::string, std::unique_ptr<Entry>, Hash, std::equal_to<>> m_entries;
    // Every entry in the order it was made; those before m_pendingPos all have answers.
    std::vector<Entry*> m_pending;
    std::size_t m_pendingPos = 0;
    std::uint64_t m_answerBytes = 0;
    std::vector<std::uint64_t> m_starts;
    std::vector<std::size_t> m_records;
    std::size_t m_hint = 0;
    std::unordered_map<std::string, std::unique_ptr<Group>> m_groups;
    std::map<std::pair<const void*, std::size_t>, Group*> m_groupByPointer;
};

void deleteLikeState(void* p) { delete static_cast<LikeState*>(p); }

// An argument as text: a text value without a copy (the blob accessor hands out the text's
// own bytes, where the text accessor would first copy a text that has no terminating NUL of
// its own); a number or a blob as its text.
std::string_view textArgument(sqlite3_value* v)
{
    const void* p = sqlite3_value_type(v) == SQLITE_TEXT ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    return std::string_view(p ? static_cast<const char*>(p) : "", p ? std::size_t(sqlite3_value_bytes(v)) : 0);
}

// like(pattern, text)
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;  // NULL: no match
    auto* state = static_cast<LikeState*>(sqlite3_user_data(ctx));
    try {
        sqlite3_result_int(ctx, state->matches(textArgument(argv[0]), textArgument(argv[1])) ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// orlemis_like_any(text, p1, ..., pn) / orlemis_like_all(...): `text like p1 or ...` /
// `... and ...` in one call; NULL for a NULL text, as each like would give.
template <bool Any>
void likeGroupFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 2) {
        sqlite3_result_error(ctx, "a grouped like needs a text and a pattern", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* state = static_cast<LikeState*>(sqlite3_user_data(ctx));
    try {
        std::vector<std::string_view> patterns;
        patterns.reserve(std::size_t(argc - 1));
        bool anyNull = false;
        for (int i = 1; i < argc; ++i) {
            if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                anyNull = true;
                continue;
            }
            patterns.push_back(textArgument(argv[i]));
        }
        const std::string_view text = textArgument(argv[0]);
        const bool result = patterns.empty() ? !Any : state->matchesGroup(Any, patterns, text);
        // A NULL pattern makes its like NULL: it decides only where the others leave it open.
        if (anyNull && result != Any)
            return;
        sqlite3_result_int(ctx, result ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

void deleteCatalogueHolder(void* p) { delete static_cast<std::shared_ptr<const Catalogue>*>(p); }

}  // namespace

int registerMaindataTable(sqlite3* db, std::shared_ptr<const Catalogue> catalogue)
{
    auto* holder = new (std::nothrow) std::shared_ptr<const Catalogue>(std::move(catalogue));
    if (!holder)
        return SQLITE_NOMEM;
    int rc = sqlite3_create_module_v2(db, "orlemis_maindata", &Module, holder, deleteCatalogueHolder);
    if (rc != SQLITE_OK)
        return rc;
    auto* likeState = new (std::nothrow) LikeState(*holder);
    if (!likeState)
        return SQLITE_NOMEM;
    rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, likeState, likeFunction,
                                    nullptr, nullptr, deleteLikeState);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_create_function_v2(db, "orlemis_like_any", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, likeState,
                                    likeGroupFunction<true>, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_create_function_v2(db, "orlemis_like_all", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, likeState,
                                    likeGroupFunction<false>, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_exec(db, "create virtual table maindata using orlemis_maindata", nullptr, nullptr, nullptr);
}

}  // namespace orlemis::search
