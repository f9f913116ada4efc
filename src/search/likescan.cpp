#include "likescan.h"

#include <cstring>

namespace orlemis::search {

bool likeMatches(const JetPattern& pattern, std::string_view text)
{
    if (const auto& infix = pattern.plainInfix()) {
        if (infix->empty())
            return true;
        return memmem(text.data(), text.size(), infix->data(), infix->size()) != nullptr;
    }
    return pattern.matches(text);
}

}  // namespace orlemis::search
