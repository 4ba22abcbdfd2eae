#include "terminal/renderer.hpp"

#include <algorithm>
#include <cstring>

#include "terminal/control_parameters.hpp"
#include "terminal/encoder.hpp"
#include "vocabulary/shift_jis.hpp"

namespace {

bool is_colour_parameter(int n) { return (n >= 30 && n <= 49) || (n >= 90 && n <= 107); }

}  // namespace

Renderer::Renderer(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options)
    : terminal_(terminal), charset_(charset), ambiguous_(ambiguous), options_(options) {}

// ---- Output -------------------------------------------------------------------------------

void Renderer::put(std::string_view bytes) {
    std::memcpy(out_.data() + out_used_, bytes.data(), bytes.size());
    out_used_ += bytes.size();
}

// Written through a pointer of its own, so the compiler keeps it in a register.
void Renderer::put_position(int row, int col) {
    char* const start = out_.data() + out_used_;
    char* o = start;
    *o++ = static_cast<char>(seq::ESC);
    *o++ = seq::CSI_intro;
    o = seq::put_decimal(o, row);
    *o++ = seq::separator;
    o = seq::put_decimal(o, col);
    *o++ = seq::CUP;
    out_used_ += static_cast<std::size_t>(o - start);
}

void Renderer::put_rendition(std::uint8_t rendition) {
    char* const start = out_.data() + out_used_;
    char* o = start;
    *o++ = static_cast<char>(seq::ESC);
    *o++ = seq::CSI_intro;
    o = seq::put_decimal(o, seq::SGR_reset);
    const std::string_view p = model_.parameters(rendition);
    if (!p.empty()) {
        *o++ = seq::separator;
        std::memcpy(o, p.data(), p.size());
        o += p.size();
    }
    *o++ = seq::SGR;
    out_used_ += static_cast<std::size_t>(o - start);
}

void Renderer::put_narrow(Byte code) {
    char* const start = out_.data() + out_used_;
    out_used_ += static_cast<std::size_t>(encoder::put_narrow(charset_, code, start) - start);
}

// ---- Text ---------------------------------------------------------------------------------

void Renderer::control(Byte b) {
    ready();
    if (b == seq::LF) {
        line_feed();
        return;
    }
    if (b == seq::CR) model_.col = 1;
    put(b);
}

// Positioned rather than sent, so the terminal's own newline mapping cannot move the column.
void Renderer::line_feed() {
    model_.row = std::min(model_.row + 1, rows);
    model_.col = std::min(model_.col, columns);
    put_position();
}

// Wraps at column 80 as the console does, and takes apart any wide character the new
// one would cover only half of, so the terminal never shows half a glyph as garbage.
void Renderer::make_room(int width) {
    if (model_.col + width - 1 > columns) {
        model_.row = std::min(model_.row + 1, rows);
        model_.col = 1;
        put_position();
    }
    const int first = model_.col;
    const int last = model_.col + width - 1;
    bool moved = false;
    if (model_.cell(first).kind == Cell::wide_right) {
        blank_pair(first - 1);
        moved = true;
    }
    if (model_.cell(last).kind == Cell::wide_left) {
        blank_pair(last);
        moved = true;
    }
    if (moved) put_position();
}

void Renderer::blank_pair(int left_col) {
    put_position(model_.row, left_col);
    put(seq::SP);
    put(seq::SP);
    model_.cell(left_col) = {Cell::narrow, model_.rendition, seq::SP};
    model_.cell(left_col + 1) = {Cell::narrow, model_.rendition, seq::SP};
    model_.lowest_row = std::max(model_.lowest_row, model_.row);
}

// Drawn for either width, an ambiguous character shows on a one-column terminal as its
// glyph and a blank: where the padding is more than a blank (a frame piece again, or the
// edge after a corner), only that cell is drawn again; a two-column terminal shows all
// of it as it would have anyway.
void Renderer::settle_ambiguous_width(AmbiguousWidth found) {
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
            const auto lead = static_cast<Byte>(left.code >> 8);
            const auto trail = static_cast<Byte>(left.code);
            const Glyph& g = glyph_for(lead, trail);
            if (!is_ambiguous(g)) continue;
            left.kind = Cell::padded_left;
            right.kind = Cell::padded_right;
            ++col;
        }
    // Then the paddings, with every pair known padded, so a corner sees the edge after it.
    for (int row = 1; row <= rows; ++row)
        for (int col = 2; col <= columns; ++col) {
            const CellState& here = model_.cell(row, col);
            if (here.kind != Cell::padded_right) continue;
            const auto lead = static_cast<Byte>(here.code >> 8);
            const auto trail = static_cast<Byte>(here.code);
            const Glyph& g = glyph_for(lead, trail);
            const bool joined = padded_corner_at(row, col) && edge_at(row, col + 1);
            if (g.kind != GlyphKind::line && !joined) continue;
            ready();
            if (here.rendition != emitted) put_rendition(emitted = here.rendition);
            put_position(row, col);
            if (joined) {
                put_edge_piece();
            } else {
                out_used_ += encoder::put_glyph(charset_, lead, trail, g, out_.data() + out_used_);
            }
            drawn = true;
        }
    if (!drawn) return;
    ready();
    if (emitted != model_.rendition) put_rendition(model_.rendition);
    put_position(model_.row, std::min(model_.col, columns));
    flush();
}

