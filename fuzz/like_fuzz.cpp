// The dialect's like (JetPattern::matches, and LikeScanner with its byte searches on one
// text and over a catalogue) against the reference matcher. Input: pattern, a 0xFF
// byte, text (both raw bytes, so invalid UTF-8 is exercised too); for the catalogue the
// text is cut into records at each 0xFE byte, and a pattern holding 0xFD bytes is also
// cut there into several patterns tested in one pass.
//
// Time bound: compiling counts at most a few steps a code point of the pattern, and on
// texts made long by repeating the input text (or the pattern's own characters) the
// matcher's work stays within a small multiple of the text's length times the pattern's
// length; a matcher that goes back over the text (quadratic in it) exceeds that bound,
// since the long texts are far longer than the pattern.
#include "reference.h"

#include "search/store/catalogue.h"
#include "search/engine/cataloguescan.h"
#include "search/query/likepattern.h"
#include "search/query/likescanner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = in.find('\xFF');
    const std::string_view pattern = in.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);

    std::size_t compileSteps = 0;
    const orlemis::search::JetPattern compiled(pattern, &compileSteps);
    if (compileSteps > 4 * (pattern.size() + 1)) {
        std::fprintf(stderr, "compiling took %zu steps for %zu bytes\n", compileSteps, pattern.size());
        std::abort();
    }
    orlemis::fuzz::ReferenceLike reference(pattern);
    const bool expected = reference.matches(text);
    const bool got = compiled.matches(text);
    const orlemis::search::LikeScanner scanner(pattern);
    const bool scannerSays = scanner.matches(text);
    if (got != expected || scannerSays != expected) {
        std::fprintf(stderr, "like mismatch: reference %d, matches %d, LikeScanner %d\n", expected, got, scannerSays);
        std::abort();
    }

    // Linear time, on the text repeated and on the pattern's characters repeated (the two
    // kinds of text that make a careless matcher go back over what it has seen).
    std::string literal;
    for (char c : pattern) {
        if (c != '%' && c != '_' && c != '[' && c != ']' && c != '!')
            literal.push_back(c);
    }
    for (const std::string_view unit : {text, std::string_view(literal)}) {
        if (unit.empty())
            continue;
        const std::size_t wanted = std::min<std::size_t>(64 * (pattern.size() + 1) + 4096, 1 << 20);
        std::string longText;
        while (longText.size() < wanted)
            longText += unit;
        std::size_t steps = 0;
        compiled.matches(longText, steps);
        scanner.matches(longText, steps);
        const std::size_t bound = 16 * (longText.size() + 1) * (pattern.size() + 2);
        if (steps > bound) {
            std::fprintf(stderr, "like took %zu steps on %zu bytes (bound %zu)\n", steps, longText.size(), bound);
            std::abort();
        }
    }

    // Over a catalogue: every record's answer as the reference gives it.
    orlemis::search::Catalogue catalogue;
    std::vector<std::string_view> records;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\xFE', from);
        records.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    for (std::size_t r = 0; r < records.size(); ++r)
        catalogue.append("s", "h", r % 3 == 2 ? orlemis::search::Catalogue::Value() : records[r], "d");
    std::vector<std::uint8_t> hits(records.size(), 7);
    orlemis::search::markRecords(scanner, catalogue, 0, records.size(), hits.data(), 1 + int(size % 2));
    for (std::size_t r = 0; r < records.size(); ++r) {
        const bool want = r % 3 != 2 && reference.matches(records[r]);
        if (hits[r] != (want ? 1 : 0)) {
            std::fprintf(stderr, "markRecords: record %zu gives %d, reference %d\n", r, hits[r], want);
            std::abort();
        }
    }

    // Several patterns in one pass (the pattern cut at each 0xFD byte): each one's answer,
    // and whether all or any of them match, as the reference gives them.
    if (pattern.find('\xFD') != std::string_view::npos) {
        std::vector<std::string_view> pieces;
        for (std::size_t from = 0;;) {
            const std::size_t end = pattern.find('\xFD', from);
            pieces.push_back(pattern.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
            if (end == std::string_view::npos)
                break;
            from = end + 1;
        }
        std::vector<std::unique_ptr<orlemis::search::LikeScanner>> scanners;
        std::vector<const orlemis::search::LikeScanner*> list;
        std::vector<std::vector<std::uint8_t>> each(pieces.size(), std::vector<std::uint8_t>(records.size(), 7));
        std::vector<std::uint8_t*> eachPtrs;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            scanners.push_back(std::make_unique<orlemis::search::LikeScanner>(pieces[i]));
            list.push_back(scanners.back().get());
            eachPtrs.push_back(each[i].data());
        }
        const int threads = 1 + int(size % 2);
        orlemis::search::markRecordsTogether(list, eachPtrs, catalogue, 0, records.size(), threads);
        std::vector<std::uint8_t> all(records.size(), 7), any(records.size(), 7);
        orlemis::search::markRecordsMatching(list, true, catalogue, 0, records.size(), all.data(), threads);
        orlemis::search::markRecordsMatching(list, false, catalogue, 0, records.size(), any.data(), threads);
        for (std::size_t r = 0; r < records.size(); ++r) {
            bool wantAll = r % 3 != 2, wantAny = false;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const bool want = r % 3 != 2 && orlemis::fuzz::ReferenceLike(pieces[i]).matches(records[r]);
                wantAll = wantAll && want;
                wantAny = wantAny || want;
                if (each[i][r] != (want ? 1 : 0)) {
                    std::fprintf(stderr, "markRecordsTogether: pattern %zu, record %zu gives %d\n", i, r, each[i][r]);
                    std::abort();
                }
            }
            if (all[r] != (wantAll ? 1 : 0) || any[r] != (wantAny ? 1 : 0)) {
                std::fprintf(stderr, "markRecordsMatching: record %zu gives all %d any %d\n", r, all[r], any[r]);
                std::abort();
            }
        }
    }
    return 0;
}
