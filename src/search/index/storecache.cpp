#include "search/index/storecache.h"

#include "search/index/cachefolder.h"
#include "search/base/filedescriptor.h"
#include "search/base/messages.h"
#include "search/index/storecacheformat.h"
#include "search/index/storefingerprint.h"
#include "search/store/storestamp.h"
#include "search/index/verifiedrecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace orlemis::search {

namespace {

using namespace cachefile;

std::atomic<bool> cacheEnabled{true};
std::atomic<bool> cacheRefused{false};

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED)
            munmap(data, size);
    }
};

Catalogue::Parts partsOfCatalogue(const unsigned char* base, const Header& h)
{
    Catalogue::Parts parts;
    parts.content = {reinterpret_cast<const char*>(base + h.sections[Content][0]), std::size_t(h.sections[Content][1])};
    parts.meta = {reinterpret_cast<const char*>(base + h.sections[Meta][0]), std::size_t(h.sections[Meta][1])};
    parts.records = sectionSpan<Catalogue::Record>(base, h, Records);
    parts.newestFirst = sectionSpan<std::uint32_t>(base, h, Order);
    parts.dateRank = sectionSpan<std::uint32_t>(base, h, Rank);
    parts.contentBytes = h.contentBytes;
    return parts;
}

ContentIndex::Parts partsOfIndex(const unsigned char* base, const Header& h)
{
    ContentIndex::Parts parts;
    parts.bucketKeys = sectionSpan<std::uint64_t>(base, h, BucketKeys);
    parts.bucketOffsets = sectionSpan<std::uint64_t>(base, h, BucketOffsets);
    parts.lists = sectionSpan<unsigned char>(base, h, Lists);
    parts.blockRecord = sectionSpan<std::uint32_t>(base, h, BlockRecord);
    parts.recordBytes = sectionSpan<std::uint32_t>(base, h, RecordBytes);
    parts.keyCount = h.keyCount;
    parts.contentBytes = h.contentBytes;
    return parts;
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
    if (!isOwnFile(st) || std::uint64_t(st.st_size) < sizeof(Header))
        return refused();
    const FileKey identity = fileKeyOf(st);
    const std::int64_t beforeReading = nowNs();

    Header h;
    const std::uint64_t fileBytes = std::uint64_t(st.st_size);
    if (!readAt(fd.get(), &h, sizeof h, 0) || !headerFits(h, fileBytes) || h.pathHash != databasePathHash(databasePath)
        || !(h.wal == stamp->wal))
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

    // Mapped without reading anything in: a search reads only the pages it needs.
    auto mapping = std::make_shared<Mapping>();
    mapping->size = std::size_t(fileBytes);
    mapping->data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping->data == MAP_FAILED)
        return std::nullopt;
    const auto* base = static_cast<const unsigned char*>(mapping->data);
    const std::size_t size = mapping->size;

    const Catalogue::Parts catalogueParts = partsOfCatalogue(base, h);
    const ContentIndex::Parts indexParts = partsOfIndex(base, h);
    if (!record) {
        // The checksum and the checks of the body's structure read the whole file; they run
        // side by side.
        bool sound = false;
        const auto checkParts = [&] {
            sound = Catalogue::partsAreSound(catalogueParts, indexParts.recordBytes)
                    && ContentIndex::partsAreSound(indexParts, h.recordCount);
        };
        std::thread structure;
        try {
            structure = std::thread(checkParts);
        } catch (const std::system_error&) {
            checkParts();
        }
        const bool intact = h.bodyChecksum == bodyChecksum({base, size});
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

    CachedStore out;
    out.path = storeCachePath(databasePath);
    try {
        std::shared_ptr<Catalogue> catalogue = Catalogue::overParts(mapping, catalogueParts);
        // Keyed by the stamp the store has now: its bytes are the ones the rows were read from.
        catalogue->setReadStamp(*stamp);
        out.catalogue = std::move(catalogue);
        out.index = ContentIndex::overParts(mapping, indexParts, h.recordCount);
        if (!out.index)
            return refused();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return out;
}

bool storeCacheRefused() { return cacheRefused; }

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

    const std::span<const std::uint32_t> order = catalogue.newestFirst();
    const std::span<const std::uint32_t> rank = catalogue.dateRank();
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
        {rank.data(), rank.size() * 4},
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
    h.pathHash = databasePathHash(databasePath);
    h.store = stamp->store;
    h.wal = stamp->wal;
    h.recordCount = catalogue.size();
    h.contentBytes = catalogue.contentBytes();
    h.keyCount = ip.keyCount;
    h.listBytes = ip.lists.size();
    h.blockCount = ip.blockRecord.size();
    h.storeFingerprint = *fingerprint;
    std::uint64_t bytes[SectionCount];
    for (int s = 0; s < SectionCount; ++s)
        bytes[s] = parts[s].bytes;
    const std::uint64_t at = layOutSections(h, bytes);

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
        h.bodyChecksum = bodyChecksum({static_cast<const unsigned char*>(map), std::size_t(at)});
        munmap(map, std::size_t(at));
    }
    h.headerChecksum = headerChecksum(h);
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
