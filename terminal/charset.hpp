// The terminals the program shows its screens on: the character set they speak
// (vocabulary/charset.hpp), and how wide they show East Asian "ambiguous" characters such
// as the frame's corner.
#pragma once

#include <cstdint>

#include "vocabulary/charset.hpp"

enum class AmbiguousWidth : std::uint8_t {
    narrow,   // one column: the renderer pads them to two
    wide,     // two columns, as the console shows them
    unknown,  // not known: position around each one, right on both kinds
};
