// What the program knows of UTF-8, which most of today's terminals speak: how long a
// character's bytes run, how a code point is written, and the code points the screens'
// own characters have there.
#pragma once

#include <cstddef>
#include <span>

#include "vocabulary/sequences.hpp"

namespace utf8 {

using Byte = ::Byte;

// How many bytes a character that begins with b has: 1 (ASCII), 2, 3 or 4, or 0 for a
// byte that begins none: a continuation byte (0x80-0xBF), 0xC0 and 0xC1 (which could
// only begin an overlong form of ASCII) and 0xF5-0xFF (past U+10FFFF).
constexpr int sequence_length(Byte b) {
    if (b < 0x80) return 1;
    if (b < 0xC2) return 0;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF5) return 4;
    return 0;
}
// The bytes after the first: 0x80-0xBF.
constexpr bool is_continuation(Byte b) { return b >= 0x80 && b <= 0xBF; }

inline constexpr std::size_t longest = 4;

// c (at most U+10FFFF) at out, where there is room for its bytes; returns the end.
constexpr Byte* put(char32_t c, Byte* out) {
    const auto byte = [](char32_t bits) { return static_cast<Byte>(bits); };
    const auto continuation = [&](int shift) { return byte(0x80 | (c >> shift & 0x3F)); };
    if (c < 0x80) {
        *out++ = byte(c);
    } else if (c < 0x800) {
        *out++ = byte(0xC0 | c >> 6);
        *out++ = continuation(0);
    } else if (c < 0x10000) {
        *out++ = byte(0xE0 | c >> 12);
        *out++ = continuation(6);
        *out++ = continuation(0);
    } else {
        *out++ = byte(0xF0 | c >> 18);
        *out++ = continuation(12);
        *out++ = continuation(6);
        *out++ = continuation(0);
    }
    return out;
}

// The code point of one whole character (its sequence_length bytes).
constexpr char32_t code_point(std::span<const Byte> bytes) {
    const int lead_bits = bytes.size() == 1 ? 0x7F : 0x7F >> bytes.size();
    char32_t c = bytes[0] & lead_bits;
    for (std::size_t i = 1; i < bytes.size(); ++i) c = c << 6 | (bytes[i] & 0x3F);
    return c;
}

// The half-width katakana, one column wide: in the order of Shift-JIS's 0xA1-0xDF.
inline constexpr char32_t half_width_katakana_first = 0xFF61, half_width_katakana_last = 0xFF9F;
constexpr bool is_half_width_katakana(char32_t c) {
    return c >= half_width_katakana_first && c <= half_width_katakana_last;
}

// What stands for the console's frame pieces: the heavy box-drawing lines; the corner
// "♂"; the geta mark "〓", which stands in for a character a character set lacks.
inline constexpr char32_t frame_horizontal = 0x2501;
inline constexpr char32_t frame_vertical = 0x2503;
inline constexpr char32_t corner = 0x2642;
inline constexpr char32_t geta = 0x3013;
// The corner as a text to write.
inline constexpr char corner_text[] = "\u2642";

}  // namespace utf8
