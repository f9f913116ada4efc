#include "storecache.h"

#include "filedescriptor.h"
#include "messages.h"
#include "storestamp.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#if defined(__x86_64__)
#include <nmmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orlemis::search {

namespace {

constexpr char Magic[8] = {'O', 'R', 'L', 'M', 'C', 'A', 'C', 'H'};
constexpr std::uint32_t Version = 7;

// The sections, in file order.
enum Section {
    Records,
    Content,
    Meta,
    Order,
    BucketKeys,
    BucketOffsets,
    Lists,
    BlockRecord,
    RecordBytes,
    SectionCount
};

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t pathHash;
    FileKey store;
    FileKey wal;  // all zero when there is no -wal file
    std::uint64_t recordCount, contentBytes, keyCount, listBytes, blockCount;
    std::uint64_t sections[SectionCount][2];  // offset, bytes
    std::uint64_t storeFingerprint;           // storeFingerprint() of the database file
    std::uint64_t bodyChecksum;
    std::uint64_t headerChecksum;  // over every byte before it
};

std::atomic<bool> cacheEnabled{true};
std::atomic<bool> cacheRefused{false};

std::uint64_t hashBytes(const void* data, std::size_t size)
{
    // FNV-1a: for the path, which is short.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

// The checksum of the file: CRC-32C (the processor's own instruction where it has one)
// of four quarters of the data side by side, so that checking a cache runs near the
// speed of memory; the four make one 64-bit value.
std::uint32_t crc32cByte(std::uint32_t crc, unsigned char byte)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

std::uint32_t crc32cWord(std::uint32_t crc, std::uint64_t word)
{
    for (int k = 0; k < 8; ++k)
        crc = crc32cByte(crc, static_cast<unsigned char>(word >> (8 * k)));
    return crc;
}

// The data's quarters (the last one with the bytes left over) and the four CRCs made one.
std::size_t quarterBytes(std::size_t size) { return size / 32 * 8; }

std::uint64_t combine(std::uint32_t (&c)[4], const unsigned char* data, std::size_t size)
{
    for (std::size_t i = 4 * quarterBytes(size); i < size; ++i)
        c[3] = crc32cByte(c[3], data[i]);
    const std::uint64_t low = c[0] | (std::uint64_t(c[1]) << 32);
    const std::uint64_t high = c[2] | (std::uint64_t(c[3]) << 32);
    return low ^ ((high << 1) | (high >> 63)) ^ size;
}

// The CRCs of quarters [from, to) of the data (two at a time, so that two threads can
// share the work).
void quartersPortable(const unsigned char* data, std::size_t quarter, int from, int to, std::uint32_t* c)
{
    for (std::size_t i = 0; i < quarter; i += 8) {
        for (int k = from; k < to; ++k) {
            std::uint64_t w;
            std::memcpy(&w, data + std::size_t(k) * quarter + i, 8);
            c[k] = crc32cWord(c[k], w);
        }
    }
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) void quartersSse42(const unsigned char* data, std::size_t quarter, int from,
                                                      int to, std::uint32_t* c)
{
    const unsigned char* a = data + std::size_t(from) * quarter;
    std::uint64_t ca = c[from];
    if (to - from == 2) {
        const unsigned char* b = a + quarter;
        std::uint64_t cb = c[from + 1];
        for (std::size_t i = 0; i < quarter; i += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            ca = _mm_crc32_u64(ca, wa);
            cb = _mm_crc32_u64(cb, wb);
        }
        c[from + 1] = std::uint32_t(cb);
    } else {
        for (std::size_t i = 0; i < quarter; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, a + i, 8);
            ca = _mm_crc32_u64(ca, w);
        }
    }
    c[from] = std::uint32_t(ca);
}
#endif

