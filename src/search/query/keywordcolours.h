#pragma once
// The colours of the keyword marks, shared by the marking of the record view, the switches'
// marking and the result list.

#include <QString>

namespace orlemis::search {

// How the record view and the list colour the keywords. By default every keyword is red,
// as the record view has always marked them; the reader may choose a colour per keyword.
enum class KeywordColours { AllRed, EachOwn };

// The colour of keyword `index` when each keyword has its own: red for the first, then
// colours that stay apart from each other and legible on white, repeating after eight.
//   keywordColour(0) -> "red"   keywordColour(1) -> "#0033cc"   keywordColour(8) -> "#0033cc"
QString keywordColour(int index);
// The colour of keyword `index` under a choice: "red" for every keyword when AllRed.
QString keywordColour(int index, KeywordColours colours);

}  // namespace orlemis::search
