#include "console/renderer.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "console/sequences.hpp"

namespace {

constexpr Glyph glyph_table[] = {
#include "console/glyph_table.inc"
};

bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool is_half_width_katakana(std::uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Shown for a code no character set has: the geta mark, two columns on every terminal.
constexpr std::string_view no_glyph = "\u3013";
// Shown, one column wide, for a byte that is not a character at all.
constexpr std::string_view stray_byte = "?";

// The console's own frame pieces.
constexpr std::uint8_t frame_lead = 0x86;
constexpr std::uint8_t frame_horizontal_trail = 0xA3;
constexpr std::uint8_t frame_vertical_trail = 0xA5;

// Code page 932 has no frame pieces of the console's own; its box-drawing heavy lines
// stand in for them on a Shift-JIS terminal.
constexpr std::uint8_t sjis_line_lead = 0x84;
constexpr std::uint8_t sjis_horizontal_trail = 0xAA;
constexpr std::uint8_t sjis_vertical_trail = 0xAB;

int parameter(std::string_view parameters, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = parameters.find(seq::separator, start);
        if (start == std::string_view::npos) return 0;
        ++start;
    }
    int value = 0;
    for (std::size_t i = start; i < parameters.size() && parameters[i] != seq::separator; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(parameters[i]))) return 0;
        value = std::min(value * 10 + (parameters[i] - '0'), 9999);
    }
    return value;
}

}  // namespace

TerminalCharset charset_for_codeset(std::string_view codeset) {
    std::string name;
    for (char c : codeset)
        if (std::isalnum(static_cast<unsigned char>(c))) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"})
        if (name == sjis) return TerminalCharset::shift_jis;
    return TerminalCharset::utf8;
}

const Glyph& glyph_for(std::uint8_t lead, std::uint8_t trail) {
    int lead_index = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    int trail_index = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    return glyph_table[lead_index * 188 + trail_index];
}

Renderer::Renderer(ByteOutput& terminal, TerminalCharset charset, AmbiguousWidth ambiguous)
    : terminal_(terminal), charset_(charset), ambiguous_(ambiguous) {
    out_.reserve(1024);
}

void Renderer::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) byte(b);
    if (out_.empty()) return;
    terminal_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size()));
    out_.clear();
}

namespace {

// Positions are 1 to 81: at most two digits, no allocation.
void append_small_number(std::string& out, int n) {
    if (n >= 10) out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
}

}  // namespace

void Renderer::emit_position(int row, int col) {
    out_ += static_cast<char>(seq::ESC);
    out_ += seq::CSI_intro;
    append_small_number(out_, row);
    out_ += seq::separator;
    append_small_number(out_, col);
    out_ += seq::CUP;
}

void Renderer::emit_position() { emit_position(row_, col_); }

void Renderer::byte(std::uint8_t b) {
    switch (parse_) {
    case Parse::escape:
        if (b == seq::CSI_intro) {
            parse_ = Parse::control_sequence;
            parameters_.clear();
        } else {
            parse_ = Parse::text;  // the stream sends no other escape; drop it
        }
        return;
    case Parse::control_sequence:
        if (seq::is_parameter_byte(b) || seq::is_intermediate_byte(b)) {
            if (parameters_.size() < 32) parameters_ += static_cast<char>(b);
        } else {
            parse_ = Parse::text;
            if (seq::is_final_byte(b)) control_sequence(static_cast<char>(b));
        }
        return;
    case Parse::text:
        break;
    }

    if (lead_ != 0) {
        std::uint8_t lead = lead_;
        lead_ = 0;
        if (is_trail(b)) {
            two_byte(lead, b);
            return;
        }
        one_column(stray_byte);  // a lead byte without its trail
    }
    if (b == seq::ESC) {
        parse_ = Parse::escape;
    } else if (b == seq::BEL) {
        out_ += static_cast<char>(b);
    } else if (b == seq::CR) {
        col_ = 1;
        out_ += static_cast<char>(b);
    } else if (b == seq::LF) {
        // Positioned rather than sent, so the terminal's own newline mapping cannot move
        // the column.
        row_ = std::min(row_ + 1, rows);
        col_ = std::min(col_, columns);
        emit_position();
    } else if (seq::is_c0_or_del(b)) {
        // no other control byte is shown
    } else if (b < 0x80) {
        one_column(std::string_view(reinterpret_cast<const char*>(&b), 1));
    } else if (is_lead(b)) {
        lead_ = b;
    } else if (is_half_width_katakana(b)) {
        if (charset_ == TerminalCharset::shift_jis) {
            one_column(std::string_view(reinterpret_cast<const char*>(&b), 1));
        } else {
            unsigned code = 0xFF61 + (b - 0xA1);  // U+FF61..U+FF9F, one column everywhere
            char utf8[3] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (code & 0x3F))};
            one_column(std::string_view(utf8, 3));
        }
    } else {
        one_column(stray_byte);
    }
}

