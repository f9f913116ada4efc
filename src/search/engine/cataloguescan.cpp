#include "search/engine/cataloguescan.h"

#include "search/base/bytesearch.h"
#include "search/base/workshare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orlemis::search {

namespace {

enum class Combine { Each, All, Any };

// The UTF-8 needle at p, its ASCII letters (given in lower case) matching either case
// when fold is set.
bool needleAt(const char* p, const NeedleBytes& n)
{
    if (!n.foldAscii)
        return std::memcmp(p, n.data, n.size) == 0;
    for (std::size_t i = 0; i < n.size; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(n.data[i]);
        if (b >= 'a' && b <= 'z' ? (a | 0x20) != b : a != b)
            return false;
    }
    return true;
}

// Many needles of at least three bytes, found by their first three: every position of
// the text is looked up, first in a bit array (a hash of the three bytes), then in an
// open-addressed table of the three bytes themselves, which gives the needles that start
// with them. Folded letters among the first three bytes are entered in every case.
struct NeedleTable {
    static constexpr unsigned FilterBits = 18;
    std::vector<std::uint64_t> filter = std::vector<std::uint64_t>((std::size_t(1) << FilterBits) / 64, 0);
    struct Slot {
        std::uint32_t key = 0;  // 0: empty (needles hold no NUL)
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> ids;  // needle numbers, grouped by slot

    static std::uint32_t keyAt(const char* p)
    {
        return std::uint32_t(static_cast<unsigned char>(p[0])) | std::uint32_t(static_cast<unsigned char>(p[1])) << 8
               | std::uint32_t(static_cast<unsigned char>(p[2])) << 16;
    }
    static std::uint32_t hash(std::uint32_t key) { return key * 0x9E3779B1u; }
    bool mayStart(std::uint32_t key) const
    {
        const std::uint32_t h = hash(key) >> (32 - FilterBits);
        return filter[h / 64] & (std::uint64_t(1) << (h % 64));
    }
    const Slot* find(std::uint32_t key) const
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots[i].key == key)
                return &slots[i];
            if (slots[i].key == 0)
                return nullptr;
        }
    }

    void build(const std::vector<NeedleBytes>& needles)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed;  // (key, needle)
        for (std::size_t i = 0; i < needles.size(); ++i) {
            const NeedleBytes& n = needles[i];
            std::vector<std::string> heads{std::string(n.data, 3)};
            for (std::size_t b = 0; b < 3 && n.foldAscii; ++b) {
                const char c = n.data[b];
                if (c < 'a' || c > 'z')
                    continue;
                const std::size_t had = heads.size();
                for (std::size_t h = 0; h < had; ++h) {
                    std::string upper = heads[h];
                    upper[b] = char(c - 32);
                    heads.push_back(std::move(upper));
                }
            }
            for (const std::string& head : heads)
                keyed.emplace_back(keyAt(head.data()), std::uint32_t(i));
        }
        std::sort(keyed.begin(), keyed.end());
        std::size_t capacity = 16;
        while (capacity < keyed.size() * 2)
            capacity *= 2;
        slots.assign(capacity, Slot());
        for (std::size_t i = 0; i < keyed.size();) {
            const std::uint32_t key = keyed[i].first;
            Slot slot{key, std::uint32_t(ids.size()), 0};
            for (; i < keyed.size() && keyed[i].first == key; ++i)
                ids.push_back(keyed[i].second);
            slot.end = std::uint32_t(ids.size());
            std::size_t at = hash(key) & (capacity - 1);
            while (slots[at].key != 0)
                at = (at + 1) & (capacity - 1);
            slots[at] = slot;
            const std::uint32_t h = hash(key) >> (32 - FilterBits);
            filter[h / 64] |= std::uint64_t(1) << (h % 64);
        }
    }
};

// The patterns of one pass, their needles in sets for findAnyBytes, or, when there are
// many, those of three bytes or more in a table.
struct PassPlan {
    struct Set {
        std::vector<NeedleBytes> needles;
        std::vector<std::size_t> scannerOf;  // for needles[i]: its pattern (index into scanners)
        std::vector<bool> decides;           // for needles[i]: finding it is the answer
        std::vector<std::size_t> scanners;   // the patterns of the set
        std::vector<std::uint32_t> maskOf;   // for scanners[k]: the bits of its needles
    };
    std::vector<Set> sets;
    Set many;  // the needles of the table (maskOf unused)
    NeedleTable table;
    std::vector<std::size_t> general;  // patterns without needles

