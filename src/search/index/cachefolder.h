#pragma once
// The folder the store caches live in, and opening files in it as untrusted input.
//
// A cache folder may sit in a place others can write to (a shared XDG_CACHE_HOME), so a
// cache is kept only in a folder of this user's own that is not a link, opened once so that
// every name is then looked up in the folder that was checked, whatever is renamed on the
// way; and a file in it is read only when it is a regular file of this user's that nobody
// else can write.
//
//   cacheFolderPath()                 -> "$XDG_CACHE_HOME/talvene-orlemis"
//   cacheFileName("/s/jst.mdb")       -> "0123456789abcdef.cache" (the hash of the canonical path)
//   openCacheFolder(true)             -> the folder, made 0700 if missing, closed to others
//                                        if it was open to them; 「…不安全」 when it is a link
//                                        or somebody else's
//   removeAbandonedPartials(folder)   removes "<name>.cache.tmp<pid>" of processes that are gone

#include "search/base/filedescriptor.h"
#include "search/base/result.h"

#include <QString>

#include <cstdint>
#include <memory>

struct stat;

namespace orlemis::search {

QString cacheFolderPath();

// FNV-1a of the database's canonical path (its absolute path when it has none): names the
// cache file, and its header keeps it to tell a file of another store.
std::uint64_t databasePathHash(const QString& databasePath);
QString cacheFileName(const QString& databasePath);

// With `create`, a missing folder is made; without, it is a failure like any other (the
// caller then has no cache).
Result<std::shared_ptr<Fd>> openCacheFolder(bool create);

// A build that was killed leaves its partial file under "<name>.tmp<pid>" (only between
// linking the finished file in and renaming it, where the system has anonymous files;
// during the whole build where it has not). Files of processes that are gone are removed.
void removeAbandonedPartials(int folder);

// A regular file owned by this user that nobody else can write.
bool isOwnFile(const struct stat& st);
// A folder or file others may write to.
bool writableByOthers(const struct stat& st);

}  // namespace orlemis::search
