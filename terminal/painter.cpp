#include "terminal/painter.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "terminal/control_parameters.hpp"
#include "terminal/encoder.hpp"
#include "vocabulary/shift_jis.hpp"

namespace {

bool is_colour_parameter(int n) { return (n >= 30 && n <= 49) || (n >= 90 && n <= 107); }

bool is_digit(Byte b) { return b >= '0' && b <= '9'; }

// A position's two numbers as the stream sends nearly all of them, one or two digits each
// ("5;3", "12;40"), read straight; false for any other shape, which read_parameters takes.
bool two_short_numbers(std::span<const Byte> p, int& first, int& second) {
    const std::size_t n = p.size();
    if (n < 3 || n > 5) return false;
    const std::size_t separator = p[1] == seq::separator ? 1 : 2;
    if (p[separator] != seq::separator || n - separator - 1 > 2 || n - separator - 1 == 0) return false;
    const auto number = [](std::span<const Byte> digits, int& value) {
        if (!is_digit(digits[0]) || (digits.size() == 2 && !is_digit(digits[1]))) return false;
        value = digits.size() == 2 ? (digits[0] - '0') * 10 + (digits[1] - '0') : digits[0] - '0';
        return true;
    };
    int a = 0, b = 0;
    if (!number(p.first(separator), a) || !number(p.subspan(separator + 1), b)) return false;
    first = a;
    second = b;
    return true;
}

}  // namespace

// ---- Characters ---------------------------------------------------------------------------

void Painter::put_narrow(Byte code) { out_.written_to(encoder::put_narrow(charset_, code, out_.next())); }

void Painter::put_glyph(Byte lead, Byte trail, const Glyph& g) {
    out_.written(encoder::put_glyph(charset_, lead, trail, g, out_.next()));
}

// ---- Corners ------------------------------------------------------------------------------

// A padded corner joins the edge that follows it: its padding shows one column of the
// horizontal edge, as a padded edge piece shows it, where an edge stands right of it, and
// a blank elsewhere. Every drawing of a corner's padding puts it here.
void Painter::put_corner_padding(bool edge_after) {
    if (!edge_after) {
        out_.put(seq::SP);
        return;
    }
    const Glyph& edge = glyph_for(sjis::frame_lead, sjis::frame_horizontal_trail);
    put_glyph(sjis::frame_lead, sjis::frame_horizontal_trail, edge);
}

// Before something is written at the cursor right after a padded corner: the padding shows
// an edge piece exactly while an edge stands here. Always by position, so the bytes are the
// same however the stream comes in pieces.
void Painter::join_corner_before(bool edge_comes) {
    if (!padded_corner_at(model_.row, model_.col - 1) || edge_at(model_.row, model_.col) == edge_comes) return;
    out_.put_position(model_.row, model_.col - 1);
    put_corner_padding(edge_comes);
}

// ---- Control bytes ------------------------------------------------------------------------

void Painter::control(Byte b) {
    out_.ready();
    if (b == seq::LF) {
        line_feed();
        return;
    }
    if (b == seq::CR) model_.col = 1;
    out_.put(b);
}

// Positioned rather than sent, so the terminal's own newline mapping cannot move the column.
void Painter::line_feed() {
    model_.row = std::min(model_.row + 1, rows);
    model_.col = std::min(model_.col, columns);
    put_position();
}

// ---- Control sequences --------------------------------------------------------------------

// Every control sequence but the short cursor moves the inline path takes (painter_text.hpp).
void Painter::other_sequence(std::span<const Byte> p, Byte final_byte) {
    out_.ready();
    if (!p.empty() && p.front() == seq::private_marker) {
        private_mode(p, final_byte);
        return;
    }
    switch (final_byte) {
    case seq::CUP: {
        // Read into two numbers, not an array: a function with an array on its stack sets
        // and checks a guard at every call, and every sequence comes here.
        int row = 0, col = 0;
        if (!two_short_numbers(p, row, col))
            read_parameters<2>(p, [&](std::size_t field, int value) { (field == 0 ? row : col) = value; });
        model_.row = std::clamp(row, 1, rows);
        model_.col = std::clamp(col, 1, columns);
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
            out_.put(seq::erase_display.bytes());
            model_.row = model_.col = 1;
            model_.clear();
            blanks_shown_ = out_.on();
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
void Painter::select_rendition(std::span<const Byte> p) {
    // The stream sends a handful of renditions over and over: one whose parameters were
    // seen as they stand goes to the slot they came to then. (Not the last slot, which a
    // stream with more renditions than slots uses for each new one.)
    std::uint64_t sent = 0;
    const bool keyed = p.size() <= sizeof sent;
    for (const Byte b : p.first(keyed ? p.size() : 0)) sent = sent << 8 | b;
    if (keyed) {
        for (const SentRendition& known : sent_renditions_) {
            if (known.length != p.size() || known.bytes != sent) continue;
            model_.rendition = known.slot;
            std::memcpy(out_.next(), known.sent.data(), known.sent.size());  // the step's room holds it
            out_.written(known.sent_length);
            return;
        }
    }
    CellModel::Rendition wanted;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != seq::separator) continue;
        const std::span<const Byte> number = p.subspan(start, i - start);
        start = i + 1;
        const int value = first_parameter(number);
        if (number.empty() || value == seq::SGR_reset || (!options_.colour && is_colour_parameter(value))) continue;
        const auto keep = [&](Byte b) {
            if (wanted.length < wanted.parameters.size()) wanted.parameters[wanted.length++] = b;
        };
        if (wanted.length != 0) keep(seq::separator);
        for (Byte b : number) keep(b);
    }
    model_.rendition = model_.slot_of(wanted);
    const Byte* const put = out_.next();
    put_rendition(model_.rendition);
    const auto put_length = static_cast<std::size_t>(out_.next() - put);
    if (keyed && model_.rendition != CellModel::rendition_slots - 1 && put_length <= SentRendition{}.sent.size()) {
        SentRendition& known = sent_renditions_[next_sent_];
        known = {sent, static_cast<std::uint8_t>(p.size()), model_.rendition, static_cast<std::uint8_t>(put_length), {}};
        std::memcpy(known.sent.data(), put, put_length);
        next_sent_ = static_cast<std::uint8_t>((next_sent_ + 1) % sent_renditions_.size());
    }
}

// DEC private modes (the entry and exit controls) go through as they are.
void Painter::private_mode(std::span<const Byte> p, Byte final_byte) {
    if (final_byte != seq::SM && final_byte != seq::RM) return;
    out_.put(seq::ESC);
    out_.put(seq::CSI_intro);
    out_.put(p);
    out_.put(final_byte);
    const int mode = first_parameter(p.subspan(1));
    if (mode == seq::DECAWM) model_.auto_wrap_set = final_byte == seq::SM;
    if (mode == seq::DECTCEM) model_.cursor_shown_set = final_byte == seq::SM;
}
