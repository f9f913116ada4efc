#pragma once
// A citation of a passage of a record: the book, the record's title, where in the record
// the passage stands, then the passage, as plain text to paste into a note.
//
//   cite("傷寒論 辨太陽病脈證并治上第五", "序\n太陽之為病，脈浮，頭項強痛而惡寒。\n太陽病，發熱", "脈浮")
//       -> "《傷寒論》〈辨太陽病脈證并治上第五〉第 2 段第 7–8 字：脈浮"
//   cite(..., "而惡寒。\n太陽病")   (the passage runs on into the next paragraph)
//       -> "《傷寒論》〈辨太陽病脈證并治上第五〉第 2 段第 14 字至第 3 段第 3 字：而惡寒。\n太陽病"
//   cite("傷寒論", "...", "脈浮")       -> "《傷寒論》第 2 段第 7–8 字：脈浮"   (a title that is the book alone)
//   cite(..., "not in the text")        -> "《傷寒論》〈…〉not in the text"      (no place found: none given)
//
// The book is the title's first word (bookLabel), the record's title the rest of it.
// Paragraphs are the record's lines that hold more than blanks, counted from 1; characters
// are counted from 1 within the paragraph, as code points. The passage is looked for as
// the reader selected it, each of its lines with blanks at either end left out, the first
// line anywhere in a paragraph and each further line at the start of the paragraphs that
// follow; its first occurrence gives the place.

#include <QString>

namespace orlemis::search {

QString cite(const QString& subject, const QString& content, const QString& selected);

}  // namespace orlemis::search
