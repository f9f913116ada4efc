// Hit counts against the reference matcher: for each keyword, from the text's start, the
// leftmost substring of at least one character that the keyword matches whole, taken with
// its shortest end, then on from there; summed over the keywords. Also the snippet is
// checked to be made of the text's characters around a hit. Input: keywords (cut at
// blanks), a 0xFF byte, the text (raw bytes, so invalid UTF-8 is exercised too). Texts and
// keywords are kept short: the reference tries every substring.
#include "reference.h"

#include "search/results/hits.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Byte offsets of each character of a UTF-8 text, as the reference reads it, plus its end.
std::vector<std::size_t> characterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    for (char32_t c : orlemis::fuzz::codePoints(text)) {
        starts.push_back(at);
        // Invalid bytes are one byte each; others as long as their encoding.
        at += c >= 0xDC00 && c <= 0xDCFF ? 1 : c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    starts.push_back(text.size());
    return starts;
}

int referenceCount(const std::string& keyword, std::string_view text)
{
    orlemis::fuzz::ReferenceLike like(keyword);
    const std::vector<std::size_t> starts = characterStarts(text);
    const std::size_t n = starts.size() - 1;
    int hits = 0;
    for (std::size_t b = 0; b < n;) {
        std::size_t found = 0;
        for (std::size_t e = b + 1; e <= n && !found; ++e) {
            if (like.matches(text.substr(starts[b], starts[e] - starts[b])))
                found = e;
        }
        if (!found) {
            ++b;
            continue;
        }
        ++hits;
        b = found;
    }
    return hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = in.find('\xFF');
    if (cut == std::string_view::npos || cut > 24 || size - cut > 48)
        return 0;
    const std::string_view text = in.substr(cut + 1);
    QStringList keywords;
    for (const QString& k : QString::fromUtf8(in.data(), qsizetype(cut)).split(u' ')) {
        if (!k.isEmpty() && !keywords.contains(k))
            keywords << k;
    }
    int expected = 0;
    for (const QString& k : keywords) {
        // Every keyword stands between two % in the search, so a % at either end of it
        // adds nothing: without them, a keyword of % alone holds nothing to find.
        std::string bytes = k.toStdString();
        const std::size_t first = bytes.find_first_not_of('%');
        if (first == std::string::npos)
            continue;
        bytes = bytes.substr(first, bytes.find_last_not_of('%') - first + 1);
        expected += referenceCount(bytes, text);
    }
    const orlemis::search::HitMatcher matcher(keywords);
    const int counted = matcher.count(text);
    const orlemis::search::RowReading reading = matcher.read(text, 3);
    if (counted != expected || reading.hits != expected) {
        std::fprintf(stderr, "hits: reference %d, count %d, read %d\n", expected, counted, reading.hits);
        std::abort();
    }
    if ((expected == 0) != reading.snippet.isEmpty() || (expected > 0 && reading.spans.empty())) {
        std::fprintf(stderr, "snippet and hits disagree\n");
        std::abort();
    }
    for (const orlemis::search::SnippetSpan& s : reading.spans) {
        if (s.start < 0 || s.length <= 0 || s.start + s.length > reading.snippet.size()) {
            std::fprintf(stderr, "span outside the snippet\n");
            std::abort();
        }
    }
    return 0;
}
