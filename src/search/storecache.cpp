#include "storecache.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#if defined(__x86_64__)
#include <nmmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace orlemis::search {

namespace {

constexpr char Magic[8] = {'O', 'R', 'L', 'M', 'C', 'A', 'C', 'H'};
constexpr std::uint32_t Version = 4;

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

struct FileKey {
    std::uint64_t size, inode, device;
    std::int64_t modifiedNs, changedNs;
    bool operator==(const FileKey&) const = default;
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
    std::uint64_t bodyChecksum;
    std::uint64_t headerChecksum;  // over every byte before it
};

std::atomic<bool> cacheEnabled{true};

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

std::optional<FileKey> keyOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileKey k{};
    k.size = std::uint64_t(st.st_size);
    k.inode = std::uint64_t(st.st_ino);
    k.device = std::uint64_t(st.st_dev);
    k.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    k.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return k;
}

// The keys of the database and its -wal file now; nullopt when the database is missing.
std::optional<std::pair<FileKey, FileKey>> storeKeys(const QString& databasePath)
{
    const std::optional<FileKey> store = keyOf(databasePath);
    if (!store)
        return std::nullopt;
    return std::make_pair(*store, keyOf(databasePath + QStringLiteral("-wal")).value_or(FileKey{}));
}

QString canonicalDatabase(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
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

    // Records: every span within its buffer; contents one after another, each with its NUL.
    std::uint64_t contentEnd = 0;
    std::uint64_t contentSum = 0;
    for (std::uint64_t r = 0; r < n; ++r) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const Catalogue::Span& s = records[r].fields[c];
            if (s.null > 1)
                return false;
            if (s.null)
                continue;
            const bool isContent = c == int(Catalogue::Column::Content);
            const std::uint64_t limit = isContent ? content.size() : meta.size();
            if (s.offset > limit || s.length > limit - s.offset)
                return false;
            if (isContent) {
                if (s.offset < contentEnd || s.offset + s.length >= limit || content[s.offset + s.length] != '\0')
                    return false;
                contentEnd = s.offset + s.length + 1;
                contentSum += s.length;
            }
        }
        const Catalogue::Span& c = records[r].fields[int(Catalogue::Column::Content)];
        if (recordBytes[r] != (c.null ? 0 : c.length))
            return false;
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
    const QByteArray canonical = canonicalDatabase(databasePath).toUtf8();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("talvene-orlemis/%1.cache")
                                   .arg(hashBytes(canonical.constData(), std::size_t(canonical.size())), 16, 16,
                                        QLatin1Char('0')));
}

std::optional<CachedStore> openStoreCache(const QString& databasePath)
{
    const std::optional<std::pair<FileKey, FileKey>> keys = storeKeys(databasePath);
    if (!keys)
        return std::nullopt;
    const QString path = storeCachePath(databasePath);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    auto mapping = std::make_shared<Mapping>();
    if (::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) >= sizeof(Header)) {
        mapping->size = std::size_t(st.st_size);
        // Every page is read by the checks below: have them all mapped at once.
        mapping->data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    }
    ::close(fd);
    if (mapping->data == MAP_FAILED)
        return std::nullopt;
    const auto* base = static_cast<const unsigned char*>(mapping->data);
    const std::size_t size = mapping->size;

    Header h;
    std::memcpy(&h, base, sizeof h);
    const QByteArray canonical = canonicalDatabase(databasePath).toUtf8();
    if (std::memcmp(h.magic, Magic, sizeof Magic) != 0 || h.version != Version || h.headerBytes != sizeof(Header)
        || h.headerChecksum != checksum(base, offsetof(Header, headerChecksum))
        || h.pathHash != hashBytes(canonical.constData(), std::size_t(canonical.size())) || !(h.store == keys->first)
        || !(h.wal == keys->second))
        return std::nullopt;
    // Sizes of each section as the counts give them, and each within the file, in order.
    const std::uint64_t n = h.recordCount;
    if (n >= std::numeric_limits<std::uint32_t>::max() || h.blockCount >= std::numeric_limits<std::uint32_t>::max()
        || h.keyCount > size || h.listBytes > size)
        return std::nullopt;
    const std::uint64_t buckets = (h.keyCount + ContentIndex::BucketKeys - 1) / ContentIndex::BucketKeys;
    const std::uint64_t expected[SectionCount] = {n * sizeof(Catalogue::Record), h.sections[Content][1],
                                                  h.sections[Meta][1], n * 4, buckets * 8, (buckets + 1) * 8,
                                                  h.listBytes, h.blockCount * 4, n * 4};
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        const std::uint64_t off = h.sections[s][0];
        const std::uint64_t bytes = h.sections[s][1];
        if (bytes != expected[s] || off % 8 != 0 || off < at || off > size || bytes > size - off)
            return std::nullopt;
        at = off + bytes;
    }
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
        return std::nullopt;

    const auto records = sectionSpan<Catalogue::Record>(base, h, Records);
    const auto order = sectionSpan<std::uint32_t>(base, h, Order);
    CachedStore out;
    out.path = path;
    try {
        out.catalogue = Catalogue::overParts(
            mapping,
            std::string_view(reinterpret_cast<const char*>(base + h.sections[Content][0]), h.sections[Content][1]),
            std::string_view(reinterpret_cast<const char*>(base + h.sections[Meta][0]), h.sections[Meta][1]),
            records.data(), std::size_t(n), std::size_t(h.contentBytes), std::vector<std::uint32_t>(order.begin(), order.end()));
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
            return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return out;
}

