#pragma once
// A selection and one of its parallel passages side by side: the alignment of the two as
// runs, for the view that colours what differs.
//
// The characters are compared as passagealign.h compares them (punctuation left out, folded,
// with `variants` a variant mate counts as the same), along an alignment of least edit
// distance; of several such alignments, the one that, read from the end, takes a pair of
// characters first, then a character of the selection alone, then one of the passage alone
// (so a gap stands as early as it can). The runs cover both texts in order, every character
// in exactly one run, so joining the runs' texts gives the two texts back:
//   Equal     the same characters on both sides
//   Variant   variant mates (人參 / 人蔘)
//   Changed   characters of the selection replaced by those of the passage
//   Deleted   characters of the selection the passage lacks
//   Inserted  characters of the passage the selection lacks
//   Skipped   punctuation, blanks and line breaks of either side, between the characters
//             around them (never compared)
//
//   ("桂枝湯主之", "桂枝湯主治")    -> =桂枝湯主 ~之/治
//   ("桂枝，芍藥", "桂枝芍藥")      -> =桂枝 ·，/ =芍藥
//   ("人參三兩", "人蔘二兩"), variants -> =人 ≈參/蔘 ~三/二 =兩
//   ("發熱惡寒", "發熱而惡寒")      -> =發熱 +/而 =惡寒
//   ("發熱汗出", "發汗出")          -> =發 -熱/ =汗出

#include <QString>

#include <vector>

namespace orlemis::search {

struct DiffRun {
    enum class Kind { Equal, Variant, Changed, Deleted, Inserted, Skipped };
    Kind kind = Kind::Equal;
    QString selection;  // the run's text in the selection (empty for Inserted)
    QString passage;    // the run's text in the passage (empty for Deleted)
    friend bool operator==(const DiffRun&, const DiffRun&) = default;
};

std::vector<DiffRun> diffPassages(const QString& selection, const QString& passage, bool variants);

}  // namespace orlemis::search
