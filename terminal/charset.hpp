// The terminals the program shows its screens on: the character set they speak, and how
// wide they show East Asian "ambiguous" characters such as the frame's corner.
#pragma once

#include <cstdint>
#include <string_view>

enum class Charset : std::uint8_t { utf8, shift_jis, euc_jp };

enum class AmbiguousWidth : std::uint8_t {
    narrow,   // one column: the renderer pads them to two
    wide,     // two columns, as the console shows them
    unknown,  // not known: position around each one, right on both kinds
};

// Code page 932 codesets pass through, EUC-JP ones get EUC-JP; everything else, plain
// C/POSIX included, is taken as UTF-8, which today's terminals are.
Charset charset_for_codeset(std::string_view codeset);

// Whether a terminal in this codeset can show the screens at all: UTF-8, Shift-JIS and
// EUC-JP can; so can the plain C/POSIX locale (ASCII), whose terminals speak UTF-8 today.
// Single-byte European and other codesets cannot.
bool codeset_shows_japanese(std::string_view codeset);
