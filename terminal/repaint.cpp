// The whole screen again from the cell model, in the width and character set in force.
#include <algorithm>

#include "terminal/encoder.hpp"
#include "terminal/renderer.hpp"

void Renderer::repaint() {
    ready();
    if (model_.auto_wrap_set) put(seq::decset(seq::DECAWM).view());
    if (model_.cursor_shown_set) put(seq::decset(seq::DECTCEM).view());
    put_rendition(0);
    put(seq::erase_display.view());
    blanks_shown_ = output_on_;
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
            ready();
            if (!positioned) put_position(row, col);
            positioned = true;
            if (here.rendition != emitted) put_rendition(emitted = here.rendition);
            const auto lead = static_cast<Byte>(here.code >> 8);
            const auto trail = static_cast<Byte>(here.code);
            const bool pair = col < columns && (here.kind == Cell::wide_left ||
                                                (here.kind == Cell::padded_left && model_.cell(row, col + 1).kind == Cell::padded_right &&
                                                 model_.cell(row, col + 1).code == here.code));
            if (pair) {
                // The cell right of it is blank since the erase above.
                put_two_byte(lead, trail, glyph_for(lead, trail), row, col, /*second_blank=*/true);
                if (padded_corner_at(row, col + 1) && edge_at(row, col + 2)) {
                    --out_used_;  // the padding blank
                    put_edge_piece();
                }
                col += 2;
                continue;
            }
            if (here.kind == Cell::narrow) {
                put_narrow(trail);
            } else {
                // Half of a padded pair whose other half was written over: on a terminal
                // with one-column ambiguous characters that half shows its own glyph.
                const Glyph& g = glyph_for(lead, trail);
                const bool glyph_shown = ambiguous_ == AmbiguousWidth::narrow &&
                                         (here.kind == Cell::padded_left || g.kind == GlyphKind::line) &&
                                         charset_ == Charset::utf8;
                if (glyph_shown) {
                    put(std::string_view(g.utf8, g.length));
                } else {
                    put(seq::SP);
                }
            }
            ++col;
        }
    }
    ready();
    put_rendition(model_.rendition);
    put_position(model_.row, std::min(model_.col, columns));
    flush();
}
