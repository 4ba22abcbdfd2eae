// The renderer between the console byte stream and a real terminal. The program's stream
// is meant for an 80x24 Shift-JIS console; today's terminals differ from one in a few ways
// the screens depend on, and the renderer makes up for each:
//  - character set: text is transcoded to UTF-8 (or passed through to a Shift-JIS one);
//  - width: every two-byte character takes two columns, also the frame pieces and the
//    symbols some terminals show one column wide;
//  - rendition: each attribute change replaces the whole rendition;
//  - erase leaves the cursor at row 1, column 1;
//  - the console is 80 columns wide, so output wraps at column 80 on any wider terminal;
//  - half of a wide character written over leaves the other half blank, never garbage.
// It tracks the cursor from the stream it renders and positions explicitly where the
// terminal might disagree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"

enum class TerminalCharset { utf8, shift_jis };

// How this terminal shows East Asian "ambiguous" characters such as the corner piece.
enum class AmbiguousWidth {
    narrow,   // one column: the renderer pads them to two
    wide,     // two columns, as the console shows them
    unknown,  // no answer to the probe: position around each one, right on both kinds
};

// Code page 932 codesets pass through; everything else, plain C/POSIX included, is
// taken as UTF-8, which today's terminals are.
TerminalCharset charset_for_codeset(std::string_view codeset);

enum class GlyphKind : std::uint8_t { unmapped, wide, ambiguous, line };

struct Glyph {
    GlyphKind kind;
    std::uint8_t length;  // of utf8
    char utf8[3];
};

// The glyph of a Shift-JIS two-byte code (lead and trail bytes must be valid).
const Glyph& glyph_for(std::uint8_t lead, std::uint8_t trail);

class Renderer final : public ByteOutput {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 24;

    Renderer(ByteOutput& terminal, TerminalCharset charset, AmbiguousWidth ambiguous);

    // Renders one handed-over piece of the stream and passes it on before returning;
    // only a lead byte whose trail has not come yet is held back.
    void write(std::span<const std::uint8_t> bytes) override;

    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    ScreenPos cursor() const { return {static_cast<std::int16_t>(row_), static_cast<std::int16_t>(col_)}; }

private:
    enum class Parse { text, escape, control_sequence };
    enum class Cell : std::uint8_t { narrow, wide_left, wide_right };

    void byte(std::uint8_t b);
    void control_sequence(char final_byte);
    void two_byte(std::uint8_t lead, std::uint8_t trail);
    void one_column(std::string_view shown);
    void two_columns(std::string_view shown, bool wide_cell);
    void ambiguous(const Glyph& glyph);
    void make_room(int width);
    void blank_pair(int left_col);
    void emit_position();
    void emit_position(int row, int col);
    Cell& cell(int col) { return cells_[static_cast<std::size_t>((row_ - 1) * columns + (col - 1))]; }

    ByteOutput& terminal_;
    TerminalCharset charset_;
    AmbiguousWidth ambiguous_;
    std::string out_;
    Parse parse_ = Parse::text;
    std::string parameters_;
    std::uint8_t lead_ = 0;  // a lead byte waiting for its trail
    int row_ = 1;
    int col_ = 1;
    std::array<Cell, rows * columns> cells_{};
};