    // More needles than this, and those of three bytes or more go to the table.
    static constexpr std::size_t TableFrom = 4 * MaxNeedles;

    explicit PassPlan(const std::vector<const LikeScanner*>& scanners)
    {
        std::vector<std::vector<LikeScanner::Needle>> all;
        std::size_t count = 0;
        for (const LikeScanner* scanner : scanners) {
            all.push_back(scanner->needles());
            count += all.back().size();
        }
        for (std::size_t i = 0; i < scanners.size(); ++i) {
            const std::vector<LikeScanner::Needle>& needles = all[i];
            // A needle with a NUL could span two records (each ends in one): those
            // patterns, and empty needles, are matched record by record.
            const bool usable = !needles.empty() && needles.size() <= MaxNeedles
                                && std::all_of(needles.begin(), needles.end(), [](const LikeScanner::Needle& n) {
                                       return !n.bytes.empty() && n.bytes.find('\0') == std::string_view::npos;
                                   });
            if (!usable) {
                general.push_back(i);
                continue;
            }
            const bool tabled = count > TableFrom && std::all_of(needles.begin(), needles.end(), [](const auto& n) {
                                    return n.bytes.size() >= 3;
                                });
            if (!tabled && (sets.empty() || sets.back().needles.size() + needles.size() > MaxNeedles))
                sets.emplace_back();
            Set& set = tabled ? many : sets.back();
            std::uint32_t mask = 0;
            for (const LikeScanner::Needle& n : needles) {
                if (!tabled)
                    mask |= std::uint32_t(1) << set.needles.size();
                set.needles.push_back(NeedleBytes{n.bytes.data(), n.bytes.size(), n.foldAscii});
                set.scannerOf.push_back(set.scanners.size());
                set.decides.push_back(n.decides);
            }
            set.scanners.push_back(i);
            set.maskOf.push_back(mask);
        }
        if (!many.needles.empty())
            table.build(many.needles);
    }
};

// One part of the records, [first, last), answered by one thread.
class PartScan {
public:
    PartScan(const PassPlan& plan, const std::vector<const LikeScanner*>& scanners, const Catalogue& catalogue,
             Combine combine, const std::vector<std::uint8_t*>& outputs)
        : m_plan(plan), m_scanners(scanners), m_catalogue(catalogue), m_combine(combine), m_outputs(outputs)
    {
    }

