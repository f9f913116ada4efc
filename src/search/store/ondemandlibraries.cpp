// SQLite and mdbtools, loaded when a store first needs them rather than when the program
// starts.
//
// A search answered from the store cache reads neither library, yet linking them makes
// every process map them and bind their symbols before main(): about a tenth of a whole
// `orlemis search` with the cache, which takes a few milliseconds. So the program does not
// link them. The functions of theirs that the store readers call are defined here, each
// forwarding to the library's own, which is opened (and the function looked up) at the
// first call:
//
//   orlemis search 明月          (fresh cache)   -> neither library is opened
//   orlemis search --no-index 明月 (a jst.mdb)   -> libmdb at the first page read
//   a store in SQLite's format                   -> libsqlite3 at the first open
//
// A program that links a library itself as well (the tests, the benchmarks, the store
// maker) calls these forwarders or the library's own: either is the one loaded library.
// The library names come from the build (ORLEMIS_SQLITE_LIBRARY, ORLEMIS_MDB_LIBRARY, the
// names the system's linker would have recorded); one that cannot be loaded ends the
// program as the system's loader would have at its start, with its message and exit
// status 127.

#include <sqlite3.h>

#include <glib.h>
extern "C" {
#include <mdbtools.h>
}

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

void* openLibrary(const char* name)
{
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "orlemis: error while loading shared libraries: %s\n", ::dlerror());
        ::_exit(127);
    }
    return handle;
}

void* symbolOf(void* library, const char* name)
{
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
        std::fprintf(stderr, "orlemis: symbol lookup error: %s\n", ::dlerror());
        ::_exit(127);
    }
    return symbol;
}

void* sqliteLibrary()
{
    static void* const handle = openLibrary(ORLEMIS_SQLITE_LIBRARY);
    return handle;
}

void* mdbLibrary()
{
    static void* const handle = openLibrary(ORLEMIS_MDB_LIBRARY);
    return handle;
}

}  // namespace

// Defines `name`, declared by the library's header, as a call of the library's own.
#define ORLEMIS_FORWARD(library, ret, name, params, args)                                                    \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static const auto real = reinterpret_cast<decltype(&::name)>(symbolOf(library(), #name));           \
        return real args;                                                                                    \
    }

// clang-format off
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_open_v2, (const char* file, sqlite3** db, int flags, const char* vfs),
                (file, db, flags, vfs))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_close, (sqlite3* db), (db))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_busy_timeout, (sqlite3* db, int ms), (db, ms))
ORLEMIS_FORWARD(sqliteLibrary, const char*, sqlite3_errmsg, (sqlite3* db), (db))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_exec,
                (sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** error),
                (db, sql, callback, arg, error))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_prepare_v2,
                (sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail),
                (db, sql, bytes, statement, tail))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_step, (sqlite3_stmt* s), (s))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_reset, (sqlite3_stmt* s), (s))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_finalize, (sqlite3_stmt* s), (s))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_column_count, (sqlite3_stmt* s), (s))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_column_type, (sqlite3_stmt* s, int column), (s, column))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_column_bytes, (sqlite3_stmt* s, int column), (s, column))
ORLEMIS_FORWARD(sqliteLibrary, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt* s, int column), (s, column))
ORLEMIS_FORWARD(sqliteLibrary, const unsigned char*, sqlite3_column_text, (sqlite3_stmt* s, int column), (s, column))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_set_authorizer,
                (sqlite3* db, int (*authorize)(void*, int, const char*, const char*, const char*, const char*),
                 void* data),
                (db, authorize, data))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_create_function_v2,
                (sqlite3* db, const char* name, int arguments, int encoding, void* data,
                 void (*function)(sqlite3_context*, int, sqlite3_value**),
                 void (*step)(sqlite3_context*, int, sqlite3_value**), void (*final)(sqlite3_context*),
                 void (*destroy)(void*)),
                (db, name, arguments, encoding, data, function, step, final, destroy))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_create_module_v2,
                (sqlite3* db, const char* name, const sqlite3_module* module, void* data, void (*destroy)(void*)),
                (db, name, module, data, destroy))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_declare_vtab, (sqlite3* db, const char* sql), (db, sql))
ORLEMIS_FORWARD(sqliteLibrary, void*, sqlite3_user_data, (sqlite3_context* c), (c))
ORLEMIS_FORWARD(sqliteLibrary, void, sqlite3_result_error, (sqlite3_context* c, const char* text, int bytes),
                (c, text, bytes))
ORLEMIS_FORWARD(sqliteLibrary, void, sqlite3_result_error_nomem, (sqlite3_context* c), (c))
ORLEMIS_FORWARD(sqliteLibrary, void, sqlite3_result_int, (sqlite3_context* c, int value), (c, value))
ORLEMIS_FORWARD(sqliteLibrary, void, sqlite3_result_null, (sqlite3_context* c), (c))
ORLEMIS_FORWARD(sqliteLibrary, void, sqlite3_result_text64,
                (sqlite3_context* c, const char* text, sqlite3_uint64 bytes, void (*destroy)(void*),
                 unsigned char encoding),
                (c, text, bytes, destroy, encoding))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_value_type, (sqlite3_value* v), (v))
ORLEMIS_FORWARD(sqliteLibrary, int, sqlite3_value_bytes, (sqlite3_value* v), (v))
ORLEMIS_FORWARD(sqliteLibrary, const void*, sqlite3_value_blob, (sqlite3_value* v), (v))
ORLEMIS_FORWARD(sqliteLibrary, const unsigned char*, sqlite3_value_text, (sqlite3_value* v), (v))

ORLEMIS_FORWARD(mdbLibrary, MdbHandle*, mdb_open, (const char* file, MdbFileFlags flags), (file, flags))
ORLEMIS_FORWARD(mdbLibrary, void, mdb_close, (MdbHandle* mdb), (mdb))
ORLEMIS_FORWARD(mdbLibrary, ssize_t, mdb_read_alt_pg, (MdbHandle* mdb, unsigned long page), (mdb, page))
// clang-format on
