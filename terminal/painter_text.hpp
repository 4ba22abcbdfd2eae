// How text comes to the painter, and how a two-byte character goes out: inline, so that
// where the parser is put together with the painter (renderer.cpp) each piece's text goes
// straight to its run, and a character to its bytes; the console hands pieces of two bytes
// over as often as not. The runs and the rest are painter_text.cpp's.
#pragma once

#include "terminal/encoder.hpp"
#include "terminal/painter.hpp"

inline const Byte* Painter::two_byte_text(const Byte* p, const Byte* end) {
    out_.ready();
    const Byte* const after = two_byte_run(p, end);
    if (after != p) return after;
    two_byte(p[0], p[1]);
    return p + 2;
}

inline const Byte* Painter::one_column_text(const Byte* p, const Byte* end) {
    out_.ready();
    const Byte* const after = ascii_run(p, end);
    if (after != p) return after;
    one_column(*p);
    return p + 1;
}

// The bytes of the two-byte character the model holds at row, col, two columns in every
// width mode: inline the usual way, apart (painter_text.cpp) a character placed by position
// and a padded corner, whose padding is as the edge after it has it.
inline void Painter::put_pair(Byte lead, Byte trail, const Glyph& g, int row, int col, bool second_blank) {
    if (encoder::needs_positioning(g, ambiguous_) || padded_corner_at(row, col + 1)) {
        put_pair_apart(lead, trail, g, row, col, second_blank);
        return;
    }
    out_.written_to(encoder::put_two_columns(charset_, lead, trail, g, ambiguous_, out_.next()));
}