void quarters(const unsigned char* data, std::size_t quarter, int from, int to, std::uint32_t* c)
{
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    if (hardware) {
        for (int k = from; k < to; k += 2)
            quartersSse42(data, quarter, k, std::min(k + 2, to), c);
        return;
    }
#endif
    quartersPortable(data, quarter, from, to, c);
}

// A large file's first two quarters are checked on a thread of their own: reading memory
// is what the check waits for, and two cores read it faster than one.
std::uint64_t checksum(const unsigned char* data, std::size_t size)
{
    const std::size_t quarter = quarterBytes(size);
    std::uint32_t c[4] = {~0u, ~0u, ~0u, ~0u};
    std::thread helper;
    if (quarter >= (std::size_t(1) << 20)) {
        try {
            helper = std::thread([&] { quarters(data, quarter, 0, 2, c); });
        } catch (const std::system_error&) {
        }
    }
    quarters(data, quarter, helper.joinable() ? 2 : 0, 4, c);
    if (helper.joinable())
        helper.join();
    return combine(c, data, size);
}

QString canonicalDatabase(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString cacheFolderPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("talvene-orlemis"));
}

QString cacheFileName(const QString& databasePath)
{
    const QByteArray canonical = canonicalDatabase(databasePath).toUtf8();
    return QStringLiteral("%1.cache").arg(hashBytes(canonical.constData(), std::size_t(canonical.size())), 16, 16,
                                          QLatin1Char('0'));
}

