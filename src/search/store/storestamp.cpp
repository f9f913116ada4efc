#include "search/store/storestamp.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orlemis::search {

FileKey fileKeyOf(const struct stat& st)
{
    FileKey k{};
    k.size = std::uint64_t(st.st_size);
    k.inode = std::uint64_t(st.st_ino);
    k.device = std::uint64_t(st.st_dev);
    k.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    k.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return k;
}

bool onlyChangeTimeDiffers(const FileKey& a, const FileKey& b)
{
    return a.size == b.size && a.inode == b.inode && a.device == b.device && a.modifiedNs == b.modifiedNs
           && a.changedNs != b.changedNs;
}

namespace {

std::optional<FileKey> keyOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fileKeyOf(st);
}

}  // namespace

std::optional<StoreStamp> storeStampOf(const QString& databasePath)
{
    const std::optional<FileKey> store = keyOf(databasePath);
    if (!store)
        return std::nullopt;
    StoreStamp stamp{*store, keyOf(databasePath + QStringLiteral("-wal")).value_or(FileKey{})};
    // A reader running as root has SQLite hand the -wal file to the database's owner each
    // time it opens it, which moves its change time with nothing written; commits show in
    // its size and modification time.
    stamp.wal.changedNs = 0;
    return stamp;
}

}  // namespace orlemis::search