void Renderer::control_sequence(char final_byte) {
    const std::string_view p = parameters_;
    if (!p.empty() && p.front() == seq::private_marker) {
        // DEC private modes (the entry and exit controls) go through as they are.
        if (final_byte == seq::SM || final_byte == seq::RM) out_ += seq::csi().add(p).add(final_byte).view();
        return;
    }
    switch (final_byte) {
    case seq::CUP:
        row_ = std::clamp(parameter(p, 0), 1, rows);
        col_ = std::clamp(parameter(p, 1), 1, columns);
        emit_position();
        break;
    case seq::CUD:
        row_ = std::min(row_ + std::max(parameter(p, 0), 1), rows);
        col_ = std::min(col_, columns);
        emit_position();
        break;
    case seq::CUB:
        col_ = std::max(std::min(col_, columns) - std::max(parameter(p, 0), 1), 1);
        emit_position();
        break;
    case seq::ED:
        if (parameter(p, 0) == seq::ED_whole_display) {
            // Home the cursor as the console does; many terminals leave it in place.
            out_ += seq::csi(seq::ED_whole_display, seq::ED).view();
            row_ = col_ = 1;
            emit_position();
            cells_.fill(Cell::narrow);
        }
        break;
    case seq::SGR:
        // The console keeps one attribute at a time: reset first, so a blink or an
        // underline never outlives the text it was set for.
        {
            seq::Sequence sgr = seq::csi().number(seq::SGR_reset);
            if (!p.empty() && p != "0") sgr.add(seq::separator).add(p);
            out_ += sgr.add(seq::SGR).view();
        }
        break;
    default:
        break;  // nothing else is sent to the terminal
    }
}

void Renderer::two_byte(std::uint8_t lead, std::uint8_t trail) {
    if (charset_ == TerminalCharset::shift_jis) {
        char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        if (lead == frame_lead && (trail == frame_horizontal_trail || trail == frame_vertical_trail)) {
            code[0] = static_cast<char>(sjis_line_lead);
            code[1] = static_cast<char>(trail == frame_horizontal_trail ? sjis_horizontal_trail : sjis_vertical_trail);
        }
        two_columns(std::string_view(code, 2), true);
        return;
    }
    const Glyph& g = glyph_for(lead, trail);
    switch (g.kind) {
    case GlyphKind::wide:
        two_columns(std::string_view(g.utf8, g.length), true);
        break;
    case GlyphKind::ambiguous:
    case GlyphKind::line:
        ambiguous(g);
        break;
    case GlyphKind::unmapped:
        two_columns(no_glyph, true);
        break;
    }
}

void Renderer::ambiguous(const Glyph& g) {
    const std::string_view shown(g.utf8, g.length);
    switch (ambiguous_) {
    case AmbiguousWidth::wide:
        two_columns(shown, true);
        return;
    case AmbiguousWidth::narrow: {
        // Padded to two columns; a line piece twice, so edges run on without gaps.
        std::string padded(shown);
        padded += g.kind == GlyphKind::line ? shown : std::string_view(" ");
        two_columns(padded, false);
        return;
    }
    case AmbiguousWidth::unknown:
        // Right on both kinds: blank the second column, put the glyph in the first, and
        // place the cursor after the pair whatever width the terminal gave it.
        make_room(2);
        emit_position(row_, col_ + 1);
        out_ += ' ';
        emit_position();
        out_ += shown;
        cell(col_) = Cell::wide_left;
        cell(col_ + 1) = Cell::wide_right;
        col_ += 2;
        emit_position();
        return;
    }
}

// Wraps at column 80 as the console does, and takes apart any wide character the new
// one would cover only half of, so the terminal never shows half a glyph as garbage.
void Renderer::make_room(int width) {
    if (col_ + width - 1 > columns) {
        row_ = std::min(row_ + 1, rows);
        col_ = 1;
        emit_position();
    }
    const int first = col_;
    const int last = col_ + width - 1;
    bool moved = false;
    if (cell(first) == Cell::wide_right) {
        blank_pair(first - 1);
        moved = true;
    }
    if (cell(last) == Cell::wide_left) {
        blank_pair(last);
        moved = true;
    }
    if (moved) emit_position();
}

void Renderer::blank_pair(int left_col) {
    emit_position(row_, left_col);
    out_ += "  ";
    cell(left_col) = Cell::narrow;
    cell(left_col + 1) = Cell::narrow;
}

void Renderer::one_column(std::string_view shown) {
    make_room(1);
    out_ += shown;
    cell(col_) = Cell::narrow;
    ++col_;
}

void Renderer::two_columns(std::string_view shown, bool wide_cell) {
    make_room(2);
    out_ += shown;
    cell(col_) = wide_cell ? Cell::wide_left : Cell::narrow;
    cell(col_ + 1) = wide_cell ? Cell::wide_right : Cell::narrow;
    col_ += 2;
}