bool writableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The cache folder, opened once so that every name in it is looked up in the folder that
// was checked, whatever is renamed on the way: it must be a folder of its own (not a link),
// owned by this user. A cache folder may sit in a place others can write to (a shared
// XDG_CACHE_HOME); one that somebody else made, or that is a link, is not used at all, as
// its files could be planted. Our own folder is made 0700, and closed to others when it
// was open to them. With `create`, a missing folder is made; without, it is a failure
// like any other (the caller then has no cache).
Result<std::shared_ptr<Fd>> openCacheFolder(bool create)
{
    const QString folder = cacheFolderPath();
    const QByteArray name = QFile::encodeName(folder);
    if (create) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return Failure{messages::cacheWriteFailed(folder)};
    }
    auto fd = std::make_shared<Fd>(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd->get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Failure{messages::cacheFolderUnsafe(folder)};
        return Failure{messages::cacheWriteFailed(folder)};
    }
    struct stat st;
    if (::fstat(fd->get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Failure{messages::cacheFolderUnsafe(folder)};
    if (writableByOthers(st) && ::fchmod(fd->get(), 0700) != 0)
        return Failure{messages::cacheFolderUnsafe(folder)};
    return fd;
}

// A build that was killed leaves its partial file under "<name>.tmp<pid>" (only between
// linking the finished file in and renaming it, where the system has anonymous files;
// during the whole build where it has not). Files of processes that are gone are removed.
void removeAbandonedPartials(int folder)
{
    const int copy = ::dup(folder);
    if (copy < 0)
        return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    std::vector<std::string> abandoned;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        const std::size_t mark = name.find(".cache.tmp");
        if (mark != 16 || name.size() == mark + 10 || name.size() > mark + 20)
            continue;
        long long pid = 0;
        bool digits = true;
        for (char c : name.substr(mark + 10)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (digits && pid > 0 && pid != ::getpid() && pid <= std::numeric_limits<pid_t>::max()
            && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            abandoned.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : abandoned)
        ::unlinkat(folder, name.c_str(), 0);
}

// Writes all of `bytes` at `offset`; errno tells why not.
bool writeAt(int fd, const void* data, std::uint64_t bytes, std::uint64_t offset)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, p, std::size_t(std::min<std::uint64_t>(bytes, 1 << 30)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        bytes -= std::uint64_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool readAt(int fd, void* data, std::size_t bytes, std::uint64_t offset)
{
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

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

std::int64_t nowNs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// How long ago a file's change time must lie before its identity may stand for its bytes.
// The file system stamps times from a clock that ticks every few milliseconds: a file
// written again within the tick it was checked in would keep its change time. A second
// is far past any tick.
constexpr std::int64_t SettledNs = 1000000000;

bool settled(const FileKey& key, std::int64_t beforeReadingNs)
{
    return key.changedNs <= beforeReadingNs - SettledNs;
}

// The same file, its bytes and modification time as they were, only its change time moved
// (chmod, chown, `touch -r`, a link made or removed).
bool onlyChangeTimeDiffers(const FileKey& a, const FileKey& b)
{
    return a.size == b.size && a.inode == b.inode && a.device == b.device && a.modifiedNs == b.modifiedNs
           && a.changedNs != b.changedNs;
}

}  // namespace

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
    std::uint64_t h = key.size;
    for (std::uint64_t at = 0; at < key.size;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(Chunk, key.size - at));
        if (!readAt(fd.get(), buffer.data(), want, at))
            return std::nullopt;
        h = ((h << 17) | (h >> 47)) ^ checksum(buffer.data(), want);
        h *= 0x9E3779B97F4A7C15ULL;
        at += want;
    }
    return h;
}

namespace {

// The record that a cache file was checked whole: "<cache>.verified" beside it, in the
// same folder of this user's, under the same rules as the cache itself.
struct VerifiedRecord {
    char magic[8];
    std::uint32_t version;
    std::uint32_t reserved;
    FileKey cache;                // the cache file's identity when it was checked
    std::uint64_t headerChecksum; // the header it had then
    FileKey acceptedStore;        // a store key besides the header's own that the cache
                                  // serves (its change time moved, its bytes the same); 0 if none
    std::uint64_t checksum;       // over every byte before it
};
constexpr char RecordMagic[8] = {'O', 'R', 'L', 'M', 'V', 'R', 'F', 'Y'};

std::uint64_t recordChecksum(const VerifiedRecord& r)
{
    return checksum(reinterpret_cast<const unsigned char*>(&r), offsetof(VerifiedRecord, checksum));
}

std::optional<VerifiedRecord> readVerifiedRecord(int folder, const QByteArray& name)
{
    const Fd fd(::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    VerifiedRecord r;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || writableByOthers(st) || st.st_size != off_t(sizeof r) || !readAt(fd.get(), &r, sizeof r, 0))
        return std::nullopt;
    if (std::memcmp(r.magic, RecordMagic, sizeof RecordMagic) != 0 || r.version != Version
        || r.checksum != recordChecksum(r))
        return std::nullopt;
    return r;
}

// Written in place with one write of a few dozen bytes; a torn or foreign record fails its
// own checksum and costs one more check of the cache.
void writeVerifiedRecord(int folder, const QByteArray& name, VerifiedRecord r)
{
    std::memcpy(r.magic, RecordMagic, sizeof RecordMagic);
    r.version = Version;
    r.reserved = 0;
    r.checksum = recordChecksum(r);
    const Fd fd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || writableByOthers(st))
        return;
    if (writeAt(fd.get(), &r, sizeof r, 0))
        (void)::ftruncate(fd.get(), off_t(sizeof r));
}

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED)
            munmap(data, size);
    }
};

template <typename T>
std::span<const T> sectionSpan(const unsigned char* base, const Header& h, Section s)
{
    return {reinterpret_cast<const T*>(base + h.sections[s][0]), std::size_t(h.sections[s][1] / sizeof(T))};
}

