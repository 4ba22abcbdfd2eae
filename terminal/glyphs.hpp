// The glyph of each Shift-JIS two-byte code on a UTF-8 terminal, from the table glyphgen
// makes: its UTF-8 form and whether every terminal shows it two columns wide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

enum class GlyphKind : std::uint8_t {
    unmapped,   // no character: shown as a geta mark
    wide,       // two columns on every terminal
    ambiguous,  // two columns on some terminals, one on others
    line,       // a frame piece: ambiguous, and drawn twice where padded, so edges run on
};

// Four bytes, so the table is 45 KiB and one cache line holds sixteen codes side by side;
// the UTF-8 bytes come first, so a character is copied out in one go.
struct Glyph {
    char utf8[3];
    GlyphKind kind : 4;
    std::uint8_t length : 4;  // of utf8
};
static_assert(sizeof(Glyph) == 4);

namespace glyphs {

// One entry per two-byte code (glyphs.cpp, from the table glyphgen makes).
extern const Glyph table[sjis::two_byte_codes];

// Where a code's glyph is: 188 entries per lead byte, one per trail byte, looked up
// rather than worked out, so a run of text goes without a branch per byte for it. A byte
// that cannot stand there looks up as not_a_code, so the sum of the two is past the end
// of the table for any pair that is no code: the runs test both bytes and find the glyph
// in one step. (Each loop runs its byte up to 0xFF, where it wraps to 0.)
inline constexpr std::uint16_t not_a_code = 0x8000;
static_assert(not_a_code >= sjis::two_byte_codes);
inline constexpr auto row = [] {
    std::array<std::uint16_t, 256> row{};
    row.fill(not_a_code);
    for (Byte b = 0x80; b != 0; ++b)
        if (sjis::is_lead(b)) row[b] = static_cast<std::uint16_t>(sjis::lead_index(b) * sjis::trails_per_lead);
    return row;
}();
inline constexpr auto column = [] {
    std::array<std::uint16_t, 256> column{};
    column.fill(not_a_code);
    for (Byte b = 0x40; b != 0; ++b)
        if (sjis::is_trail(b)) column[b] = static_cast<std::uint16_t>(sjis::trail_index(b));
    return column;
}();

// The place of a pair of bytes' glyph in the table; two_byte_codes or more where they are
// no two-byte code.
inline unsigned index_of(Byte lead, Byte trail) { return unsigned{row[lead]} + column[trail]; }

}  // namespace glyphs

// The glyph of a Shift-JIS two-byte code (lead and trail bytes must be valid); inline, as
// the renderer's runs look one up per character.
inline const Glyph& glyph_for(Byte lead, Byte trail) { return glyphs::table[glyphs::index_of(lead, trail)]; }

// Whether some terminals show it one column wide: the one test of a two-byte code's
// width, which the encoder and the renderer ask.
constexpr bool is_ambiguous(const Glyph& g) { return g.kind == GlyphKind::ambiguous || g.kind == GlyphKind::line; }