    void run(std::size_t first, std::size_t last)
    {
        for (std::uint8_t* out : m_outputs)
            std::fill(out + first, out + last, std::uint8_t(0));
        if (m_combine == Combine::All) {
            for (std::size_t r = first; r < last; ++r)
                m_outputs[0][r] = m_catalogue.content(r).has_value();
        }
        constexpr std::size_t GroupBytes = std::size_t(256) << 10;
        std::size_t r = first;
        while (r < last) {
            std::size_t end = r;
            std::size_t bytes = 0;
            while (end < last && (end == r || bytes < GroupBytes)) {
                if (const auto v = m_catalogue.content(end))
                    bytes += v->size() + 1;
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
    // Whether record r's answer is still open (Each: always, until all are settled).
    bool open(std::size_t r) const
    {
        switch (m_combine) {
        case Combine::All:
            return m_outputs[0][r] != 0;
        case Combine::Any:
            return m_outputs[0][r] == 0 && m_catalogue.content(r).has_value();
        case Combine::Each:
            break;
        }
        return m_catalogue.content(r).has_value();
    }

    void matchEach(std::size_t scanner, std::size_t first, std::size_t last)
    {
        for (std::size_t r = first; r < last; ++r) {
            if (!open(r))
                continue;
            const bool m = m_scanners[scanner]->matches(*m_catalogue.content(r));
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

    std::size_t contentEnd(std::size_t r) const
    {
        return std::size_t(m_catalogue.contentOffset(r)) + m_catalogue.content(r)->size();
    }

    // Records [first, last), all with content and open: the needles are searched across
    // them while no pattern is settled in the record at hand, else within that record.
    void searchRun(const PassPlan::Set& set, std::size_t first, std::size_t last)
    {
        const std::string_view buffer = m_catalogue.contentBuffer();
        const std::uint32_t full = (std::uint32_t(1) << set.needles.size()) - 1;
        const std::size_t runEnd = contentEnd(last - 1);
        std::size_t r = first;
        std::size_t pos = std::size_t(m_catalogue.contentOffset(r));
        std::size_t recordEnd = contentEnd(r);
        std::uint32_t active = full;
        std::size_t trueCount = 0;  // All: patterns of the set settled true in record r
        auto finish = [&](std::size_t record) {
            // All: a pattern of the set not settled true fails the record.
            if (m_combine == Combine::All && trueCount < set.scanners.size())
                m_outputs[0][record] = 0;
        };
        auto nextRecord = [&] {
            finish(r);
            ++r;
            active = full;
            trueCount = 0;
            if (r < last) {
                pos = std::size_t(m_catalogue.contentOffset(r));
                recordEnd = contentEnd(r);
            }
        };
        while (r < last) {
            const std::size_t to = active == full ? runEnd : recordEnd;
            std::uint32_t which = 0;
            const std::size_t f =
                pos < to ? findAnyBytes(buffer.substr(pos, to - pos), set.needles.data(), set.needles.size(), active,
                                        which)
                         : std::string_view::npos;
            if (f == std::string_view::npos) {
                if (active == full) {
                    // No needle in the rest of the run: every record left has none.
                    while (r < last)
                        nextRecord();
                    return;
                }
                nextRecord();
                continue;
            }
            const std::size_t at = pos + f;
            while (recordEnd <= at)  // on to the record holding `at`
                nextRecord();
            const std::string_view text(buffer.data() + m_catalogue.contentOffset(r), recordEnd - m_catalogue.contentOffset(r));
            bool leave = false;
            for (std::uint32_t w = which & active; w && !leave; w &= w - 1) {
                const unsigned n = unsigned(__builtin_ctz(w));
                const std::size_t k = set.scannerOf[n];
                if (!(active & (std::uint32_t(1) << n)))
                    continue;  // its pattern was settled by an earlier needle here
                active &= ~set.maskOf[k];
                const std::size_t scanner = set.scanners[k];
                const bool m = set.decides[n] || m_scanners[scanner]->pattern().matches(text);
                switch (m_combine) {
                case Combine::Each:
                    m_outputs[scanner][r] = m;
                    break;
                case Combine::All:
                    if (!m) {
                        m_outputs[0][r] = 0;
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
                nextRecord();
                continue;
            }
            pos = at + 1;
        }
    }

    // The table's needles over records [first, last), all with content and open: every
    // position is looked up, and a record is left once its answer is known.
    void searchTable(std::size_t first, std::size_t last)
    {
        const PassPlan::Set& set = m_plan.many;
        const NeedleTable& table = m_plan.table;
        if (m_settled.size() < set.scanners.size())
            m_settled.assign(set.scanners.size(), 0);
        const char* const b = m_catalogue.contentBuffer().data();
        for (std::size_t r = first; r < last; ++r) {
            // Stamps of this record: a pattern settled here holds r + 1.
            const auto stamp = std::uint32_t(r + 1);
            const std::string_view text = *m_catalogue.content(r);
            const char* const begin = b + m_catalogue.contentOffset(r);
            const std::size_t size = text.size();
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
                    const bool m = set.decides[n] || m_scanners[scanner]->pattern().matches(text);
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
    const Catalogue& m_catalogue;
    Combine m_combine;
    const std::vector<std::uint8_t*>& m_outputs;
    std::vector<std::uint32_t> m_settled;  // for the table's patterns: the record they were settled in, + 1
};

void markParts(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& outputs,
               Combine combine, const Catalogue& catalogue, std::size_t first, std::size_t last, int threads)
{
    last = std::min(last, catalogue.size());
    if (first >= last || scanners.empty())
        return;
    const PassPlan plan(scanners);
    auto work = [&](std::size_t from, std::size_t to) {
        PartScan(plan, scanners, catalogue, combine, outputs).run(from, to);
    };
    // Parts of about equal content bytes, each at least a few megabytes.
    const auto bytes = [&](std::size_t i) {
        const Catalogue::Value v = catalogue.content(first + i);
        return v ? v->size() + 1 : 0;
    };
    constexpr std::uint64_t MinPart = std::uint64_t(4) << 20;
    runParts(splitByBytes(last - first, threads, bytes, MinPart),
             [&](std::size_t from, std::size_t to) { work(first + from, first + to); });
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