// Every check of the body that memory safety and right answers rest on.
bool bodyIsSound(const unsigned char* base, const Header& h)
{
    const std::uint64_t n = h.recordCount;
    const auto records = sectionSpan<Catalogue::Record>(base, h, Records);
    const std::string_view content(reinterpret_cast<const char*>(base + h.sections[Content][0]),
                                   std::size_t(h.sections[Content][1]));
    const std::string_view meta(reinterpret_cast<const char*>(base + h.sections[Meta][0]),
                                std::size_t(h.sections[Meta][1]));
    const auto order = sectionSpan<std::uint32_t>(base, h, Order);
    const auto recordBytes = sectionSpan<std::uint32_t>(base, h, RecordBytes);

    // Records: every value within its buffer; contents one after another, each with its
    // NUL, and a NULL content at offset 0.
    std::uint64_t contentEnd = 0;
    std::uint64_t contentSum = 0;
    constexpr std::uint32_t Null = Catalogue::NullLength;
    for (std::uint64_t r = 0; r < n; ++r) {
        const Catalogue::Record& record = records[r];
        std::uint64_t metaBytes = 0;
        for (const auto c : {Catalogue::Column::Subject, Catalogue::Column::Htm, Catalogue::Column::Date}) {
            const std::uint32_t l = record.lengths[int(c)];
            metaBytes += l == Null ? 0 : l;
        }
        if (record.metaOffset > meta.size() || metaBytes > meta.size() - record.metaOffset)
            return false;
        const std::uint32_t length = record.lengths[int(Catalogue::Column::Content)];
        if (length == Null) {
            if (record.contentOffset != 0 || recordBytes[r] != 0)
                return false;
            continue;
        }
        const std::uint64_t at = record.contentOffset;
        if (at < contentEnd || at >= content.size() || length >= content.size() - at || content[at + length] != '\0'
            || recordBytes[r] != length)
            return false;
        contentEnd = at + length + 1;
        contentSum += length;
    }
    if (contentSum != h.contentBytes)
        return false;

    // The date order: every record once. Whether it runs newest first is the checksum's
    // to vouch for (a wrong order misplaces rows but reads nothing outside the file), and
    // comparing the dates would visit the records in date order, one cache miss each.
    std::vector<bool> seen(n, false);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t r = order[i];
        if (r >= n || seen[r])
            return false;
        seen[r] = true;
    }

    return true;
}

}  // namespace

void setStoreCacheEnabled(bool enabled) { cacheEnabled = enabled; }
bool storeCacheEnabled() { return cacheEnabled; }

QString storeCachePath(const QString& databasePath)
{
    return QDir(cacheFolderPath()).filePath(cacheFileName(databasePath));
}

