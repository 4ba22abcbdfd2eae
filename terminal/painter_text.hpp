// How text and the cursor moves come to the painter, and how a two-byte character goes
// out: inline, so that where the parser is put together with the painter (renderer.cpp)
// each piece's text goes straight to its run, and a character to its bytes; the console
// hands pieces of two bytes over as often as not. The runs and the rest are
// painter_text.cpp's, the other control sequences painter.cpp's.
#pragma once

#include <algorithm>

#include "terminal/encoder.hpp"
#include "terminal/stream_bytes.hpp"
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
    if (after == p) {
        one_column(*p);
        return p + 1;
    }
    // Two-byte text after it (a space or a digit between words) goes on in its run.
    if (after != end && stream_bytes::byte_kinds[*after] == stream_bytes::ByteKind::lead) return two_byte_run(after, end);
    return after;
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

// Cursor down and cursor backward, by none or one, come before every vertical edge piece
// of a frame, a third of the stream's control sequences: taken here, without a call.
// Every other sequence (these too with a longer parameter, or with '?' first, when they
// are no cursor moves) goes out of line.
inline void Painter::sequence(std::span<const Byte> p, Byte final_byte) {
    const bool short_move = (final_byte == seq::CUD || final_byte == seq::CUB) &&
                            (p.empty() || (p.size() == 1 && p[0] >= '0' && p[0] <= '9'));
    if (!short_move) {
        other_sequence(p, final_byte);
        return;
    }
    out_.ready();
    const int count = p.empty() ? 1 : std::max(p[0] - '0', 1);
    if (final_byte == seq::CUD) {
        model_.row = std::min(model_.row + count, rows);
        model_.col = std::min(model_.col, columns);
    } else {
        model_.col = std::max(std::min(model_.col, columns) - count, 1);
    }
    put_position();
}
