#include "search/engine/cataloguescan.h"

#include "search/base/bytesearch.h"
#include "search/base/workshare.h"
#include "search/engine/passplan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orlemis::search {

namespace {

enum class Combine { Each, All, Any };

// One part of the records, [first, last), answered by one thread.
class PartScan {
public:
    PartScan(const PassPlan& plan, const std::vector<const LikeScanner*>& scanners, const Catalogue& catalogue,
             Combine combine, const std::vector<std::uint8_t*>& outputs)
        : m_plan(plan),
          m_scanners(scanners),
          m_records(catalogue.recordData()),
          m_buffer(catalogue.contentBuffer().data()),
          m_combine(combine),
          m_outputs(outputs)
    {
    }

    void run(std::size_t first, std::size_t last)
    {
        for (std::uint8_t* out : m_outputs)
            std::fill(out + first, out + last, std::uint8_t(0));
        // With All a record is open from the start if it has content; that is set while
        // its group is measured, so the record table is read once, group by group.
        const bool all = m_combine == Combine::All;
        constexpr std::size_t GroupBytes = std::size_t(256) << 10;
        std::size_t r = first;
        while (r < last) {
            std::size_t end = r;
            std::size_t bytes = 0;
            while (end < last && (end == r || bytes < GroupBytes)) {
                if (hasContent(end)) {
                    bytes += length(end) + 1;
                    if (all)
                        m_outputs[0][end] = 1;
                }
                ++end;
            }
            for (const PassPlan::Set& set : m_plan.sets)
                searchSet(set, r, end);
            if (!m_plan.many.needles.empty())
                searchSet(m_plan.many, r, end);
            for (std::size_t g : m_plan.general)
                matchEach(g, r, end);
            r = end;
        }
    }

private:
    // The record table read straight, not through Catalogue::content: on a store of many
    // short records these lookups, a few for every record, cost as much as the search.
    std::uint32_t length(std::size_t r) const
    {
        return m_records[r].lengths[static_cast<int>(Catalogue::Column::Content)];
    }
    bool hasContent(std::size_t r) const { return length(r) != Catalogue::NullLength; }
    std::size_t contentStart(std::size_t r) const { return std::size_t(m_records[r].contentOffset); }
    std::size_t contentEnd(std::size_t r) const { return contentStart(r) + length(r); }
    std::string_view text(std::size_t r) const { return std::string_view(m_buffer + contentStart(r), length(r)); }

    // Whether record r's answer is still open (Each: always, until all are settled).
    bool open(std::size_t r) const
    {
        switch (m_combine) {
        case Combine::All:
            return m_outputs[0][r] != 0;
        case Combine::Any:
            return m_outputs[0][r] == 0 && hasContent(r);
        case Combine::Each:
            break;
        }
        return hasContent(r);
    }

    void matchEach(std::size_t scanner, std::size_t first, std::size_t last)
    {
        for (std::size_t r = first; r < last; ++r) {
            if (!open(r))
                continue;
            const bool m = m_scanners[scanner]->matches(text(r));
            switch (m_combine) {
            case Combine::Each:
                m_outputs[scanner][r] = m;
                break;
            case Combine::All:
            case Combine::Any:
                m_outputs[0][r] = m;
                break;
            }
        }
    }

    // One set's needles over the open records of [first, last), a run of neighbouring
    // open records at a time.
    void searchSet(const PassPlan::Set& set, std::size_t first, std::size_t last)
    {
        std::size_t r = first;
        while (r < last) {
            while (r < last && !open(r))
                ++r;
            std::size_t end = r;
            while (end < last && open(end))
                ++end;
            if (r < end && &set == &m_plan.many)
                searchTable(r, end);
            else if (r < end)
                searchRun(set, r, end);
            r = end;
        }
    }

