// In-process replay for the benchmarks: the scripted session they all replay. The recording
// console (each write kept as one piece, each pause noting how far output had got) is the
// tests' own, support/memory_console.hpp.
#pragma once

#include <string_view>

#include "support/memory_console.hpp"

namespace bench {

// The complete scripted session every figure replays: the menu; a full self-diagnosis
// (answers 2, 1, 1, 1, 1, 1, 1 with a Return before each after the first, so search number
// 8, which has a preliminary message and its second Return; age group 1; "w" back); each
// reference page and back with "m"; the closing page, left with "m".
inline constexpr std::string_view full_session_keys =
    "a2\r1\r1\r1\r1\r1\r1"
    "\r\r1w"
    "bm"
    "cm"
    "dm"
    "zm";

}  // namespace bench
