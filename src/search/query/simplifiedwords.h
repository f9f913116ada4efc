#pragma once
// Simplified words read as words: a keyword as OpenCC's simplified-to-traditional phrase
// dictionary writes it, for 「異體通檢」 to look for beside the keyword itself.
//
// One character at a time, 干 cannot be folded with 乾 (dry), 幹 (trunk) or 干 (shield),
// nor 后 with 後: the character table keeps them apart. A phrase settles it: 干姜 is 乾薑,
// 后世 is 後世, 口干 is 口乾. The keyword is cut into phrases the way OpenCC cuts a text:
// from the left, the longest phrase of the dictionary that starts there, else one
// character. Each phrase is written in its traditional form; a character outside every
// phrase stays as typed, since whether it folds is the character table's business (and
// its other readings are offered, not searched: 余 stays 余, where OpenCC would write 餘).
//
//   convertPhrases("干姜")     -> {"乾薑", settled 1 1}
//   convertPhrases("后世医家") -> {"後世医家", settled 1 1 0 0}   (医 folds with 醫 by the
//                                                           character table)
//   convertPhrases("面色")     -> {"面色", settled 1 1}   (a phrase of its own: 面 is the face)
//   convertPhrases("余")       -> {"余", settled 0}
//   convertPhrases("干姜%半夏") -> {"乾薑%半夏", ...}     (%, _ and [...] end a run of
//                                                       characters; they stay as they are)
//
// Only the dictionary's default conversion of a phrase is taken (its first value).

#include <QString>

#include <vector>

namespace orlemis::search {

struct PhraseConversion {
    QString converted;          // the keyword with every phrase in its traditional form
    std::vector<bool> settled;  // for each code point of the keyword: inside a phrase
};

PhraseConversion convertPhrases(const QString& keyword);

// The words a keyword also stands for: its phrase conversion when that differs from the
// keyword, else none.
//   simplifiedWordForms("干姜") -> ["乾薑"]      simplifiedWordForms("乾薑") -> []
QStringList simplifiedWordForms(const QString& keyword);

}  // namespace orlemis::search