    // Records [first, last), all with content and open: the needles are searched across
    // them while no pattern is settled in the record at hand, else within that record.
    // Records a search passes over hold none of the needles, and are settled in bulk.
    void searchRun(const PassPlan::Set& set, std::size_t first, std::size_t last)
    {
        const std::uint32_t full = (std::uint32_t(1) << set.needles.size()) - 1;
        const std::size_t runEnd = contentEnd(last - 1);
        std::size_t r = first;
        std::size_t pos = contentStart(r);
        std::size_t recordEnd = contentEnd(r);
        std::uint32_t active = full;
        std::size_t trueCount = 0;  // All: patterns of the set settled true in record r
        // Leaves record r for record `next`: with All, r fails unless every pattern of the
        // set held there, and so does every record between, which holds no needle.
        auto moveTo = [&](std::size_t next) {
            if (m_combine == Combine::All) {
                const std::size_t from = trueCount < set.scanners.size() ? r : r + 1;
                if (from < next)
                    std::memset(m_outputs[0] + from, 0, next - from);
            }
            r = next;
            active = full;
            trueCount = 0;
            if (r < last) {
                pos = contentStart(r);
                recordEnd = contentEnd(r);
            }
        };
        while (r < last) {
            const std::size_t to = active == full ? runEnd : recordEnd;
            std::uint32_t which = 0;
            const std::string_view rest(m_buffer + pos, pos < to ? to - pos : 0);
            const std::size_t f = pos < to ? findAnyBytes(rest, set.needles.data(), set.needles.size(), active, which)
                                           : std::string_view::npos;
            if (f == std::string_view::npos) {
                // None in the rest of the run (every record left has none), or none more
                // in this record.
                moveTo(active == full ? last : r + 1);
                continue;
            }
            const std::size_t at = pos + f;
            if (recordEnd <= at)  // on to the record holding `at`: the first that ends after it
                moveTo(recordHolding(r + 1, last, at));
            const std::string_view record = text(r);
            bool leave = false;
            for (std::uint32_t w = which & active; w && !leave; w &= w - 1) {
                const unsigned n = unsigned(__builtin_ctz(w));
                const std::size_t k = set.scannerOf[n];
                if (!(active & (std::uint32_t(1) << n)))
                    continue;  // its pattern was settled by an earlier needle here
                active &= ~set.maskOf[k];
                const std::size_t scanner = set.scanners[k];
                const bool m = set.decides[n] || m_scanners[scanner]->pattern().matches(record);
                switch (m_combine) {
                case Combine::Each:
                    m_outputs[scanner][r] = m;
                    break;
                case Combine::All:
                    if (!m) {
                        trueCount = 0;
                        leave = true;
                    } else {
                        ++trueCount;
                    }
                    break;
                case Combine::Any:
                    if (m) {
                        m_outputs[0][r] = 1;
                        leave = true;
                    }
                    break;
                }
            }
            if (leave || active == 0) {
                moveTo(r + 1);
                continue;
            }
            pos = at + 1;
        }
    }