Result<QString> writeStoreCache(const QString& databasePath, const Catalogue& catalogue, const ContentIndex& index)
{
    const std::optional<std::pair<FileKey, FileKey>> keys = storeKeys(databasePath);
    if (!keys)
        return Failure{QStringLiteral("找不到資料庫檔案：%1").arg(databasePath)};
    const QString path = storeCachePath(databasePath);
    QDir().mkpath(QFileInfo(path).path());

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
    h.store = keys->first;
    h.wal = keys->second;
    h.recordCount = catalogue.size();
    h.contentBytes = catalogue.contentBytes();
    h.keyCount = ip.keyCount;
    h.listBytes = ip.lists.size();
    h.blockCount = ip.blockRecord.size();
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        at = (at + 7) / 8 * 8;
        h.sections[s][0] = at;
        h.sections[s][1] = parts[s].bytes;
        at += parts[s].bytes;
    }

    // The file is made whole in a temporary file beside it, then renamed over the old one.
    const QString temporary = path + QStringLiteral(".tmp%1").arg(::getpid());
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure{QStringLiteral("無法寫入索引快取：%1").arg(temporary)};
    auto failed = [&]() -> Result<QString> {
        ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        return Failure{QStringLiteral("無法寫入索引快取：%1").arg(temporary)};
    };
    if (::ftruncate(fd, off_t(at)) != 0)
        return failed();
    void* map = mmap(nullptr, std::size_t(at), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return failed();
    auto* base = static_cast<unsigned char*>(map);
    for (int s = 0; s < SectionCount; ++s) {
        if (parts[s].bytes)
            std::memcpy(base + h.sections[s][0], parts[s].data, std::size_t(parts[s].bytes));
    }
    h.bodyChecksum = checksum(base + sizeof(Header), std::size_t(at) - sizeof(Header));
    std::memcpy(base, &h, sizeof h);
    h.headerChecksum = checksum(base, offsetof(Header, headerChecksum));
    std::memcpy(base + offsetof(Header, headerChecksum), &h.headerChecksum, sizeof h.headerChecksum);
    const bool synced = msync(map, std::size_t(at), MS_SYNC) == 0;
    munmap(map, std::size_t(at));
    if (!synced)
        return failed();
    ::close(fd);
    // The store changed while its rows were read or indexed: a file keyed by the new state
    // would describe the old rows, so none is written.
    if (storeKeys(databasePath) != keys) {
        ::unlink(QFile::encodeName(temporary).constData());
        return Failure{QStringLiteral("資料庫檔案在建立索引時變更了：%1").arg(databasePath)};
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(QFile::encodeName(temporary).constData());
        return Failure{QStringLiteral("無法寫入索引快取：%1").arg(path)};
    }
    return path;
}

}  // namespace orlemis::search
