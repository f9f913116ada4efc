#include "search/base/workshare.h"

#include <exception>

namespace orlemis::search {

int threadCount(int asked, int most)
{
    // Asked once: the answer comes from a file of the system, read on every call.
    static const int machine = int(std::max(std::thread::hardware_concurrency(), 1u));
    return std::clamp(asked > 0 ? asked : std::min(machine, most), 1, MostThreads);
}

void runParts(const std::vector<std::size_t>& bounds, const std::function<void(std::size_t, std::size_t)>& work,
              const ThreadStarter& start)
{
    const std::size_t parts = bounds.empty() ? 0 : bounds.size() - 1;
    std::vector<std::exception_ptr> thrown(parts);
    auto part = [&](std::size_t p) {
        try {
            work(bounds[p], bounds[p + 1]);
        } catch (...) {
            thrown[p] = std::current_exception();
        }
    };
    std::vector<std::thread> running;
    std::size_t p = 1;
    try {
        running.reserve(parts);
        for (; p < parts; ++p) {
            std::function<void()> run = [&part, p] { part(p); };
            running.push_back(start ? start(std::move(run)) : std::thread(std::move(run)));
        }
    } catch (...) {
        // No thread (or no memory) left for part p: it and the parts after it run here.
    }
    if (parts > 0)
        part(0);
    for (; p < parts; ++p)
        part(p);
    for (std::thread& t : running)
        t.join();
    for (const std::exception_ptr& e : thrown) {
        if (e)
            std::rethrow_exception(e);
    }
}

void runOnThreads(int threads, const std::function<void(int)>& work, const ThreadStarter& start)
{
    std::vector<std::size_t> bounds(std::size_t(std::max(threads, 1)) + 1);
    for (std::size_t t = 0; t < bounds.size(); ++t)
        bounds[t] = t;
    runParts(bounds, [&](std::size_t t, std::size_t) { work(int(t)); }, start);
}

}  // namespace orlemis::search