    // The first record of [from, last) (records with content, in buffer order) whose
    // content ends after `at`: a few steps, then a binary search when the hit is far.
    std::size_t recordHolding(std::size_t from, std::size_t last, std::size_t at) const
    {
        for (int step = 0; step < 8 && from < last; ++step, ++from) {
            if (contentEnd(from) > at)
                return from;
        }
        std::size_t lo = from, hi = last;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (contentEnd(mid) > at)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // The table's needles over records [first, last), all with content and open: every
    // position is looked up, and a record is left once its answer is known.
    void searchTable(std::size_t first, std::size_t last)
    {
        const PassPlan::Set& set = m_plan.many;
        const NeedleTable& table = m_plan.table;
        if (m_settled.size() < set.scanners.size())
            m_settled.assign(set.scanners.size(), 0);
        for (std::size_t r = first; r < last; ++r) {
            // Stamps of this record: a pattern settled here holds r + 1.
            const auto stamp = std::uint32_t(r + 1);
            const std::string_view record = text(r);
            const char* const begin = record.data();
            const std::size_t size = record.size();
            std::size_t settled = 0, held = 0;
            bool leave = false;
            for (std::size_t p = 0; p + 3 <= size && !leave; ++p) {
                const std::uint32_t key = NeedleTable::keyAt(begin + p);
                if (!table.mayStart(key))
                    continue;
                const NeedleTable::Slot* slot = table.find(key);
                if (!slot)
                    continue;
                for (std::uint32_t i = slot->begin; i < slot->end && !leave; ++i) {
                    const std::uint32_t n = table.ids[i];
                    const std::size_t k = set.scannerOf[n];
                    if (m_settled[k] == stamp || p + set.needles[n].size > size || !needleAt(begin + p, set.needles[n]))
                        continue;
                    m_settled[k] = stamp;
                    ++settled;
                    const std::size_t scanner = set.scanners[k];
                    const bool m = set.decides[n] || m_scanners[scanner]->pattern().matches(record);
                    held += m;
                    switch (m_combine) {
                    case Combine::Each:
                        m_outputs[scanner][r] = m;
                        break;
                    case Combine::All:
                        leave = !m;
                        break;
                    case Combine::Any:
                        leave = m;
                        break;
                    }
                }
                leave = leave || settled == set.scanners.size();
            }
            if (m_combine == Combine::All && held < set.scanners.size())
                m_outputs[0][r] = 0;
            if (m_combine == Combine::Any && held > 0)
                m_outputs[0][r] = 1;
        }
    }

    const PassPlan& m_plan;
    const std::vector<const LikeScanner*>& m_scanners;
    const Catalogue::Record* m_records;
    const char* m_buffer;
    Combine m_combine;
    const std::vector<std::uint8_t*>& m_outputs;
    std::vector<std::uint32_t> m_settled;  // for the table's patterns: the record they were settled in, + 1
};

// The bounds of at most `threads` parts of records [first, last), first and last
// included, with about equal content bytes and none under minPart (as far as records
// allow). The contents lie one after another in record order (a NULL one takes no
// bytes), so each bound is found by a binary search over the records' offsets instead of
// adding up every record's length: on a store of many short records that sum alone is a
// pass over a table a tenth the size of the text.
std::vector<std::size_t> partsOfContent(const Catalogue& catalogue, std::size_t first, std::size_t last, int threads,
                                        std::uint64_t minPart)
{
    const Catalogue::Record* const records = catalogue.recordData();
    const auto null = [&](std::size_t r) {
        return records[r].lengths[static_cast<int>(Catalogue::Column::Content)] == Catalogue::NullLength;
    };
    std::vector<std::size_t> bounds{first};
    std::size_t a = first, z = last;  // the first and past the last record with content
    while (a < z && null(a))
        ++a;
    while (z > a && null(z - 1))
        --z;
    if (a < z) {
        const std::uint64_t begin = records[a].contentOffset;
        const std::uint64_t total =
            records[z - 1].contentOffset + records[z - 1].lengths[static_cast<int>(Catalogue::Column::Content)] + 1
            - begin;
        const std::uint64_t parts = std::clamp<std::uint64_t>(total / std::max<std::uint64_t>(minPart, 1), 1,
                                                              std::uint64_t(std::max(threads, 1)));
        // Where the contents of records r.. start: at the first of them with content.
        const auto startFrom = [&](std::size_t r) {
            while (null(r))
                ++r;  // stops before z: record z - 1 has content
            return records[r].contentOffset;
        };
        for (std::uint64_t k = 1; k < parts; ++k) {
            const std::uint64_t target = begin + total * k / parts;
            std::size_t lo = bounds.back() + 1, hi = z;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (startFrom(mid) >= target)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            if (lo >= z)
                break;
            bounds.push_back(lo);
        }
    }
    bounds.push_back(last);
    return bounds;
}

void markParts(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& outputs,
               Combine combine, const Catalogue& catalogue, std::size_t first, std::size_t last, int threads)
{
    last = std::min(last, catalogue.size());
    if (first >= last || scanners.empty())
        return;
    const PassPlan plan(scanners);
    // Parts of about equal content bytes, each at least a few megabytes.
    constexpr std::uint64_t MinPart = std::uint64_t(4) << 20;
    runParts(partsOfContent(catalogue, first, last, threads, MinPart), [&](std::size_t from, std::size_t to) {
        PartScan(plan, scanners, catalogue, combine, outputs).run(from, to);
    });
}

}  // namespace

void markRecords(const LikeScanner& scanner, const Catalogue& catalogue, std::size_t first, std::size_t last,
                 std::uint8_t* hits, int threads)
{
    markParts({&scanner}, {hits}, Combine::Each, catalogue, first, last, threads);
}

void markRecordsTogether(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                         const Catalogue& catalogue, std::size_t first, std::size_t last, int threads)
{
    markParts(scanners, hits, Combine::Each, catalogue, first, last, threads);
}

void markRecordsMatching(const std::vector<const LikeScanner*>& scanners, bool all, const Catalogue& catalogue,
                         std::size_t first, std::size_t last, std::uint8_t* found, int threads)
{
    if (scanners.empty()) {
        // All of no patterns: every record with content; any of none: no record.
        for (std::size_t r = first; r < std::min(last, catalogue.size()); ++r)
            found[r] = all && catalogue.content(r).has_value();
        return;
    }
    markParts(scanners, {found}, all ? Combine::All : Combine::Any, catalogue, first, last, threads);
}

}  // namespace orlemis::search
