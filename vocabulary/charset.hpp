// The character sets a terminal may speak, as the platform finds them and the terminal
// layer writes them, and what their bytes are, asked of any of them.
#pragma once

#include <cstdint>

#include "vocabulary/euc_jp.hpp"
#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

enum class Charset : std::uint8_t { utf8, shift_jis, euc_jp };

// How many bytes a character that begins with b has in the set: 0 for a byte that begins none.
constexpr int sequence_length(Charset charset, Byte b) {
    switch (charset) {
    case Charset::utf8:
        return utf8::sequence_length(b);
    case Charset::shift_jis:
        return sjis::sequence_length(b);
    case Charset::euc_jp:
        break;
    }
    return euc::sequence_length(b);
}

// Whether b may follow lead, the first byte of a character of several bytes in the set.
constexpr bool is_trail(Charset charset, Byte lead, Byte b) {
    switch (charset) {
    case Charset::utf8:
        return utf8::is_continuation(b);
    case Charset::shift_jis:
        return sjis::is_trail(b);
    case Charset::euc_jp:
        break;
    }
    return euc::is_trail(lead, b);
}