// ---- Corners ------------------------------------------------------------------------------

bool Renderer::edge_at(int row, int col) const {
    if (col > columns) return false;
    const CellState& c = model_.cell(row, col);
    return (c.kind == Cell::padded_left || c.kind == Cell::wide_left) && c.code == sjis::frame_horizontal_code;
}

bool Renderer::padded_corner_at(int row, int col) const {
    if (col < 1 || col > columns || ambiguous_ != AmbiguousWidth::narrow) return false;
    const CellState& c = model_.cell(row, col);
    return c.kind == Cell::padded_right && c.code == (sjis::corner_lead << 8 | sjis::corner_trail);
}

// One column of the horizontal edge, as a padded edge piece shows it.
void Renderer::put_edge_piece() {
    const Glyph& g = glyph_for(sjis::frame_lead, sjis::frame_horizontal_trail);
    out_used_ += encoder::put_glyph(charset_, sjis::frame_lead, sjis::frame_horizontal_trail, g, out_.data() + out_used_);
}

// Before something is written at the cursor right after a padded corner: the padding shows
// an edge piece exactly while an edge stands here. Always by position, so the bytes are the
// same however the stream comes in pieces.
void Renderer::join_corner_before(bool edge_comes) {
    if (!padded_corner_at(model_.row, model_.col - 1) || edge_at(model_.row, model_.col) == edge_comes) return;
    put_position(model_.row, model_.col - 1);
    if (edge_comes) {
        put_edge_piece();
    } else {
        put(seq::SP);
    }
}

// ---- Control sequences --------------------------------------------------------------------

void Renderer::sequence(std::string_view p, char final_byte) {
    ready();
    if (!p.empty() && p.front() == seq::private_marker) {
        private_mode(p, final_byte);
        return;
    }
    switch (final_byte) {
    case seq::CUP: {
        const std::array<int, 2> at = first_parameters<2>(p);
        model_.row = std::clamp(at[0], 1, rows);
        model_.col = std::clamp(at[1], 1, columns);
        put_position();
        break;
    }
    case seq::CUD:
        model_.row = std::min(model_.row + std::max(first_parameter(p), 1), rows);
        model_.col = std::min(model_.col, columns);
        put_position();
        break;
    case seq::CUB:
        model_.col = std::max(std::min(model_.col, columns) - std::max(first_parameter(p), 1), 1);
        put_position();
        break;
    case seq::ED:
        if (first_parameter(p) == seq::ED_whole_display) {
            // Homes the cursor as the console does (many terminals leave it in place on
            // ED 2, and some leave cells behind).
            put(seq::erase_display.view());
            model_.row = model_.col = 1;
            model_.clear();
            blanks_shown_ = output_on_;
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
    CellModel::Rendition wanted;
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
        const int value = first_parameter(number);
        const bool dropped = number.empty() || value == seq::SGR_reset || (!options_.colour && is_colour_parameter(value));
        if (!dropped) keep(number);
        start = end + 1;
    }
    model_.rendition = model_.slot_of(wanted);
    put_rendition(model_.rendition);
}

// DEC private modes (the entry and exit controls) go through as they are.
void Renderer::private_mode(std::string_view p, char final_byte) {
    if (final_byte != seq::SM && final_byte != seq::RM) return;
    put(seq::ESC);
    put(seq::CSI_intro);
    put(p);
    put(final_byte);
    const int mode = first_parameter(p.substr(1));
    if (mode == seq::DECAWM) model_.auto_wrap_set = final_byte == seq::SM;
    if (mode == seq::DECTCEM) model_.cursor_shown_set = final_byte == seq::SM;
}

seq::Sequence Renderer::farewell() const {
    seq::Sequence bytes = seq::csi(seq::SGR_reset, seq::SGR);
    bytes.add(seq::decset(seq::DECTCEM).view());
    bytes.add(seq::csi(std::max(model_.lowest_row, 1), 1, seq::CUP).view());
    bytes.add(static_cast<char>(seq::CR)).add(static_cast<char>(seq::LF));
    return bytes;
}
