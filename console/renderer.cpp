#include "console/renderer.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr Glyph glyph_table[] = {
#include "console/glyph_table.inc"
};

bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool is_half_width_katakana(std::uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Shown for a code no character set has: the geta mark, two columns on every terminal.
constexpr std::string_view no_glyph_utf8 = "\u3013";
constexpr std::string_view no_glyph_euc = "\xA2\xAE";
// Shown, one column wide, for a byte that is not a character at all.
constexpr std::uint8_t stray_byte = '?';

// The console's own frame pieces.
constexpr std::uint8_t frame_lead = 0x86;
constexpr std::uint8_t frame_horizontal_trail = 0xA3;
constexpr std::uint8_t frame_vertical_trail = 0xA5;

// Code page 932 and JIS X 0208 have no frame pieces of the console's own; their
// box-drawing heavy lines (row 8) stand in for them on Shift-JIS and EUC-JP terminals.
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

std::string letters_and_digits_upper(std::string_view codeset) {
    std::string name;
    for (char c : codeset)
        if (std::isalnum(static_cast<unsigned char>(c))) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool is_colour_parameter(int n) { return (n >= 30 && n <= 49) || (n >= 90 && n <= 107); }

// The Shift-JIS code the terminal gets for a code of the stream.
void terminal_code(std::uint8_t& lead, std::uint8_t& trail) {
    if (lead == frame_lead && (trail == frame_horizontal_trail || trail == frame_vertical_trail)) {
        trail = trail == frame_horizontal_trail ? sjis_horizontal_trail : sjis_vertical_trail;
        lead = sjis_line_lead;
    }
}

// Shift-JIS to EUC-JP through the JIS X 0208 row and cell; false for codes past row 94.
bool to_euc(std::uint8_t lead, std::uint8_t trail, char out[2]) {
    int row2 = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;
    int cell;
    if (trail < 0x9F) {
        row2 -= 1;
        cell = trail - (trail < 0x7F ? 0x1F : 0x20);
    } else {
        cell = trail - 0x7E;
    }
    if (row2 < 0x21 || row2 > 0x7E || cell < 0x21 || cell > 0x7E) return false;
    out[0] = static_cast<char>(row2 | 0x80);
    out[1] = static_cast<char>(cell | 0x80);
    return true;
}

}  // namespace

TerminalCharset charset_for_codeset(std::string_view codeset) {
    const std::string name = letters_and_digits_upper(codeset);
    for (std::string_view sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"})
        if (name == sjis) return TerminalCharset::shift_jis;
    for (std::string_view euc : {"EUCJP", "EUCJPMS", "EUCJISX0213", "UJIS", "CP51932"})
        if (name == euc) return TerminalCharset::euc_jp;
    return TerminalCharset::utf8;
}

bool codeset_shows_japanese(std::string_view codeset) {
    const std::string name = letters_and_digits_upper(codeset);
    if (name.empty() || name == "UTF8" || name == "ANSIX341968" || name == "ASCII" || name == "USASCII" ||
        name == "646")
        return true;
    return charset_for_codeset(codeset) != TerminalCharset::utf8;
}

const Glyph& glyph_for(std::uint8_t lead, std::uint8_t trail) {
    int lead_index = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    int trail_index = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    return glyph_table[lead_index * 188 + trail_index];
}

Renderer::Renderer(ByteOutput& terminal, TerminalCharset charset, AmbiguousWidth ambiguous, RenderOptions options)
    : terminal_(terminal), charset_(charset), ambiguous_(ambiguous), options_(options) {}

void Renderer::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) byte(b);
    flush();
}

void Renderer::flush() {
    if (out_used_ == 0) return;
    const std::size_t n = out_used_;
    out_used_ = 0;
    terminal_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out_.data()), n));
}

void Renderer::emit(char c) {
    if (!output_on_) return;
    if (out_used_ == out_.size()) flush();
    out_[out_used_++] = c;
}

void Renderer::emit(std::string_view bytes) {
    if (!output_on_) return;
    if (out_used_ + bytes.size() > out_.size()) flush();
    std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<std::ptrdiff_t>(out_used_));
    out_used_ += bytes.size();
}

void Renderer::emit_position(int row, int col) { emit(seq::csi(row, col, seq::CUP).view()); }

void Renderer::emit_rendition(std::uint8_t rendition) {
    seq::Sequence sgr = seq::csi().number(seq::SGR_reset);
    const std::string_view p = renditions_[rendition].view();
    if (!p.empty()) sgr.add(seq::separator).add(p);
    emit(sgr.add(seq::SGR).view());
}

