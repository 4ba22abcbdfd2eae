// What the terminal gets for a character of the stream, in its character set and its width
// of ambiguous characters: every character takes two columns (a one-byte one, one), and
// this is the one place that says how. The renderer's general path, its fast runs and its
// repaint all write through it, and the size notice finds its characters' bytes here.
#pragma once

#include <cstddef>
#include <cstring>

#include "terminal/charset.hpp"
#include "terminal/glyphs.hpp"
#include "vocabulary/euc_jp.hpp"
#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

namespace encoder {

// Where the width is not known, an ambiguous character cannot go as bytes alone: the
// renderer places the cursor around it.
constexpr bool needs_positioning(const Glyph& g, AmbiguousWidth width) {
    return is_ambiguous(g) && width == AmbiguousWidth::unknown;
}
// Where ambiguous characters take one column, one is padded to two.
constexpr bool padded(const Glyph& g, AmbiguousWidth width) { return is_ambiguous(g) && width == AmbiguousWidth::narrow; }

// The Shift-JIS code a Shift-JIS or EUC-JP terminal gets: the console's own frame pieces
// become code page 932's heavy box lines.
constexpr void terminal_code(Byte& lead, Byte& trail) {
    if (lead == sjis::frame_lead && (trail == sjis::frame_horizontal_trail || trail == sjis::frame_vertical_trail)) {
        trail = trail == sjis::frame_horizontal_trail ? sjis::line_horizontal_trail : sjis::line_vertical_trail;
        lead = sjis::line_lead;
    }
}

// The glyph of a two-byte code at out, without padding; returns its length. Writes four
// bytes, whatever the length, so a glyph is copied in one go.
template <Charset charset>
inline std::size_t put_glyph(Byte lead, Byte trail, const Glyph& g, Byte* out) {
    if constexpr (charset == Charset::utf8) {
        if (g.kind == GlyphKind::unmapped) [[unlikely]]
            return static_cast<std::size_t>(utf8::put(utf8::geta, out) - out);
        const std::size_t length = g.length;  // read first: the bytes stored may alias g
        std::memcpy(out, &g, sizeof g);
        return length;
    } else {
        terminal_code(lead, trail);
        out[2] = out[3] = 0;
        if constexpr (charset == Charset::shift_jis) {
            out[0] = lead;
            out[1] = trail;
        } else if (!euc::put_shift_jis(lead, trail, out)) {
            out[0] = euc::geta[0];
            out[1] = euc::geta[1];
        }
        return 2;
    }
}

// A two-byte code as two columns at out (room for eight bytes): its glyph, then where it
// is padded a blank, or for a frame piece the glyph again, so edges run on without gaps.
// Not for a character that needs_positioning. Returns the end.
// pad: whether it is padded (padded(g, width)), as a run has worked it out.
template <Charset charset>
inline Byte* put_two_columns(Byte lead, Byte trail, const Glyph& g, bool pad, Byte* out) {
    // What g says is read before its bytes are stored, which may alias it.
    const bool line = g.kind == GlyphKind::line;
    const std::size_t length = put_glyph<charset>(lead, trail, g, out);
    if (!pad) return out + length;
    Byte* const padding = out + length;
    if (!line) {
        *padding = seq::SP;
        return padding + 1;
    }
    std::memmove(padding, out, 4);  // the glyph again, as it was put
    return padding + length;
}
template <Charset charset>
inline Byte* put_two_columns(Byte lead, Byte trail, const Glyph& g, AmbiguousWidth width, Byte* out) {
    return put_two_columns<charset>(lead, trail, g, padded(g, width), out);
}

// The same for the character set in force.
inline std::size_t put_glyph(Charset charset, Byte lead, Byte trail, const Glyph& g, Byte* out) {
    switch (charset) {
    case Charset::utf8:
        return put_glyph<Charset::utf8>(lead, trail, g, out);
    case Charset::shift_jis:
        return put_glyph<Charset::shift_jis>(lead, trail, g, out);
    case Charset::euc_jp:
        break;
    }
    return put_glyph<Charset::euc_jp>(lead, trail, g, out);
}
inline Byte* put_two_columns(Charset charset, Byte lead, Byte trail, const Glyph& g, AmbiguousWidth width, Byte* out) {
    switch (charset) {
    case Charset::utf8:
        return put_two_columns<Charset::utf8>(lead, trail, g, width, out);
    case Charset::shift_jis:
        return put_two_columns<Charset::shift_jis>(lead, trail, g, width, out);
    case Charset::euc_jp:
        break;
    }
    return put_two_columns<Charset::euc_jp>(lead, trail, g, width, out);
}
// A one-column byte (printable ASCII, half-width katakana) at out (room for three bytes).
Byte* put_narrow(Charset charset, Byte b, Byte* out);

}  // namespace encoder
