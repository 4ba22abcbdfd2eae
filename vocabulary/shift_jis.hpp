// What the program knows of Shift-JIS, the character set of its texts: which bytes begin
// and end a two-byte code, and the codes the frames are drawn from. Every reader of those
// bytes asks here.
#pragma once

#include <cstdint>

#include "vocabulary/sequences.hpp"

namespace sjis {

using Byte = ::Byte;

// Lead bytes 0x81-0x9F and 0xE0-0xFC; trail bytes 0x40-0xFC but 0x7F.
constexpr bool is_lead(Byte b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool is_trail(Byte b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// One byte, one column: 0xA1-0xDF.
constexpr bool is_half_width_katakana(Byte b) { return b >= 0xA1 && b <= 0xDF; }

inline constexpr int lead_count = 60;
inline constexpr int trails_per_lead = 188;
inline constexpr int two_byte_codes = lead_count * trails_per_lead;

// The frame pieces: the corner "♂" and the console's own edge characters, which have no
// other code and no code page 932 meaning.
inline constexpr Byte corner_lead = 0x81, corner_trail = 0x89;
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

// The corner in EUC-JP (JIS X 0208 row 1, cell 73).
inline constexpr char corner_euc[] = "\xA1\xE9";

}  // namespace sjis
