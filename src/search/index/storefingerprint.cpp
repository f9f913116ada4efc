/*
 * Hashes every byte of a database file into one 64-bit value, reading it in 1 MiB pieces, but only
 * after checking that the opened regular file has the size, inode and device of `expected`; its
 * times are not compared, so a file whose change time alone moved still gets a fingerprint.
 */
#include "search/index/storefingerprint.h"

#include "search/index/crc32c.h"
#include "search/base/filedescriptor.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

namespace orlemis::search {

std::optional<std::uint64_t> storeFingerprint(const QString& databasePath, const FileKey& expected)
{
    // Plain reads, not a mapping: a store cut short while it is read ends the read, where
    // a mapping would fault.
    const Fd fd(::open(QFile::encodeName(databasePath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const FileKey key = fileKeyOf(st);
    if (key.size != expected.size || key.inode != expected.inode || key.device != expected.device)
        return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr std::size_t Chunk = std::size_t(1) << 20;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(Chunk);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The value is seeded with the size, so an empty file gives 0. A 2.5 MiB file is folded in
    // three steps of 1, 1 and 0.5 MiB, each rotating the value left by 17 bits, mixing in that
    // piece's checksum and multiplying.
    std::uint64_t h = key.size;
    for (std::uint64_t at = 0; at < key.size;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(Chunk, key.size - at));
        if (!readAt(fd.get(), buffer.data(), want, at))
            return std::nullopt;
        h = ((h << 17) | (h >> 47)) ^ crc32cQuarters(buffer.data(), want);
        h *= 0x9E3779B97F4A7C15ULL;
        at += want;
    }
    return h;
}

}  // namespace orlemis::search
