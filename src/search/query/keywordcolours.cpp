/*
 * Maps a keyword's index to a colour name: zero or below is red, and higher indexes cycle through
 * seven fixed hex colours.
 */
#include "search/query/keywordcolours.h"

namespace orlemis::search {

QString keywordColour(int index)
{
    static const char* const Others[] = {"#0033cc", "#008000", "#b000b0", "#b35900", "#008080", "#6633cc", "#806000"};
    constexpr int OtherCount = int(sizeof Others / sizeof Others[0]);
    if (index <= 0)
        return QStringLiteral("red");
    // Index 8 gives (8 - 1) % 7 = 0, so the first colour comes again.
    return QString::fromLatin1(Others[(index - 1) % OtherCount]);
}

QString keywordColour(int index, KeywordColours colours)
{
    return keywordColour(colours == KeywordColours::EachOwn ? index : 0);
}

}  // namespace orlemis::search
