// What the output parser finds, drawn: each character, control byte and control sequence
// of the stream kept in the cell model and sent on to the terminal as the encoder says, in
// the terminal's character set and width of ambiguous characters (renderer.hpp says what
// the renderer makes up for). painter_text.hpp and .cpp take the text, its bulk in runs;
// painter.cpp the control bytes and sequences and the frame's corners; repaint.cpp draws
// the screen again.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/seam.hpp"
#include "terminal/cell_model.hpp"
#include "terminal/charset.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/output_buffer.hpp"
#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

struct RenderOptions {
    bool colour = true;  // false (NO_COLOR): colours dropped, underline and blink kept
};

class Painter {
public:
    static constexpr int columns = CellModel::columns;
    static constexpr int rows = CellModel::rows;

    Painter(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options)
        : charset_(charset), ambiguous_(ambiguous), options_(options), out_(terminal) {}

    // The output parser's sink (output_parser.hpp).
    const Byte* two_byte_text(const Byte* p, const Byte* end);
    const Byte* one_column_text(const Byte* p, const Byte* end);
    void two_byte(Byte lead, Byte trail);
    void stray();
    void control(Byte b);
    void sequence(std::span<const Byte> parameters, Byte final_byte);

    // What was drawn goes to the terminal: after every piece of the stream.
    void flush() { out_.flush(); }

    const CellModel& model() const { return model_; }
    Charset charset() const { return charset_; }
    AmbiguousWidth ambiguous_width() const { return ambiguous_; }
    void set_ambiguous_width(AmbiguousWidth ambiguous) { ambiguous_ = ambiguous; }
    // The width found after a screen was drawn while it was unknown (Renderer has it).
    void settle_ambiguous_width(AmbiguousWidth found);
    void set_output(bool on) {
        out_.set_on(on);
        if (!on) blanks_shown_ = false;
    }
    void repaint();

private:
    using Cell = CellModel::Cell;
    using CellState = CellModel::CellState;

    // The fast runs (painter_text.cpp): each returns where it stopped, p if it took nothing.
    template <Charset charset>
    const Byte* two_byte_run(const Byte* p, const Byte* end);
    template <Charset charset>
    const Byte* pairs_on_row(const Byte* p, const Byte* end);
    const Byte* two_byte_run(const Byte* p, const Byte* end);  // for the character set in force
    const Byte* ascii_run(const Byte* p, const Byte* end);

    void one_column(Byte code);
    void make_room(int width);
    void blank_pair(int left_col);
    void put_position() { out_.put_position(model_.row, model_.col); }
    void put_rendition(std::uint8_t rendition) { out_.put_rendition(model_.parameters(rendition)); }
    void put_narrow(Byte code);
    void put_glyph(Byte lead, Byte trail, const Glyph& g);
    // A two-byte character at row, col, two columns in every width mode; second_blank:
    // the terminal shows the cell right of it blank already.
    void put_pair(Byte lead, Byte trail, const Glyph& g, int row, int col, bool second_blank);
    void put_pair_apart(Byte lead, Byte trail, const Glyph& g, int row, int col, bool second_blank);

    // The frame's corners (painter.cpp). A padded corner joins the edge that follows it.
    // Asked at the start of every run, so inline.
    bool edge_at(int row, int col) const {
        if (col > columns) return false;
        const CellState& c = model_.cell(row, col);
        return (c.kind == Cell::padded_left || c.kind == Cell::wide_left) && c.code == sjis::frame_horizontal_code;
    }
    bool padded_corner_at(int row, int col) const {
        if (col < 1 || col > columns || ambiguous_ != AmbiguousWidth::narrow) return false;
        const CellState& c = model_.cell(row, col);
        return c.kind == Cell::padded_right && c.code == sjis::corner_code;
    }
    void put_corner_padding(bool edge_after);
    void join_corner_before(bool edge_comes);

    void line_feed();
    void other_sequence(std::span<const Byte> parameters, Byte final_byte);
    void select_rendition(std::span<const Byte> parameters);
    void private_mode(std::span<const Byte> parameters, Byte final_byte);

    Charset charset_;
    AmbiguousWidth ambiguous_;
    RenderOptions options_;
    // Every cell the model holds blank is blank on the terminal: true from an erase (or a
    // repaint) on, while the output goes to the terminal.
    bool blanks_shown_ = false;
    CellModel model_;
    // Renditions as the stream sent them, the slots they came to and what the terminal got
    // for them (select_rendition), which it gets again each time they come.
    struct SentRendition {
        std::uint64_t bytes = 0;
        std::uint8_t length = 0xFF;  // none yet
        std::uint8_t slot = 0;
        std::uint8_t sent_length = 0;
        std::array<Byte, 16> sent{};
    };
    std::array<SentRendition, 8> sent_renditions_{};
    std::uint8_t next_sent_ = 0;
    OutputBuffer out_;
};
