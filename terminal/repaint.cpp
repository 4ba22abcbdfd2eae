// The screen drawn again from the cell model: all of it, in the width and character set in
// force, or where the width was found only after it was drawn, the cells that differ.
#include <algorithm>

#include "terminal/encoder.hpp"
#include "terminal/painter_text.hpp"

void Painter::repaint() {
    out_.ready();
    if (model_.auto_wrap_set) out_.put(seq::decset(seq::DECAWM).bytes());
    if (model_.cursor_shown_set) out_.put(seq::decset(seq::DECTCEM).bytes());
    put_rendition(0);
    out_.put(seq::erase_display.bytes());
    blanks_shown_ = out_.on();
    std::uint8_t emitted = 0;
    for (int row = 1; row <= rows; ++row) {
        bool positioned = false;
        for (int col = 1; col <= columns;) {
            const CellState& here = model_.cell(row, col);
            if (here.kind == Cell::blank || here.kind == Cell::wide_right) {
                positioned = false;
                ++col;
                continue;
            }
            out_.ready();
            if (!positioned) out_.put_position(row, col);
            positioned = true;
            if (here.rendition != emitted) put_rendition(emitted = here.rendition);
            const bool pair = col < columns && (here.kind == Cell::wide_left ||
                                                (here.kind == Cell::padded_left && model_.cell(row, col + 1).kind == Cell::padded_right &&
                                                 model_.cell(row, col + 1).code == here.code));
            if (pair) {
                // The cell right of it is blank since the erase above.
                put_pair(here.lead(), here.trail(), glyph_for(here.lead(), here.trail()), row, col, /*second_blank=*/true);
                col += 2;
                continue;
            }
            if (here.kind == Cell::narrow) {
                put_narrow(here.trail());
            } else {
                // Half of a padded pair whose other half was written over: on a terminal
                // with one-column ambiguous characters that half shows its own glyph.
                const Glyph& g = glyph_for(here.lead(), here.trail());
                const bool glyph_shown = ambiguous_ == AmbiguousWidth::narrow &&
                                         (here.kind == Cell::padded_left || g.kind == GlyphKind::line) &&
                                         charset_ == Charset::utf8;
                if (glyph_shown) {
                    put_glyph(here.lead(), here.trail(), g);
                } else {
                    out_.put(seq::SP);
                }
            }
            ++col;
        }
    }
    out_.ready();
    put_rendition(model_.rendition);
    out_.put_position(model_.row, std::min(model_.col, columns));
    out_.flush();
}

// Drawn for either width, an ambiguous character shows on a one-column terminal as its
// glyph and a blank: where the padding is more than a blank (a frame piece again, or the
// edge after a corner), only that cell is drawn again; a two-column terminal shows all
// of it as it would have anyway.
void Painter::settle_ambiguous_width(AmbiguousWidth found) {
    const bool was_unknown = ambiguous_ == AmbiguousWidth::unknown;
    ambiguous_ = found;
    if (!was_unknown || found != AmbiguousWidth::narrow) return;
    std::uint8_t emitted = model_.rendition;
    bool drawn = false;
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col < columns; ++col) {
            CellState& left = model_.cell(row, col);
            CellState& right = model_.cell(row, col + 1);
            if (left.kind != Cell::wide_left || right.kind != Cell::wide_right) continue;
            if (!is_ambiguous(glyph_for(left.lead(), left.trail()))) continue;
            left.kind = Cell::padded_left;
            right.kind = Cell::padded_right;
            ++col;
        }
    // Then the paddings, with every pair known padded, so a corner sees the edge after it.
    for (int row = 1; row <= rows; ++row)
        for (int col = 2; col <= columns; ++col) {
            const CellState& here = model_.cell(row, col);
            if (here.kind != Cell::padded_right) continue;
            const Glyph& g = glyph_for(here.lead(), here.trail());
            const bool corner = padded_corner_at(row, col);
            const bool edge_after = edge_at(row, col + 1);
            if (g.kind != GlyphKind::line && !(corner && edge_after)) continue;
            out_.ready();
            if (here.rendition != emitted) put_rendition(emitted = here.rendition);
            out_.put_position(row, col);
            if (corner) {
                put_corner_padding(edge_after);
            } else {
                put_glyph(here.lead(), here.trail(), g);
            }
            drawn = true;
        }
    if (!drawn) return;
    out_.ready();
    if (emitted != model_.rendition) put_rendition(model_.rendition);
    out_.put_position(model_.row, std::min(model_.col, columns));
    out_.flush();
}
