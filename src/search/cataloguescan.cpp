#include "cataloguescan.h"

#include "bytesearch.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

namespace orlemis::search {

namespace {

// The answers of one pattern for the records [first, last).
void markRange(const LikeScanner& scanner, const Catalogue& catalogue, std::size_t first, std::size_t last,
               std::uint8_t* hits)
{
    std::fill(hits + first, hits + last, std::uint8_t(0));
    // One byte search over the records' contents back to back (each ends in a NUL, which
    // the needle does not hold, so no match spans two records). After a hit the rest of
    // its record is skipped.
    const auto needle = scanner.needle();
    if (needle && !needle->bytes.empty() && needle->bytes.find('\0') == std::string_view::npos) {
        const std::string_view buffer = catalogue.contentBuffer();
        std::size_t r = first;
        while (r < last && !catalogue.content(r))
            ++r;
        if (r == last)
            return;
        std::size_t pos = catalogue.contentOffset(r);
        std::size_t end = pos;
        for (std::size_t k = last; k > r; --k) {
            if (const auto v = catalogue.content(k - 1)) {
                end = catalogue.contentOffset(k - 1) + v->size();
                break;
            }
        }
        while (pos < end) {
            const std::size_t f = findBytes(buffer.substr(pos, end - pos), needle->bytes, needle->foldAscii);
            if (f == std::string_view::npos)
                break;
            const std::size_t at = pos + f;
            Catalogue::Value v;
            while (r < last) {
                v = catalogue.content(r);
                if (v && catalogue.contentOffset(r) + v->size() > at)
                    break;
                ++r;
            }
            if (r == last)
                break;
            hits[r] = needle->decides || scanner.pattern().matches(*v);
            pos = catalogue.contentOffset(r) + v->size() + 1;
            ++r;
        }
        return;
    }
    for (std::size_t r = first; r < last; ++r) {
        const auto v = catalogue.content(r);
        hits[r] = v && scanner.matches(*v);
    }
}

// Every pattern over [first, last), a group of records at a time.
void markGroups(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                const Catalogue& catalogue, std::size_t first, std::size_t last)
{
    constexpr std::size_t GroupBytes = std::size_t(256) << 10;
    std::size_t r = first;
    while (r < last) {
        std::size_t end = r;
        std::size_t bytes = 0;
        while (end < last && (end == r || bytes < GroupBytes)) {
            if (const auto v = catalogue.content(end))
                bytes += v->size() + 1;
            ++end;
        }
        for (std::size_t i = 0; i < scanners.size(); ++i)
            markRange(*scanners[i], catalogue, r, end, hits[i]);
        r = end;
    }
}

}  // namespace

void markRecords(const LikeScanner& scanner, const Catalogue& catalogue, std::size_t first, std::size_t last,
                 std::uint8_t* hits, int threads)
{
    markRecordsTogether({&scanner}, {hits}, catalogue, first, last, threads);
}

void markRecordsTogether(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                         const Catalogue& catalogue, std::size_t first, std::size_t last, int threads)
{
    last = std::min(last, catalogue.size());
    if (first >= last || scanners.empty())
        return;
    // Parts of about equal content bytes, each at least a few megabytes.
    std::size_t total = 0;
    for (std::size_t r = first; r < last; ++r) {
        if (const auto v = catalogue.content(r))
            total += v->size() + 1;
    }
    constexpr std::size_t MinPart = std::size_t(4) << 20;
    const std::size_t parts = std::clamp<std::size_t>(total / MinPart, 1, std::size_t(std::max(1, threads)));
    std::vector<std::size_t> bounds{first};
    std::size_t sum = 0;
    for (std::size_t r = first; r < last && bounds.size() < parts; ++r) {
        if (const auto v = catalogue.content(r))
            sum += v->size() + 1;
        if (sum >= total * bounds.size() / parts)
            bounds.push_back(r + 1);
    }
    bounds.push_back(last);
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i + 1 < bounds.size(); ++i) {
        try {
            workers.emplace_back([&, i] { markGroups(scanners, hits, catalogue, bounds[i], bounds[i + 1]); });
        } catch (const std::system_error&) {
            markGroups(scanners, hits, catalogue, bounds[i], bounds[i + 1]);
        }
    }
    markGroups(scanners, hits, catalogue, bounds[0], bounds[1]);
    for (std::thread& t : workers)
        t.join();
}

}  // namespace orlemis::search
