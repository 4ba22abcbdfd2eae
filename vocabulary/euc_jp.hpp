// What the program knows of EUC-JP, which some terminals speak: JIS X 0208's codes as two
// bytes of 0xA1-0xFE, half-width katakana and JIS X 0212 after a single shift.
#pragma once

#include <array>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

namespace euc {

using Byte = ::Byte;

// The single shifts (C1 controls in their 8-bit form): SS2, then one half-width katakana
// byte (0xA1-0xDF, as in Shift-JIS); SS3, then two bytes of a JIS X 0212 code.
inline constexpr Byte SS2 = 0x8E;
inline constexpr Byte SS3 = 0x8F;

// Either byte of a two-byte code: (row or cell + 0x20) | 0x80.
constexpr bool is_code_byte(Byte b) { return b >= 0xA1 && b <= 0xFE; }

// How many bytes a character that begins with b has: 1 (ASCII), 2 (a JIS X 0208 code,
// or SS2 and a katakana), 3 (SS3 and a JIS X 0212 code), or 0 for a byte that begins none.
constexpr int sequence_length(Byte b) {
    if (b < 0x80) return 1;
    if (is_code_byte(b) || b == SS2) return 2;
    return b == SS3 ? 3 : 0;
}
// Whether b may follow lead (the first byte of a character of several bytes).
constexpr bool is_trail(Byte lead, Byte b) { return lead == SS2 ? sjis::is_half_width_katakana(b) : is_code_byte(b); }

// A Shift-JIS two-byte code in EUC-JP, at out: false for one past JIS X 0208's 94 rows,
// whose two bytes there then mean nothing. (Written either way, so the usual code goes
// without a branch of its own.)
constexpr bool put_shift_jis(Byte lead, Byte trail, Byte out[2]) {
    const sjis::JisCode code = sjis::jis_code(lead, trail);
    out[0] = static_cast<Byte>(code.row_byte | 0x80);
    out[1] = static_cast<Byte>(code.cell_byte | 0x80);
    return sjis::in_jis_x0208(code);
}

// The geta mark "〓", which stands in for a character EUC-JP lacks.
inline constexpr std::array<Byte, 2> geta = [] {
    std::array<Byte, 2> bytes{};
    put_shift_jis(sjis::geta_lead, sjis::geta_trail, bytes.data());
    return bytes;
}();

// The corner "♂" (JIS X 0208 row 1, cell 73), as a text to write.
inline constexpr char corner[] = "\xA1\xE9";

}  // namespace euc
