#pragma once
// Variant characters: the table the search folds characters by when 「異體通檢」 is on.
//
// Each character has the set of its direct mates: traditional, simplified and variant
// forms that stand for it in every sense (one step, never a chain; the generator removes
// the blocked merges, and a character of two readings, such as 余 for itself and for 餘,
// keeps to its own: tools/variantgen tells the rules). The Jet form of a keyword puts every character that has mates in a class:
//
//   expandVariants("人參")       -> "人[參参叅蔘薓]"
//   expandVariants("[參芪]湯")   -> "[參参叅蔘薓芪][湯汤]"  (a class gains the mates of its
//                                                          characters, each after its own)
//   expandVariants("[!參]")      -> "[!參参叅蔘薓]"     (negated the same way)
//   expandVariants("a_%[a-c]")   -> "a_%[a-c]"         (%, _ and ranges are left alone)
//   expandVariants("[參")        -> "[[][參参叅蔘薓]"    (a lone [ stays an ordinary character)
//   expandVariants("後")         -> "後"                (後/后 is a blocked merge)

#include "search/query/liketokens.h"

#include <QString>

#include <span>

namespace orlemis::search {

// The mates of `c` in ascending order, without `c` itself; empty for most characters.
std::span<const char32_t> variantMates(char32_t c);

// The other readings of a character of two readings, which the search does not fold but
// offers: the characters it is also the simplified form of, or that are the simplified
// form it shares with another word, in ascending order; empty for most characters.
//   otherReadings(U'余') -> {U'餘'}      otherReadings(U'餘') -> {U'余'}
std::span<const char32_t> otherReadings(char32_t c);

// Gives a token the mates of its characters: a character that has mates becomes a class
// of it and them, and a class gains the mates of each of its single members, right after
// it, leaving out those already in the class. %, _ and ranges are left alone. Returns
// whether a mate was added.
//   Char 參 -> Class {參 参 叅 蔘 薓}      Class !{參 a-c} -> Class !{參 参 叅 蔘 薓 a-c}
bool addVariantMates(LikeToken& token);

// The keyword in the Jet form that matches every variant of it (see above): its tokens
// with their mates added, written back; the keyword as typed when no character has
// mates. Works on the keyword as it stands in the statement, apostrophe escapes included.
QString expandVariants(const QString& keyword);

}  // namespace orlemis::search
