#include "search/engine/maindatatable.h"

#include "search/query/likescanner.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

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

// The like function's state on one connection: every pattern compiled once. The function
// only adapts the dialect's `like` to the engine; the searching of the query builder's
// statements is the catalogue search's (cataloguesearch.h), and what reaches the engine is
// any other statement, tested row by row.
class LikeState {
public:
    bool matches(std::string_view pattern, std::string_view text) { return scanner(pattern).matches(text); }

    bool matchesGroup(bool any, const std::vector<std::string_view>& patterns, std::string_view text)
    {
        for (std::string_view pattern : patterns) {
            if (matches(pattern, text) == any)
                return any;
        }
        return !any;
    }

private:
    // Compiled patterns kept at most; past it they are compiled afresh.
    static constexpr std::size_t MaxPatterns = 100000;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    const LikeScanner& scanner(std::string_view pattern)
    {
        auto it = m_scanners.find(pattern);
        if (it == m_scanners.end()) {
            if (m_scanners.size() >= MaxPatterns)
                m_scanners.clear();
            it = m_scanners.emplace(std::string(pattern), std::make_unique<LikeScanner>(pattern)).first;
        }
        return *it->second;
    }

    std::unordered_map<std::string, std::unique_ptr<LikeScanner>, Hash, std::equal_to<>> m_scanners;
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
    auto* likeState = new (std::nothrow) LikeState;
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
