#pragma once
// The state of a store's files as the file system sees it, to tell whether anything was
// written to the store between two moments: which file each is (a store replaced by another
// one under the same name is a change), its size, and its modification and change times to
// the nanosecond, for the database and for its -wal file (a commit in WAL mode changes only
// the -wal file).
//
//   storeStampOf("/s/jst.mdb")  -> the stamp of /s/jst.mdb and /s/jst.mdb-wal (the -wal part
//                                  all zero when there is none); nullopt when the database
//                                  itself is missing
//
// Rows read between two equal stamps are the store's rows at both moments. Plain integers
// only: the store cache keeps a stamp in its header as these bytes.

#include <cstdint>
#include <optional>

class QString;
struct stat;

namespace orlemis::search {

// One file's identity and state: the stamp of a store's file, and of a cache file.
struct FileKey {
    std::uint64_t size, inode, device;
    std::int64_t modifiedNs, changedNs;
    bool operator==(const FileKey&) const = default;
};

// The key of the file that `st` describes (from stat(2) or fstat(2)).
FileKey fileKeyOf(const struct stat& st);

// The same file with its bytes and modification time as they were, only its change time
// moved (chmod, chown, `touch -r`, a link made or removed).
bool onlyChangeTimeDiffers(const FileKey& a, const FileKey& b);

struct StoreStamp {
    FileKey store;
    FileKey wal;  // all zero when there is no -wal file
    bool operator==(const StoreStamp&) const = default;
};

std::optional<StoreStamp> storeStampOf(const QString& databasePath);

}  // namespace orlemis::search
