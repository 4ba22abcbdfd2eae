// The renderer between the console byte stream and a real terminal. The program's stream
// is meant for an 80x24 Shift-JIS console; today's terminals differ from one in a few ways
// the screens depend on, and the renderer makes up for each:
//  - character set: text is transcoded to UTF-8 or EUC-JP (or passed through to a
//    Shift-JIS terminal);
//  - width: every two-byte character takes two columns, also the frame pieces and the
//    symbols some terminals show one column wide;
//  - rendition: each attribute change replaces the whole rendition;
//  - erase leaves the cursor at row 1, column 1;
//  - the console is 80 columns wide, so output wraps at column 80 on any wider terminal;
//  - half of a wide character written over leaves the other half blank, never garbage.
// The stream is read by the output parser, which hands what it finds to the painter
// (painter.hpp): it keeps what is drawn in the cell model (so the screen can be drawn
// again at any moment: after a suspend, a window change, or Ctrl-L), and the encoder says
// what the terminal gets for each character.
#pragma once

#include <cstdint>
#include <span>

#include "platform/seam.hpp"
#include "terminal/cell_model.hpp"
#include "terminal/charset.hpp"
#include "terminal/output_parser.hpp"
#include "terminal/painter.hpp"
#include "vocabulary/sequences.hpp"

class Renderer final : public platform::ByteOutput {
public:
    static constexpr int columns = CellModel::columns;
    static constexpr int rows = CellModel::rows;

    Renderer(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options = {})
        : painter_(terminal, charset, ambiguous, options) {}

    // Renders one handed-over piece of the stream and passes it on before returning;
    // only a lead byte whose trail has not come yet is held back.
    void write(std::span<const std::uint8_t> bytes) override;

    struct Place {
        int row;
        int col;
    };
    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    Place cursor() const { return {painter_.model().row, painter_.model().col}; }

    Charset charset() const { return painter_.charset(); }
    AmbiguousWidth ambiguous_width() const { return painter_.ambiguous_width(); }
    // Later output uses this width; repaint() to show what is there already in it.
    void set_ambiguous_width(AmbiguousWidth ambiguous) { painter_.set_ambiguous_width(ambiguous); }
    // The terminal's width, found after a screen was drawn while it was unknown: what is
    // there keeps its place in either width, so no repaint; on a one-column terminal only
    // the paddings that are more than a blank are drawn.
    void settle_ambiguous_width(AmbiguousWidth found) { painter_.settle_ambiguous_width(found); }

    // Off: the model keeps up with the stream, but nothing goes to the terminal (which
    // may show something else meanwhile, until the repaint that turns it on again).
    void set_output(bool on) { painter_.set_output(on); }

    // The whole screen again from the model, in the width and character set in force:
    // erase, the rows, the cursor and the rendition in force.
    void repaint() { painter_.repaint(); }

    // The lowest row anything has been drawn on since the last erase (0: none).
    int lowest_row_drawn() const { return painter_.model().lowest_row; }

    // What leaves the terminal as a shell expects it: rendition reset, cursor visible,
    // and the cursor at column 1 of the row below the lowest row drawn (the terminal
    // scrolls when that row is its last).
    seq::Sequence farewell() const;

private:
    OutputParser parser_;
    Painter painter_;
};
