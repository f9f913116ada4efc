#pragma once
// The content index of each loaded catalogue, shared by every connection to it.
//
// An index is published for a catalogue once it exists (built in the background, or read
// from the cache); connections opened after that search with it, those opened before keep
// scanning. Nothing ever waits for an index: without one the search scans.
//
//   publishedIndex(*catalogue)                  -> nullptr until an index is published
//   auto build = startIndexBuild(catalogue, onDone)   builds it on a thread of low
//                                               priority; onDone(ok) runs on that thread
//                                               at the end; dropping `build` stops it
//   publishIndex(catalogue, index); publishedIndex(*catalogue) -> index

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"

#include <atomic>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace orlemis::search {

std::shared_ptr<const ContentIndex> publishedIndex(const Catalogue& catalogue);
void publishIndex(const std::shared_ptr<const Catalogue>& catalogue, std::shared_ptr<const ContentIndex> index);

// A build running on its own thread. The destructor stops it (an index half built is
// dropped) and waits for the thread.
class IndexBuild {
public:
    IndexBuild() = default;
    ~IndexBuild();
    IndexBuild(const IndexBuild&) = delete;
    IndexBuild& operator=(const IndexBuild&) = delete;

private:
    friend std::unique_ptr<IndexBuild> startIndexBuild(std::shared_ptr<const Catalogue>, std::function<void(bool)>,
                                                       const QString&);
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

// Starts building the catalogue's index, unless it is published or being built already
// (then nullptr). With `databasePath`, the store cache is written once the index is
// published (when the cache is enabled).
std::unique_ptr<IndexBuild> startIndexBuild(std::shared_ptr<const Catalogue> catalogue,
                                            std::function<void(bool ok)> onDone = {},
                                            const QString& databasePath = {});

// Whether a build for this catalogue is running.
bool indexBuildRunning(const Catalogue& catalogue);

}  // namespace orlemis::search