std::optional<CachedStore> openStoreCache(const QString& databasePath)
{
    const std::optional<StoreStamp> stamp = storeStampOf(databasePath);
    if (!stamp)
        return std::nullopt;
    const Result<std::shared_ptr<Fd>> folder = openCacheFolder(false);
    if (!folder)
        return std::nullopt;
    // Without waiting on a pipe and without following a link; only a regular file of this
    // user's that nobody else can write is read at all.
    const QByteArray name = QFile::encodeName(cacheFileName(databasePath));
    const Fd fd(::openat(folder.value()->get(), name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    // From here on a file is there that the store could have been searched with.
    const auto refused = [] {
        cacheRefused = true;
        return std::nullopt;
    };
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || writableByOthers(st)
        || std::uint64_t(st.st_size) < sizeof(Header))
        return refused();
    const FileKey identity = fileKeyOf(st);
    const std::int64_t beforeReading = nowNs();

    // The header and the sizes it declares are checked before the body is touched: a file
    // longer or shorter than its header says is refused without reading the rest.
    Header h;
    if (!readAt(fd.get(), &h, sizeof h, 0))
        return refused();
    const QByteArray canonical = canonicalDatabase(databasePath).toUtf8();
    if (std::memcmp(h.magic, Magic, sizeof Magic) != 0 || h.version != Version || h.headerBytes != sizeof(Header)
        || h.headerChecksum != checksum(reinterpret_cast<const unsigned char*>(&h), offsetof(Header, headerChecksum))
        || h.pathHash != hashBytes(canonical.constData(), std::size_t(canonical.size())) || !(h.wal == stamp->wal))
        return refused();
    const QByteArray recordName = name + ".verified";
    std::optional<VerifiedRecord> record = readVerifiedRecord(folder.value()->get(), recordName);
    if (record && !(record->cache == identity && record->headerChecksum == h.headerChecksum))
        record.reset();
    // A store whose change time alone moved still holds the bytes the rows were read from
    // when its fingerprint says so; that is asked once, and then kept in the record.
    bool fingerprinted = false;
    if (!(h.store == stamp->store)) {
        const bool accepted = record && record->acceptedStore == stamp->store;
        if (!accepted) {
            if (!onlyChangeTimeDiffers(h.store, stamp->store))
                return refused();
            const std::optional<std::uint64_t> print = storeFingerprint(databasePath, stamp->store);
            if (!print || *print != h.storeFingerprint || storeStampOf(databasePath) != stamp)
                return refused();
            fingerprinted = settled(stamp->store, beforeReading);
        }
    }
    const std::uint64_t fileBytes = std::uint64_t(st.st_size);
    // Sizes of each section as the counts give them, and each within the file, in order,
    // the last one ending where the file ends.
    const std::uint64_t n = h.recordCount;
    if (n >= std::numeric_limits<std::uint32_t>::max() || h.blockCount >= std::numeric_limits<std::uint32_t>::max()
        || h.keyCount > fileBytes || h.listBytes > fileBytes)
        return refused();
    const std::uint64_t buckets = (h.keyCount + ContentIndex::BucketKeys - 1) / ContentIndex::BucketKeys;
    const std::uint64_t expected[SectionCount] = {n * sizeof(Catalogue::Record), h.sections[Content][1],
                                                  h.sections[Meta][1], n * 4, buckets * 8, (buckets + 1) * 8,
                                                  h.listBytes, h.blockCount * 4, n * 4};
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        const std::uint64_t off = h.sections[s][0];
        const std::uint64_t bytes = h.sections[s][1];
        if (bytes != expected[s] || off % 8 != 0 || off < at || off > fileBytes || bytes > fileBytes - off)
            return refused();
        at = off + bytes;
    }
    if (at != fileBytes || fileBytes > std::numeric_limits<std::size_t>::max())
        return refused();

    // Mapped without reading anything in: a search reads only the pages it needs.
    auto mapping = std::make_shared<Mapping>();
    mapping->size = std::size_t(fileBytes);
    mapping->data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping->data == MAP_FAILED)
        return std::nullopt;
    const auto* base = static_cast<const unsigned char*>(mapping->data);
    const std::size_t size = mapping->size;

    if (!record) {
        // The checksum and the checks of the body's structure read the whole file; they run
        // side by side.
        bool sound = false;
        std::thread structure;
        try {
            structure = std::thread([&] { sound = bodyIsSound(base, h); });
        } catch (const std::system_error&) {
            sound = bodyIsSound(base, h);
        }
        const bool intact = h.bodyChecksum == checksum(base + sizeof(Header), size - sizeof(Header));
        if (structure.joinable())
            structure.join();
        if (!intact || !sound)
            return refused();
        // Only a file that was not written in the clock tick it was read in, and is the
        // same file now, is recorded: any later write moves its change time past the record's.
        struct stat after;
        if (settled(identity, beforeReading) && ::fstat(fd.get(), &after) == 0 && fileKeyOf(after) == identity) {
            record = VerifiedRecord{};
            record->cache = identity;
            record->headerChecksum = h.headerChecksum;
            if (!fingerprinted)
                writeVerifiedRecord(folder.value()->get(), recordName, *record);
        }
    }
    if (fingerprinted && record) {
        record->acceptedStore = stamp->store;
        writeVerifiedRecord(folder.value()->get(), recordName, *record);
    }

    const auto records = sectionSpan<Catalogue::Record>(base, h, Records);
    const auto order = sectionSpan<std::uint32_t>(base, h, Order);
    CachedStore out;
    out.path = storeCachePath(databasePath);
    try {
        std::shared_ptr<Catalogue> catalogue = Catalogue::overParts(
            mapping,
            std::string_view(reinterpret_cast<const char*>(base + h.sections[Content][0]), h.sections[Content][1]),
            std::string_view(reinterpret_cast<const char*>(base + h.sections[Meta][0]), h.sections[Meta][1]),
            records.data(), std::size_t(n), std::size_t(h.contentBytes), std::vector<std::uint32_t>(order.begin(), order.end()));
        // Keyed by the stamp the store has now: its bytes are the ones the rows were read from.
        catalogue->setReadStamp(*stamp);
        out.catalogue = std::move(catalogue);
        ContentIndex::Parts parts;
        parts.bucketKeys = sectionSpan<std::uint64_t>(base, h, BucketKeys);
        parts.bucketOffsets = sectionSpan<std::uint64_t>(base, h, BucketOffsets);
        parts.lists = sectionSpan<unsigned char>(base, h, Lists);
        parts.blockRecord = sectionSpan<std::uint32_t>(base, h, BlockRecord);
        parts.recordBytes = sectionSpan<std::uint32_t>(base, h, RecordBytes);
        parts.keyCount = h.keyCount;
        parts.contentBytes = h.contentBytes;
        out.index = ContentIndex::overParts(mapping, parts, n);
        if (!out.index)
            return refused();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return out;
}

