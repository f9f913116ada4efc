#pragma once
// What the store holds of a keyword's variant forms, for a search that ran without
// variants: each form made by putting one mate in place of one character, with the
// number of records that hold it, so the reader sees what the folding would add.
//
//   variantForms("人參", 8)  -> ["人参", "人叅", "人蔘", "人薓"]
//   variantForms("甘草", 8)  -> []          (no character with mates)

#include "search/engine/connection.h"
#include "search/query/variants.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

namespace orlemis::search {

// At most `limit` forms, in the keyword's character order; a keyword with pattern
// characters (%, _, [) gives none. `replacements` gives what may stand in place of a
// character: its mates, or its other readings (variants.h).
//   variantForms("其余", 8, otherReadings) -> ["其餘"]
QStringList variantForms(const QString& keyword, int limit,
                         std::span<const char32_t> (*replacements)(char32_t) = variantMates);

struct VariantCount {
    QString form;
    std::size_t records = 0;
};

// The records holding the keyword and each of its forms, through the store's own
// statement (content like '%form%'); forms no record holds are left out, the keyword
// itself never. Empty when the keyword has no forms or the store cannot be read.
QList<VariantCount> countVariantForms(Connection& connection, const QString& keyword, int limit);

}  // namespace orlemis::search