void Renderer::byte(std::uint8_t b) {
    switch (parse_) {
    case Parse::escape:
        if (b == seq::CSI_intro) {
            parse_ = Parse::control_sequence;
            parameter_count_ = 0;
        } else {
            parse_ = Parse::text;  // the stream sends no other escape; drop it
        }
        return;
    case Parse::control_sequence:
        if (seq::is_parameter_byte(b) || seq::is_intermediate_byte(b)) {
            if (parameter_count_ < parameters_.size()) parameters_[parameter_count_++] = static_cast<char>(b);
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
        emit(static_cast<char>(b));
    } else if (b == seq::CR) {
        col_ = 1;
        emit(static_cast<char>(b));
    } else if (b == seq::LF) {
        // Positioned rather than sent, so the terminal's own newline mapping cannot move
        // the column.
        row_ = std::min(row_ + 1, rows);
        col_ = std::min(col_, columns);
        emit_position();
    } else if (seq::is_c0_or_del(b)) {
        // no other control byte is shown
    } else if (b < 0x80 || is_half_width_katakana(b)) {
        one_column(b);
    } else if (is_lead(b)) {
        lead_ = b;
    } else {
        one_column(stray_byte);
    }
}

void Renderer::control_sequence(char final_byte) {
    const std::string_view p(parameters_.data(), parameter_count_);
    if (!p.empty() && p.front() == seq::private_marker) {
        private_mode(p, final_byte);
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
            emit(seq::csi(seq::ED_whole_display, seq::ED).view());
            row_ = col_ = 1;
            emit_position();
            cells_.fill(CellState{});
            lowest_row_ = 0;
        }
        break;
    case seq::SGR:
        select_rendition(p);
        break;
    default:
        break;  // nothing else is sent to the terminal
    }
}

// The console keeps one attribute at a time: reset first, so a blink or an underline
// never outlives the text it was set for.
void Renderer::select_rendition(std::string_view p) {
    Rendition wanted;
    auto keep = [&](std::string_view number) {
        if (wanted.length != 0 && wanted.length < wanted.parameters.size()) wanted.parameters[wanted.length++] = seq::separator;
        for (char c : number)
            if (wanted.length < wanted.parameters.size()) wanted.parameters[wanted.length++] = c;
    };
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(seq::separator, start);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view number = p.substr(start, end - start);
        const int value = parameter(number, 0);
        const bool dropped = number.empty() || value == seq::SGR_reset || (!options_.colour && is_colour_parameter(value));
        if (!dropped) keep(number);
        start = end + 1;
    }
    std::size_t slot = 0;
    if (wanted.length != 0) {
        slot = rendition_slots;
        for (std::size_t i = 1; i < rendition_count_; ++i)
            if (renditions_[i].view() == wanted.view()) slot = i;
        if (slot == rendition_slots) {
            // A stream with more renditions than this reuses the last slot; only a repaint
            // could then show an older one differently.
            slot = rendition_count_ < rendition_slots ? rendition_count_++ : rendition_slots - 1;
            renditions_[slot] = wanted;
        }
    }
    rendition_ = static_cast<std::uint8_t>(slot);
    emit_rendition(rendition_);
}

// DEC private modes (the entry and exit controls) go through as they are.
void Renderer::private_mode(std::string_view p, char final_byte) {
    if (final_byte != seq::SM && final_byte != seq::RM) return;
    emit(seq::csi().add(p).add(final_byte).view());
    const int mode = parameter(p.substr(1), 0);
    if (mode == seq::DECAWM) auto_wrap_set_ = final_byte == seq::SM;
    if (mode == seq::DECTCEM) cursor_shown_set_ = final_byte == seq::SM;
}

void Renderer::mark(int width, Cell first, std::uint16_t code) {
    CellState& left = cell(col_);
    left = {first, rendition_, code};
    if (width == 2) {
        const Cell second = first == Cell::wide_left ? Cell::wide_right : Cell::padded_right;
        cell(col_ + 1) = {second, rendition_, code};
    }
    lowest_row_ = std::max(lowest_row_, row_);
    col_ += width;
}

void Renderer::emit_narrow(std::uint16_t code) {
    const auto b = static_cast<std::uint8_t>(code);
    if (!is_half_width_katakana(b)) {
        emit(static_cast<char>(b));
        return;
    }
    switch (charset_) {
    case TerminalCharset::shift_jis:
        emit(static_cast<char>(b));
        break;
    case TerminalCharset::euc_jp:
        emit(static_cast<char>(seq::SS2_8bit));
        emit(static_cast<char>(b));
        break;
    case TerminalCharset::utf8: {
        const unsigned u = 0xFF61 + (b - 0xA1);  // U+FF61..U+FF9F, one column everywhere
        const char utf8[3] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (u & 0x3F))};
        emit(std::string_view(utf8, 3));
        break;
    }
    }
}

