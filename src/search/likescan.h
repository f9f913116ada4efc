#pragma once
// Testing one text against a compiled pattern, with a plain byte search for the common
// %keyword% patterns.

#include "jetlike.h"

#include <string_view>

namespace orlemis::search {

bool likeMatches(const JetPattern& pattern, std::string_view text);

}  // namespace orlemis::search
