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
// It keeps a model of the whole 80x24 screen (every cell's character and rendition, the
// cursor, the rendition in force), so it can draw the screen again at any moment: after a
// suspend, a window change, or Ctrl-L.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/seam.hpp"
#include "console/sequences.hpp"
#include "terminal/charset.hpp"

enum class GlyphKind : std::uint8_t { unmapped, wide, ambiguous, line };

// Four bytes, so the table is 45 KiB and one cache line holds sixteen codes side by side;
// the UTF-8 bytes come first, so a character is copied out in one go.
struct Glyph {
    char utf8[3];
    GlyphKind kind : 4;
    std::uint8_t length : 4;  // of utf8
};
static_assert(sizeof(Glyph) == 4);

// The glyph of a Shift-JIS two-byte code (lead and trail bytes must be valid).
const Glyph& glyph_for(std::uint8_t lead, std::uint8_t trail);

struct RenderOptions {
    bool colour = true;  // false (NO_COLOR): colours dropped, underline and blink kept
};

class Renderer final : public platform::ByteOutput {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 24;

    Renderer(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options = {});

    // Renders one handed-over piece of the stream and passes it on before returning;
    // only a lead byte whose trail has not come yet is held back.
    void write(std::span<const std::uint8_t> bytes) override;

    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    struct Place {
        int row;
        int col;
    };
    Place cursor() const { return {row_, col_}; }

    Charset charset() const { return charset_; }
    AmbiguousWidth ambiguous_width() const { return ambiguous_; }
    // Later output uses this width; repaint() to show what is there already in it.
    void set_ambiguous_width(AmbiguousWidth ambiguous) { ambiguous_ = ambiguous; }

    // Off: the model keeps up with the stream, but nothing goes to the terminal.
    void set_output(bool on) { output_on_ = on; }

    // The whole screen again from the model, in the width and character set in force:
    // erase, the rows, the cursor and the rendition in force.
    void repaint();

    // The lowest row anything has been drawn on since the last erase (0: none).
    int lowest_row_drawn() const { return lowest_row_; }

    // What leaves the terminal as a shell expects it: rendition reset, cursor visible,
    // and the cursor at column 1 of the row below the lowest row drawn (the terminal
    // scrolls when that row is its last).
    seq::Sequence farewell() const;

private:
    enum class Parse : std::uint8_t { text, escape, control_sequence };
    // padded_left/right: an ambiguous character padded to two columns on a terminal that
    // shows it in one; the terminal holds two one-column glyphs there, not a wide one.
    enum class Cell : std::uint8_t { blank, narrow, wide_left, wide_right, padded_left, padded_right };
    struct CellState {
        Cell kind = Cell::blank;
        std::uint8_t rendition = 0;
        std::uint16_t code = 0;  // narrow: the byte shown; wide_left: lead << 8 | trail
    };
    // A rendition is kept as the parameters of its SGR; the stream uses a handful.
    struct Rendition {
        std::array<char, 24> parameters{};
        std::uint8_t length = 0;
        std::string_view view() const { return {parameters.data(), length}; }
    };
    static constexpr std::size_t rendition_slots = 16;
    static constexpr std::size_t output_capacity = 4096;
    // The most one step sends: a character with the wrap and the blanked halves before it,
    // a control sequence, or one cell of a repaint. The buffer is handed on before a step
    // that might not fit, so no write is longer than the buffer and none splits a character.
    static constexpr std::size_t step_bytes = 128;

    const std::uint8_t* text(const std::uint8_t* p, const std::uint8_t* end);
    template <Charset charset>
    const std::uint8_t* two_byte_run(const std::uint8_t* p, const std::uint8_t* end);
    const std::uint8_t* two_byte_run(const std::uint8_t* p, const std::uint8_t* end);
    const std::uint8_t* ascii_run(const std::uint8_t* p, const std::uint8_t* end);
    const std::uint8_t* escape(const std::uint8_t* p, const std::uint8_t* end);
    const std::uint8_t* sequence(const std::uint8_t* p, const std::uint8_t* end);
    void keep_parameter(std::uint8_t b) {
        if (parameter_count_ < parameters_.size()) parameters_[parameter_count_++] = static_cast<char>(b);
    }
    void control_sequence(std::string_view parameters, char final_byte);
    void select_rendition(std::string_view parameters);
    void private_mode(std::string_view parameters, char final_byte);
    void line_feed();
    void two_byte(std::uint8_t lead, std::uint8_t trail);
    void one_column(std::uint8_t code);
    // Whether a character of this width goes at the cursor as it is: no wrap first, and no
    // wide character there that it would cover only half of.
    bool room_for(int width) {
        return col_ + width - 1 <= columns && cell(col_).kind != Cell::wide_right &&
               cell(col_ + width - 1).kind != Cell::wide_left;
    }
    void make_room(int width);
    void blank_pair(int left_col);
    void mark(int width, Cell first, std::uint16_t code) {
        CellState* here = &cell(col_);
        here[0] = {first, rendition_, code};
        if (width == 2) here[1] = {first == Cell::wide_left ? Cell::wide_right : Cell::padded_right, rendition_, code};
        lowest_row_ = std::max(lowest_row_, row_);
        col_ += width;
    }

    // Output goes into the fixed buffer: ready() before each step, then that step's put()s.
    void ready() {
        if (out_used_ > output_capacity - step_bytes) flush();
    }
    void put(char c) { out_[out_used_++] = c; }
    void put(std::uint8_t b) { put(static_cast<char>(b)); }
    void put(std::string_view bytes);
    void put_position(int row, int col);
    void put_position() { put_position(row_, col_); }
    void put_rendition(std::uint8_t rendition);
    void put_narrow(std::uint16_t code);
    void put_two_byte(std::uint8_t lead, std::uint8_t trail, const Glyph& glyph, int row, int col);
    void flush();

    // Every cell blank: all its bytes zero, so one memset rather than a store per field.
    void clear_cells() {
        static_assert(Cell::blank == Cell{} && std::is_trivially_copyable_v<CellState>);
        std::memset(static_cast<void*>(cells_.data()), 0, sizeof cells_);
    }
    CellState& cell(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))]; }
    CellState& cell(int col) { return cell(row_, col); }

    platform::ByteOutput& terminal_;
    Charset charset_;
    AmbiguousWidth ambiguous_;
    RenderOptions options_;
    bool output_on_ = true;

    Parse parse_ = Parse::text;
    std::array<char, 32> parameters_{};
    std::size_t parameter_count_ = 0;
    std::uint8_t lead_ = 0;  // a lead byte waiting for its trail

    int row_ = 1;
    int col_ = 1;
    int lowest_row_ = 0;
    std::uint8_t rendition_ = 0;  // in force, an index into renditions_
    std::array<Rendition, rendition_slots> renditions_{};
    std::size_t rendition_count_ = 1;  // slot 0: all attributes off
    std::array<CellState, rows * columns> cells_{};
    // The DEC private modes the stream set, sent again with a repaint.
    bool auto_wrap_set_ = false;
    bool cursor_shown_set_ = false;

    std::array<char, output_capacity> out_{};
    std::size_t out_used_ = 0;
};
