// What the program knows of Shift-JIS, the character set of its texts: which bytes begin
// and end a two-byte code, where a code stands in JIS X 0208, and the codes the frames are
// drawn from.
#pragma once

#include <array>
#include <cstdint>

#include "vocabulary/sequences.hpp"

namespace sjis {

using Byte = ::Byte;

// Lead bytes 0x81-0x9F and 0xE0-0xFC, looked up (one load rather than two ranges, in the
// renderer's runs); trail bytes 0x40-0xFC but 0x7F.
inline constexpr std::array<bool, 256> lead_bytes = [] {
    std::array<bool, 256> lead{};
    for (Byte b = 0x81; b != 0; ++b) lead[b] = b <= 0x9F || (b >= 0xE0 && b <= 0xFC);  // up to 0xFF, where it wraps
    return lead;
}();
constexpr bool is_lead(Byte b) { return lead_bytes[b]; }
constexpr bool is_trail(Byte b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// One byte, one column: 0xA1-0xDF.
inline constexpr Byte half_width_katakana_first = 0xA1, half_width_katakana_last = 0xDF;
constexpr bool is_half_width_katakana(Byte b) {
    return b >= half_width_katakana_first && b <= half_width_katakana_last;
}

// How many bytes a character that begins with b has: 1 (ASCII, half-width katakana),
// 2 (a lead byte), or 0 for a byte that begins none.
constexpr int sequence_length(Byte b) {
    if (b < 0x80 || is_half_width_katakana(b)) return 1;
    return is_lead(b) ? 2 : 0;
}

inline constexpr int lead_count = 60;
inline constexpr int trails_per_lead = 188;
inline constexpr int two_byte_codes = lead_count * trails_per_lead;
// A lead byte's place among the lead bytes (0-59) and a trail byte's among the trail
// bytes (0-187), in order: a code's place in a table of all two-byte codes.
constexpr int lead_index(Byte lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }
constexpr int trail_index(Byte trail) { return trail < 0x7F ? trail - 0x40 : trail - 0x41; }

// Where a two-byte code stands in JIS X 0208: each lead byte holds two of its rows, the
// first in trail bytes 0x40-0x9E, the second in 0x9F-0xFC. Given as the two bytes of the
// JIS code (row + 0x20, cell + 0x20): 0x21-0x7E each for a code of the 94 rows, beyond
// for the codes past them (user-defined and vendor codes).
struct JisCode {
    int row_byte;
    int cell_byte;
};
constexpr JisCode jis_code(Byte lead, Byte trail) {
    int row_byte = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;
    if (trail >= 0x9F) return {row_byte, trail - 0x7E};
    return {row_byte - 1, trail - (trail < 0x7F ? 0x1F : 0x20)};
}
constexpr bool in_jis_x0208(JisCode c) {
    return c.row_byte >= 0x21 && c.row_byte <= 0x7E && c.cell_byte >= 0x21 && c.cell_byte <= 0x7E;
}

// The frame pieces: the corner "♂" and the console's own edge characters, which have no
// other code and no code page 932 meaning.
inline constexpr Byte corner_lead = 0x81, corner_trail = 0x89;
inline constexpr unsigned corner_code = corner_lead << 8 | corner_trail;
inline constexpr Byte frame_lead = 0x86;
inline constexpr Byte frame_horizontal_trail = 0xA3;
inline constexpr Byte frame_vertical_trail = 0xA5;
inline constexpr unsigned frame_horizontal_code = frame_lead << 8 | frame_horizontal_trail;
inline constexpr unsigned frame_vertical_code = frame_lead << 8 | frame_vertical_trail;
// The same, as texts to write.
inline constexpr char corner[] = "\x81\x89";
inline constexpr char frame_horizontal[] = "\x86\xA3";
inline constexpr char frame_vertical[] = "\x86\xA5";

// Code page 932 and JIS X 0208 have no frame pieces of the console's own; their box-drawing
// heavy lines (row 8) stand in for them on Shift-JIS and EUC-JP terminals.
inline constexpr Byte line_lead = 0x84;
inline constexpr Byte line_horizontal_trail = 0xAA;
inline constexpr Byte line_vertical_trail = 0xAB;

// The geta mark "〓", which stands in for a character a character set lacks.
inline constexpr Byte geta_lead = 0x81, geta_trail = 0xAC;

}  // namespace sjis
