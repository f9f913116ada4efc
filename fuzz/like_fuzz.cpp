// The dialect's like (JetPattern::matches and likeMatches with its byte search) against
// the reference matcher. Input: pattern, a 0xFF byte, text (both raw bytes, so invalid
// UTF-8 is exercised too).
#include "reference.h"

#include <search/jetlike.h>
#include <search/likescan.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = in.find('\xFF');
    const std::string_view pattern = in.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);

    const orlemis::search::JetPattern compiled(pattern);
    orlemis::fuzz::ReferenceLike reference(pattern);
    const bool expected = reference.matches(text);
    const bool got = compiled.matches(text);
    const bool scanned = orlemis::search::likeMatches(compiled, text);
    if (got != expected || scanned != expected) {
        std::fprintf(stderr, "like mismatch: reference %d, matches %d, likeMatches %d\n", expected, got, scanned);
        std::abort();
    }
    return 0;
}
