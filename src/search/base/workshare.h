#pragma once
// Work shared among threads: how many threads a job takes, how its items are split into
// parts of about equal bytes, and the parts run at once. Every loop that spreads a list of
// records, rows or lines over threads goes through here, so the policy is set in one place
// and a thread that cannot start costs time, never the result.
//
//   threadCount()      -> the machine's cores, 1 to 8       threadCount(0, 4) on 8 cores -> 4
//   threadCount(3)     -> 3                                  threadCount(20) -> 8
//   splitByBytes(4, 2, {1, 1, 1, 1})        -> {0, 2, 4}       (two parts of two bytes)
//   splitByBytes(5, 2, {8, 1, 1, 1, 5})     -> {0, 1, 5}       (8 bytes, then 8 bytes)
//   splitByBytes(5, 2, {1, 1, 1, 1, 8})     -> {0, 4, 5}       (the start nearest half the bytes)
//   splitByBytes(3, 4, {1, 1, 1})           -> {0, 1, 2, 3}    (never an empty part)
//   splitByBytes(4, 4, {1, 1, 1, 1}, 2)     -> {0, 2, 4}       (no part under 2 bytes)
//   splitByBytes(0, 4, ...)                 -> {0}             (no part at all)
//   runParts({0, 2, 5}, work)  -> work(0, 2) on this thread and work(2, 5) on another, at once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace orlemis::search {

// The most threads any job takes: past it the parts are too small to pay for a thread.
inline constexpr int MostThreads = 8;

// The threads for a job: `asked` when it is above 0, else as many as the machine has but at
// most `most` (a job that reads its text once per thread asks for fewer); never more than
// MostThreads, never fewer than 1.
int threadCount(int asked = 0, int most = MostThreads);

// Splits items [0, n) into at most `parts` runs of consecutive items with about equal bytes,
// `bytes(i)` being item i's; with `minPartBytes`, fewer parts so that none holds less (as
// far as items allow). Returns the bounds: 0, the start of every part after the first, n.
// Items of no bytes at all are split by their count.
template <typename Bytes>
std::vector<std::size_t> splitByBytes(std::size_t n, int parts, Bytes&& bytes, std::uint64_t minPartBytes = 0)
{
    std::vector<std::size_t> bounds{0};
    if (n == 0)
        return bounds;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += bytes(i);
    const bool counted = total == 0;
    if (counted)
        total = n;
    std::uint64_t wanted = std::uint64_t(std::max(parts, 1));
    if (minPartBytes > 0)
        wanted = std::clamp<std::uint64_t>(total / minPartBytes, 1, wanted);
    wanted = std::min<std::uint64_t>(wanted, n);
    // Part k starts at the item boundary nearest to k/wanted of the total, and after the
    // start of part k - 1. Sums are kept times `wanted` so that the shares stay whole.
    std::uint64_t sum = 0;
    std::uint64_t before = 0;  // the sum up to boundary j - 1, times wanted
    for (std::size_t j = 1; j <= n && bounds.size() < wanted; ++j) {
        sum += counted ? 1 : bytes(j - 1);
        const std::uint64_t at = sum * wanted;
        while (bounds.size() < wanted && at >= total * bounds.size()) {
            const std::uint64_t share = total * bounds.size();
            const std::size_t start = j - 1 > bounds.back() && share - before < at - share ? j - 1 : j;
            if (start <= bounds.back() || start >= n)
                break;
            bounds.push_back(start);
        }
        before = at;
    }
    bounds.push_back(n);
    return bounds;
}

// Starts a thread that runs `part`; throws (std::system_error) when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> part)>;

// Runs work(bounds[p], bounds[p + 1]) for every part p at once: the first on this thread,
// the others each on a thread of its own. A part whose thread cannot be started runs here
// too, after the first. Returns once every part has ended; what a part threw (a
// std::bad_alloc on a large result) is thrown then, the earliest part's first, instead of
// ending the program from its thread.
void runParts(const std::vector<std::size_t>& bounds, const std::function<void(std::size_t, std::size_t)>& work,
              const ThreadStarter& start = {});

// Runs work(0) .. work(threads - 1) at once, as runParts runs its parts: for jobs whose
// threads share the work themselves (each taking the next records, or its own keys).
void runOnThreads(int threads, const std::function<void(int)>& work, const ThreadStarter& start = {});

}  // namespace orlemis::search