bool storeCacheRefused() { return cacheRefused; }

void resealStoreCache(std::span<unsigned char> file)
{
    if (file.size() < sizeof(Header))
        return;
    Header h;
    std::memcpy(&h, file.data(), sizeof h);
    h.bodyChecksum = checksum(file.data() + sizeof(Header), file.size() - sizeof(Header));
    h.headerChecksum = checksum(reinterpret_cast<const unsigned char*>(&h), offsetof(Header, headerChecksum));
    std::memcpy(file.data(), &h, sizeof h);
}

Result<QString> writeStoreCache(const QString& databasePath, const Catalogue& catalogue, const ContentIndex& index)
{
    // The file is keyed by the stamp the rows were read under. Rows without one, or a store
    // that no longer has it, would put old rows under a key that looks fresh.
    const std::optional<StoreStamp>& stamp = catalogue.readStamp();
    if (!stamp || storeStampOf(databasePath) != stamp)
        return Failure{messages::storeChangedWhileIndexing(databasePath)};
    // The fingerprint of the bytes the rows were read from, for a later store whose change
    // time alone has moved; the stamp is asked again once the file is written.
    const std::optional<std::uint64_t> fingerprint = storeFingerprint(databasePath, stamp->store);
    if (!fingerprint)
        return Failure{messages::storeChangedWhileIndexing(databasePath)};
    const QString path = storeCachePath(databasePath);
    const Result<std::shared_ptr<Fd>> opened = openCacheFolder(true);
    if (!opened)
        return Failure{opened.error()};
    const int folder = opened.value()->get();
    removeAbandonedPartials(folder);

    const std::vector<std::uint32_t>& order = catalogue.newestFirst();
    const ContentIndex::Parts ip = index.parts();
    struct Part {
        const void* data;
        std::uint64_t bytes;
    };
    const Part parts[SectionCount] = {
        {catalogue.recordData(), catalogue.size() * sizeof(Catalogue::Record)},
        {catalogue.contentBuffer().data(), catalogue.contentBuffer().size()},
        {catalogue.metaBuffer().data(), catalogue.metaBuffer().size()},
        {order.data(), order.size() * 4},
        {ip.bucketKeys.data(), ip.bucketKeys.size_bytes()},
        {ip.bucketOffsets.data(), ip.bucketOffsets.size_bytes()},
        {ip.lists.data(), ip.lists.size_bytes()},
        {ip.blockRecord.data(), ip.blockRecord.size_bytes()},
        {ip.recordBytes.data(), ip.recordBytes.size_bytes()},
    };

    Header h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, Magic, sizeof Magic);
    h.version = Version;
    h.headerBytes = sizeof(Header);
    const QByteArray canonical = canonicalDatabase(databasePath).toUtf8();
    h.pathHash = hashBytes(canonical.constData(), std::size_t(canonical.size()));
    h.store = stamp->store;
    h.wal = stamp->wal;
    h.recordCount = catalogue.size();
    h.contentBytes = catalogue.contentBytes();
    h.keyCount = ip.keyCount;
    h.listBytes = ip.lists.size();
    h.blockCount = ip.blockRecord.size();
    h.storeFingerprint = *fingerprint;
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        at = (at + 7) / 8 * 8;
        h.sections[s][0] = at;
        h.sections[s][1] = parts[s].bytes;
        at += parts[s].bytes;
    }

    // The file is made whole as an anonymous file in the folder, which no killed build can
    // leave behind, then linked in under a temporary name and renamed over the old one.
    // Where the file system has no anonymous files, it is made under the temporary name,
    // created afresh (never an existing file or a link followed).
    const QByteArray name = QFile::encodeName(cacheFileName(databasePath));
    const QByteArray temporary = name + ".tmp" + QByteArray::number(::getpid());
    Fd fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    const bool anonymous = fd.get() >= 0;
    if (!anonymous) {
        ::unlinkat(folder, temporary.constData(), 0);  // a leftover of this very process id
        fd = Fd(::openat(folder, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return Failure{messages::cacheWriteFailed(path)};
    }
    auto failed = [&]() -> Result<QString> {
        const bool full = errno == ENOSPC || errno == EDQUOT;
        ::unlinkat(folder, temporary.constData(), 0);
        return Failure{full ? messages::cacheDiskFull(path) : messages::cacheWriteFailed(path)};
    };

    // Written with plain writes, so that a full disk is an error to report, not a signal
    // through a mapping; the padding between sections is written too, so the file has no
    // holes to fill later.
    static const char zeros[8] = {};
    std::uint64_t written = 0;
    auto put = [&](const void* data, std::uint64_t bytes) {
        if (!writeAt(fd.get(), data, bytes, written))
            return false;
        written += bytes;
        return true;
    };
    if (!put(&h, sizeof h))
        return failed();
    for (int s = 0; s < SectionCount; ++s) {
        if (!put(zeros, h.sections[s][0] - written) || (parts[s].bytes && !put(parts[s].data, parts[s].bytes)))
            return failed();
    }
    // The checksum is taken from the file as written, read back through a mapping: every
    // byte of it is on disk by now, so reading it cannot fault.
    {
        void* map = mmap(nullptr, std::size_t(at), PROT_READ, MAP_SHARED, fd.get(), 0);
        if (map == MAP_FAILED)
            return failed();
        h.bodyChecksum = checksum(static_cast<const unsigned char*>(map) + sizeof(Header), std::size_t(at) - sizeof(Header));
        munmap(map, std::size_t(at));
    }
    h.headerChecksum = checksum(reinterpret_cast<const unsigned char*>(&h), offsetof(Header, headerChecksum));
    if (!writeAt(fd.get(), &h, sizeof h, 0) || ::fsync(fd.get()) != 0)
        return failed();
    // The store changed while the index was built or the file written.
    if (storeStampOf(databasePath) != stamp) {
        ::unlinkat(folder, temporary.constData(), 0);
        return Failure{messages::storeChangedWhileIndexing(databasePath)};
    }
    if (anonymous) {
        ::unlinkat(folder, temporary.constData(), 0);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        if (::linkat(AT_FDCWD, self.constData(), folder, temporary.constData(), AT_SYMLINK_FOLLOW) != 0
            && ::linkat(fd.get(), "", folder, temporary.constData(), AT_EMPTY_PATH) != 0)
            return failed();
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        return failed();
    return path;
}

}  // namespace orlemis::search
