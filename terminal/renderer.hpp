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
// The stream is read by the output parser; what it draws is kept in the cell model (so the
// screen can be drawn again at any moment: after a suspend, a window change, or Ctrl-L);
// the encoder says what the terminal gets for each character. renderer.cpp follows the
// stream, renderer_text.cpp takes the text, its bulk in runs, repaint.cpp draws it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/seam.hpp"
#include "terminal/cell_model.hpp"
#include "terminal/charset.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/output_parser.hpp"
#include "vocabulary/sequences.hpp"

struct RenderOptions {
    bool colour = true;  // false (NO_COLOR): colours dropped, underline and blink kept
};

class Renderer final : public platform::ByteOutput {
public:
    static constexpr int columns = CellModel::columns;
    static constexpr int rows = CellModel::rows;

    Renderer(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options = {});

    // Renders one handed-over piece of the stream and passes it on before returning;
    // only a lead byte whose trail has not come yet is held back.
    void write(std::span<const std::uint8_t> bytes) override;

    struct Place {
        int row;
        int col;
    };
    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    Place cursor() const { return {model_.row, model_.col}; }

    Charset charset() const { return charset_; }
    AmbiguousWidth ambiguous_width() const { return ambiguous_; }
    // Later output uses this width; repaint() to show what is there already in it.
    void set_ambiguous_width(AmbiguousWidth ambiguous) { ambiguous_ = ambiguous; }
    // The terminal's width, found after a screen was drawn while it was unknown: what is
    // there keeps its place in either width, so no repaint; on a one-column terminal only
    // the paddings that are more than a blank are drawn.
    void settle_ambiguous_width(AmbiguousWidth found);

    // Off: the model keeps up with the stream, but nothing goes to the terminal (which
    // may show something else meanwhile, until the repaint that turns it on again).
    void set_output(bool on) {
        output_on_ = on;
        if (!on) blanks_shown_ = false;
    }

    // The whole screen again from the model, in the width and character set in force:
    // erase, the rows, the cursor and the rendition in force.
    void repaint();

    // The lowest row anything has been drawn on since the last erase (0: none).
    int lowest_row_drawn() const { return model_.lowest_row; }

    // What leaves the terminal as a shell expects it: rendition reset, cursor visible,
    // and the cursor at column 1 of the row below the lowest row drawn (the terminal
    // scrolls when that row is its last).
    seq::Sequence farewell() const;

private:
    friend class OutputParser;
    using Cell = CellModel::Cell;
    using CellState = CellModel::CellState;

    static constexpr std::size_t output_capacity = 4096;
    // The most one step sends: a character with the wrap and the blanked halves before it,
    // a control sequence, or one cell of a repaint. The buffer is handed on before a step
    // that might not fit, so no write is longer than the buffer and none splits a character.
    static constexpr std::size_t step_bytes = 128;

    // What the output parser finds (see output_parser.hpp).
    const Byte* text(const Byte* p, const Byte* end);
    void two_byte(Byte lead, Byte trail);
    void stray();
    void control(Byte b);
    void sequence(std::string_view parameters, char final_byte);

    // The fast runs (renderer_text.cpp): each returns where it stopped, p if it took nothing.
    template <Charset charset>
    const Byte* two_byte_run(const Byte* p, const Byte* end);
    const Byte* two_byte_run(const Byte* p, const Byte* end);
    const Byte* ascii_run(const Byte* p, const Byte* end);

    void select_rendition(std::string_view parameters);
    void private_mode(std::string_view parameters, char final_byte);
    void line_feed();
    void one_column(Byte code);
    void make_room(int width);
    void blank_pair(int left_col);
    // A padded corner joins the edge that follows it: its padding is a one-column edge
    // piece there, a blank elsewhere.
    bool edge_at(int row, int col) const;
    bool padded_corner_at(int row, int col) const;
    void put_edge_piece();
    void join_corner_before(bool edge_comes);

    // Output goes into the fixed buffer: ready() before each step, then that step's put()s.
    void ready() {
        if (out_used_ > output_capacity - step_bytes) flush();
    }
    void put(char c) { out_[out_used_++] = c; }
    void put(Byte b) { put(static_cast<char>(b)); }
    void put(std::string_view bytes);
    void put_position(int row, int col);
    void put_position() { put_position(model_.row, model_.col); }
    void put_rendition(std::uint8_t rendition);
    void put_narrow(Byte code);
    // second_blank: the terminal shows the cell right of it blank already.
    void put_two_byte(Byte lead, Byte trail, const Glyph& glyph, int row, int col, bool second_blank);
    // Hands the buffer on (after every piece: inline, as pieces are often two bytes).
    void flush() {
        if (out_used_ == 0) return;
        const std::size_t n = out_used_;
        out_used_ = 0;
        // Off: the model kept up, and what the steps put out is dropped here.
        if (output_on_) terminal_.write(std::span(reinterpret_cast<const Byte*>(out_.data()), n));
    }

    platform::ByteOutput& terminal_;
    Charset charset_;
    AmbiguousWidth ambiguous_;
    RenderOptions options_;
    bool output_on_ = true;
    // Every cell the model holds blank is blank on the terminal: true from an erase (or a
    // repaint) on, while the output goes to the terminal.
    bool blanks_shown_ = false;

    OutputParser parser_;
    CellModel model_;

    std::array<char, output_capacity> out_{};
    std::size_t out_used_ = 0;
};
