/*
 * Looks up a character's mates or its other readings in sorted generated tables, and writes mates
 * into LIKE tokens so that a keyword also matches its variant forms. expandVariants parses the
 * keyword into tokens, runs addVariantMates over each one and writes the tokens back only when one
 * of them changed.
 */
#include "search/query/variants.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace orlemis::search {

namespace variantdata {
extern const std::size_t keyCount;
extern const std::uint32_t keys[];
extern const std::uint32_t starts[];
extern const std::uint32_t mates[];
extern const std::size_t readingKeyCount;
extern const std::uint32_t readingKeys[];
extern const std::uint32_t readingStarts[];
extern const std::uint32_t readings[];
}  // namespace variantdata

namespace {

// A binary search over keys, which must be ascending. starts holds one more offset than there are
// keys, so the values of key i run from starts[i] up to starts[i+1]. A character that is not a key
// gets an empty span.
std::span<const char32_t> valuesOf(char32_t c, const std::uint32_t* keys, std::size_t count,
                                   const std::uint32_t* starts, const std::uint32_t* values)
{
    static_assert(sizeof(char32_t) == sizeof(std::uint32_t));
    const std::uint32_t* end = keys + count;
    const std::uint32_t* at = std::lower_bound(keys, end, std::uint32_t(c));
    if (at == end || *at != c)
        return {};
    const std::size_t i = std::size_t(at - keys);
    return {reinterpret_cast<const char32_t*>(values + starts[i]), std::size_t(starts[i + 1] - starts[i])};
}

}  // namespace

std::span<const char32_t> variantMates(char32_t c)
{
    using namespace variantdata;
    return valuesOf(c, keys, keyCount, starts, mates);
}

std::span<const char32_t> otherReadings(char32_t c)
{
    using namespace variantdata;
    return valuesOf(c, readingKeys, readingKeyCount, readingStarts, readings);
}

namespace {

// Mates are CJK characters; anything that would change a class's reading is never added.
bool safeInClass(char32_t c)
{
    return c != ']' && c != '[' && c != '!' && c != '-' && c != '%' && c != '_' && c != '\'';
}

}  // namespace

bool addVariantMates(LikeToken& token)
{
    if (token.kind == LikeToken::Kind::Char) {
        // A character becomes a class as soon as it has mates; the typed character goes first,
        // then the mates that pass safeInClass, in ascending order.
        if (variantMates(token.typed).empty())
            return false;
        LikeToken cls(LikeToken::Kind::Class);
        cls.addMember(token.typed);
        for (char32_t m : variantMates(token.typed)) {
            if (safeInClass(m))
                cls.addMember(m);
        }
        token = std::move(cls);
        return true;
    }
    if (token.kind != LikeToken::Kind::Class)
        return false;
    // The class's characters as typed: a mate already among them is not added again.
    std::u32string seen;
    // Both ends of a range count as seen, but a range gains no mates.
    for (const LikeToken::Member& m : token.members) {
        seen.push_back(m.first);
        if (m.range)
            seen.push_back(m.last);
    }
    // The members are moved out and the token is rebuilt, keeping only its negation, so that every
    // single member is followed directly by its new mates.
    const std::vector<LikeToken::Member> typed = std::move(token.members);
    const bool negated = token.negated;
    token = LikeToken(LikeToken::Kind::Class);
    token.negated = negated;
    bool added = false;
    for (const LikeToken::Member& member : typed) {
        if (member.range) {
            token.addRange(member.first, member.last);
            continue;
        }
        token.addMember(member.first);
        for (char32_t m : variantMates(member.first)) {
            if (safeInClass(m) && seen.find(m) == std::u32string::npos) {
                // A mate is marked seen at once, so a mate shared by two members is added only
                // after the first of them.
                seen.push_back(m);
                token.addMember(m);
                added = true;
            }
        }
    }
    return added;
}

QString expandVariants(const QString& keyword)
{
    std::vector<LikeToken> tokens = parseLikePattern(keyword.toStdU32String());
    bool expanded = false;
    for (LikeToken& t : tokens)
        expanded = addVariantMates(t) || expanded;
    // A keyword without variants stays exactly as typed.
    return expanded ? QString::fromStdU32String(writeLikePattern(tokens)) : keyword;
}

}  // namespace orlemis::search
