#include "maindatatable.h"

#include "jetlike.h"
#include "likescan.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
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

// The compiled patterns of one connection, by pattern text. (The engine's own per-call
// auxiliary data is a list searched linearly, which grows quadratic with thousands of
// keywords in one statement.)
using PatternCache = std::unordered_map<std::string, std::unique_ptr<JetPattern>>;

void deletePatternCache(void* p) { delete static_cast<PatternCache*>(p); }

// like(pattern, text)
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;  // NULL: no match
    auto* cache = static_cast<PatternCache*>(sqlite3_user_data(ctx));
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string key(p ? p : "", std::size_t(sqlite3_value_bytes(argv[0])));
    const JetPattern* pattern = nullptr;
    try {
        auto& slot = (*cache)[key];
        if (!slot)
            slot = std::make_unique<JetPattern>(key);
        pattern = slot.get();
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::string_view text(t ? t : "", std::size_t(sqlite3_value_bytes(argv[1])));
    sqlite3_result_int(ctx, likeMatches(*pattern, text) ? 1 : 0);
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
    auto* patterns = new (std::nothrow) PatternCache;
    if (!patterns)
        return SQLITE_NOMEM;
    rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, patterns, likeFunction,
                                    nullptr, nullptr, deletePatternCache);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_exec(db, "create virtual table maindata using orlemis_maindata", nullptr, nullptr, nullptr);
}

}  // namespace orlemis::search
