/*
 * Keeps a process-wide registry, guarded by one mutex, that ties each loaded catalogue to its
 * published content index and to whether a build for it is running. Lookups, publishing and
 * starting a build all go through entryOf, which also prunes entries whose catalogue is gone. A
 * build marks its entry as building before its thread starts, so a second request gets nullptr;
 * the thread then publishes the index, calls onDone, and may write the store cache.
 */
#include "search/index/storeindex.h"

#include "search/index/storecache.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace orlemis::search {
namespace {

// Matched by address and a live weak_ptr together: a new catalogue allocated at the address of a
// freed one finds no entry, since the old entry's weak_ptr has expired.
struct Entry {
    std::weak_ptr<const Catalogue> catalogue;
    const Catalogue* address = nullptr;
    std::shared_ptr<const ContentIndex> index;
    bool building = false;
};

std::mutex registryMutex;
std::vector<Entry> registry;

// The entry of `catalogue`, dropping those of catalogues no longer loaded. Under the lock.
Entry* entryOf(const Catalogue& catalogue)
{
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [](const Entry& e) { return e.catalogue.expired() && !e.building; }),
                   registry.end());
    for (Entry& e : registry) {
        if (e.address == &catalogue && !e.catalogue.expired())
            return &e;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<const ContentIndex> publishedIndex(const Catalogue& catalogue)
{
    std::lock_guard lock(registryMutex);
    const Entry* e = entryOf(catalogue);
    return e ? e->index : nullptr;
}

void publishIndex(const std::shared_ptr<const Catalogue>& catalogue, std::shared_ptr<const ContentIndex> index)
{
    std::lock_guard lock(registryMutex);
    Entry* e = entryOf(*catalogue);
    if (!e) {
        registry.push_back({catalogue, catalogue.get(), nullptr, false});
        // A pointer from entryOf or back() stays valid only until the next push_back or erase, so
        // each is used within the same lock.
        e = &registry.back();
    }
    e->index = std::move(index);
}

bool indexBuildRunning(const Catalogue& catalogue)
{
    std::lock_guard lock(registryMutex);
    const Entry* e = entryOf(catalogue);
    return e && e->building;
}

IndexBuild::~IndexBuild()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<IndexBuild> startIndexBuild(std::shared_ptr<const Catalogue> catalogue,
                                            std::function<void(bool ok)> onDone, const QString& databasePath)
{
    {
        std::lock_guard lock(registryMutex);
        Entry* e = entryOf(*catalogue);
        if (e && (e->index || e->building))
            return nullptr;
        if (!e) {
            registry.push_back({catalogue, catalogue.get(), nullptr, false});
            e = &registry.back();
        }
        e->building = true;
    }
    auto build = std::make_unique<IndexBuild>();
    // Points into the IndexBuild object, whose destructor sets the flag and joins the thread, so
    // the flag outlives every read the thread makes of it.
    const std::atomic<bool>* cancel = &build->m_cancel;
    auto work = [catalogue, cancel, onDone = std::move(onDone), databasePath]() {
        // Below the window's thread: the build only uses time the user does not need. The
        // threads the build starts inherit the lower priority.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        std::shared_ptr<const ContentIndex> index;
        try {
            index = ContentIndex::build(*catalogue, ContentIndex::DefaultBlockBytes, cancel);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        {
            // On bad_alloc or length_error the index stays null: building is cleared, nothing is
            // published, and onDone receives false.
            std::lock_guard lock(registryMutex);
            for (Entry& e : registry) {
                if (e.address == catalogue.get() && !e.catalogue.expired()) {
                    e.building = false;
                    if (index)
                        e.index = index;
                }
            }
        }
        // Called after the lock is released, so onDone may itself call publishedIndex or
        // indexBuildRunning without blocking on registryMutex.
        if (onDone)
            onDone(index != nullptr);
        // The next process opens the store from the cache. A cache that cannot be written
        // costs only that.
        if (index && !databasePath.isEmpty() && storeCacheEnabled() && !cancel->load()) {
            try {
                writeStoreCache(databasePath, *catalogue, *index);
            } catch (const std::bad_alloc&) {
            }
        }
    };
    try {
        build->m_thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
        // The thread never started, so the building flag set above is cleared here; otherwise no
        // later build for this catalogue could start.
        std::lock_guard lock(registryMutex);
        if (Entry* e = entryOf(*catalogue))
            e->building = false;
        return nullptr;
    }
    return build;
}

}  // namespace orlemis::search