// The bytes of a two-byte character at row, col, two columns in every width mode.
void Renderer::emit_two_byte(std::uint8_t lead, std::uint8_t trail, int row, int col) {
    const Glyph& g = glyph_for(lead, trail);
    char code[2];
    std::string_view shown;
    if (charset_ == TerminalCharset::utf8) {
        shown = g.kind == GlyphKind::unmapped ? no_glyph_utf8 : std::string_view(g.utf8, g.length);
    } else {
        std::uint8_t l = lead, t = trail;
        terminal_code(l, t);
        if (charset_ == TerminalCharset::shift_jis) {
            code[0] = static_cast<char>(l);
            code[1] = static_cast<char>(t);
            shown = std::string_view(code, 2);
        } else {
            shown = to_euc(l, t, code) ? std::string_view(code, 2) : no_glyph_euc;
        }
    }
    const bool ambiguous = g.kind == GlyphKind::ambiguous || g.kind == GlyphKind::line;
    if (!ambiguous || ambiguous_ == AmbiguousWidth::wide) {
        emit(shown);
    } else if (ambiguous_ == AmbiguousWidth::narrow) {
        // Padded to two columns; a line piece twice, so edges run on without gaps.
        emit(shown);
        if (g.kind == GlyphKind::line) {
            emit(shown);
        } else {
            emit(static_cast<char>(seq::SP));
        }
    } else {
        // Right on both kinds: blank the second column, put the glyph in the first, and
        // place the cursor after the pair whatever width the terminal gave it.
        emit_position(row, col + 1);
        emit(static_cast<char>(seq::SP));
        emit_position(row, col);
        emit(shown);
        emit_position(row, col + 2);
    }
}

void Renderer::two_byte(std::uint8_t lead, std::uint8_t trail) {
    make_room(2);
    emit_two_byte(lead, trail, row_, col_);
    const GlyphKind kind = glyph_for(lead, trail).kind;
    const bool padded =
        ambiguous_ == AmbiguousWidth::narrow && (kind == GlyphKind::ambiguous || kind == GlyphKind::line);
    mark(2, padded ? Cell::padded_left : Cell::wide_left, static_cast<std::uint16_t>(lead << 8 | trail));
}

void Renderer::one_column(std::uint16_t code) {
    make_room(1);
    emit_narrow(code);
    mark(1, Cell::narrow, code);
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
    if (cell(first).kind == Cell::wide_right) {
        blank_pair(first - 1);
        moved = true;
    }
    if (cell(last).kind == Cell::wide_left) {
        blank_pair(last);
        moved = true;
    }
    if (moved) emit_position();
}

void Renderer::blank_pair(int left_col) {
    emit_position(row_, left_col);
    emit(static_cast<char>(seq::SP));
    emit(static_cast<char>(seq::SP));
    cell(left_col) = {Cell::narrow, rendition_, seq::SP};
    cell(left_col + 1) = {Cell::narrow, rendition_, seq::SP};
    lowest_row_ = std::max(lowest_row_, row_);
}

void Renderer::repaint() {
    if (auto_wrap_set_) emit(seq::decset(seq::DECAWM).view());
    if (cursor_shown_set_) emit(seq::decset(seq::DECTCEM).view());
    emit_rendition(0);
    emit(seq::csi(seq::ED_whole_display, seq::ED).view());
    std::uint8_t emitted = 0;
    for (int row = 1; row <= rows; ++row) {
        bool positioned = false;
        for (int col = 1; col <= columns;) {
            const CellState& here = cell(row, col);
            if (here.kind == Cell::blank || here.kind == Cell::wide_right) {
                positioned = false;
                ++col;
                continue;
            }
            if (!positioned) emit_position(row, col);
            positioned = true;
            if (here.rendition != emitted) emit_rendition(emitted = here.rendition);
            const bool pair = col < columns && (here.kind == Cell::wide_left ||
                                                (here.kind == Cell::padded_left && cell(row, col + 1).kind == Cell::padded_right &&
                                                 cell(row, col + 1).code == here.code));
            if (pair) {
                emit_two_byte(static_cast<std::uint8_t>(here.code >> 8), static_cast<std::uint8_t>(here.code), row, col);
                col += 2;
                continue;
            }
            if (here.kind == Cell::narrow) {
                emit_narrow(here.code);
            } else {
                // Half of a padded pair whose other half was written over: on a terminal
                // with one-column ambiguous characters that half shows its own glyph.
                const Glyph& g = glyph_for(static_cast<std::uint8_t>(here.code >> 8), static_cast<std::uint8_t>(here.code));
                const bool glyph_shown = ambiguous_ == AmbiguousWidth::narrow &&
                                         (here.kind == Cell::padded_left || g.kind == GlyphKind::line) &&
                                         charset_ == TerminalCharset::utf8;
                if (glyph_shown) {
                    emit(std::string_view(g.utf8, g.length));
                } else {
                    emit(static_cast<char>(seq::SP));
                }
            }
            ++col;
        }
    }
    emit_rendition(rendition_);
    emit_position(row_, std::min(col_, columns));
    flush();
}

seq::Sequence Renderer::farewell() const {
    seq::Sequence bytes = seq::csi(seq::SGR_reset, seq::SGR);
    bytes.add(seq::decset(seq::DECTCEM).view());
    bytes.add(seq::csi(std::max(lowest_row_, 1), 1, seq::CUP).view());
    bytes.add(static_cast<char>(seq::CR)).add(static_cast<char>(seq::LF));
    return bytes;
}
