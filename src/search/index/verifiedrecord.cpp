/*
 * Reads and writes a fixed-size record file through a folder descriptor, sealing it with a magic,
 * the cache Version and a checksum over every byte before the checksum field, and supplies the
 * clock reading and the settled test used to decide when a record may stand for a file.
 */
#include "search/index/verifiedrecord.h"

#include "search/index/cachefolder.h"
#include "search/index/crc32c.h"
#include "search/base/filedescriptor.h"
#include "search/index/storecacheformat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace orlemis::search {

namespace {

constexpr char RecordMagic[8] = {'O', 'R', 'L', 'M', 'V', 'R', 'F', 'Y'};
constexpr std::int64_t SettledNs = 1000000000;

std::uint64_t recordChecksum(const VerifiedRecord& r)
{
    return crc32cQuarters(reinterpret_cast<const unsigned char*>(&r), offsetof(VerifiedRecord, checksum));
}

}  // namespace

std::optional<VerifiedRecord> readVerifiedRecord(int folder, const QByteArray& name)
{
    // The file is refused unless it passes isOwnFile, is not a symbolic link (O_NOFOLLOW), and is
    // exactly one record long.
    const Fd fd(::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    VerifiedRecord r;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !isOwnFile(st) || st.st_size != off_t(sizeof r)
        || !readAt(fd.get(), &r, sizeof r, 0))
        return std::nullopt;
    if (std::memcmp(r.magic, RecordMagic, sizeof RecordMagic) != 0 || r.version != cachefile::Version
        || r.checksum != recordChecksum(r))
        return std::nullopt;
    return r;
}

void writeVerifiedRecord(int folder, const QByteArray& name, VerifiedRecord r)
{
    std::memcpy(r.magic, RecordMagic, sizeof RecordMagic);
    r.version = cachefile::Version;
    r.reserved = 0;
    r.checksum = recordChecksum(r);
    // There is no O_TRUNC: the old bytes are overwritten in place, and the file is cut to the
    // record's size only after the write succeeds.
    const Fd fd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !isOwnFile(st))
        return;
    if (writeAt(fd.get(), &r, sizeof r, 0))
        (void)::ftruncate(fd.get(), off_t(sizeof r));
}

std::int64_t nowNs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // A reading of 2 s and 5 ns gives 2000000005.
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// With beforeReadingNs at 10000000000, a change time of 9000000000 is settled and one of
// 9500000000 is not.
bool settled(const FileKey& key, std::int64_t beforeReadingNs) { return key.changedNs <= beforeReadingNs - SettledNs; }

}  // namespace orlemis::search
