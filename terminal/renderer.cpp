#include "terminal/renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "terminal/shift_jis.hpp"

namespace {

// std::bit_cast where the library has it; the compilers' own builtin (GCC, Clang and MSVC
// all have it) where an older library does not.
template <class To, class From>
constexpr To bits_of(const From& from) {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

}  // namespace

namespace {

constexpr Glyph glyph_table[] = {
#include "terminal/glyph_table.inc"
};

using sjis::is_half_width_katakana;
using sjis::is_lead;
using sjis::is_trail;

// Where a code's glyph is: 188 entries per lead byte, one per trail byte, looked up
// rather than worked out, so a run of text goes without a branch per byte for it.
constexpr int trails_per_lead = sjis::trails_per_lead;
constexpr auto glyph_row = [] {
    std::array<std::uint16_t, 256> row{};
    for (int b = 0; b < 256; ++b) {
        if (!is_lead(static_cast<std::uint8_t>(b))) continue;
        row[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>((b <= 0x9F ? b - 0x81 : b - 0xE0 + 31) * trails_per_lead);
    }
    return row;
}();
constexpr auto glyph_column = [] {
    std::array<std::uint8_t, 256> column{};
    for (int b = 0; b < 256; ++b) {
        if (!is_trail(static_cast<std::uint8_t>(b))) continue;
        column[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b < 0x7F ? b - 0x40 : b - 0x41);
    }
    return column;
}();
static_assert(std::size(glyph_table) == sjis::two_byte_codes);

// What a byte of text is, in one look-up.
enum class ByteKind : std::uint8_t {
    shown,            // one column: printable ASCII, half-width katakana
    lead,             // the first byte of a two-byte code
    stray,            // not a character: shown as stray_byte
    escape,           // starts a control sequence
    bell,             // passed on
    carriage_return,  // column 1
    line_feed,        // a row down
    unshown,          // any other control byte: not shown
};
constexpr auto byte_kinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        ByteKind kind = ByteKind::stray;
        if (b == seq::ESC) kind = ByteKind::escape;
        else if (b == seq::BEL) kind = ByteKind::bell;
        else if (b == seq::CR) kind = ByteKind::carriage_return;
        else if (b == seq::LF) kind = ByteKind::line_feed;
        else if (seq::is_c0_or_del(b)) kind = ByteKind::unshown;
        else if (b < 0x80 || is_half_width_katakana(b)) kind = ByteKind::shown;
        else if (is_lead(b)) kind = ByteKind::lead;
        kinds[static_cast<std::size_t>(i)] = kind;
    }
    return kinds;
}();

// Shown for a code no character set has: the geta mark, two columns on every terminal.
constexpr std::string_view no_glyph_utf8 = "\u3013";
constexpr std::string_view no_glyph_euc = "\xA2\xAE";
// Shown, one column wide, for a byte that is not a character at all.
constexpr std::uint8_t stray_byte = '?';

using sjis::frame_horizontal_trail;
using sjis::frame_lead;
using sjis::frame_vertical_trail;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first parameters of a control sequence, each its digits up to 9999; 0 for one that
// is missing, empty or holds anything but digits. One pass, most sequences having one or two.
template <std::size_t count>
std::array<int, count> first_parameters(std::string_view parameters) {
    std::array<int, count> values{};
    std::size_t field = 0;
    int value = 0;
    bool digits_only = true;
    for (char c : parameters) {
        if (c == seq::separator) {
            values[field] = digits_only ? value : 0;
            if (++field == count) return values;
            value = 0;
            digits_only = true;
        } else if (is_digit(c)) {
            value = std::min(value * 10 + (c - '0'), 9999);
        } else {
            digits_only = false;
        }
    }
    values[field] = digits_only ? value : 0;
    return values;
}

int first_parameter(std::string_view parameters) { return first_parameters<1>(parameters)[0]; }

bool is_colour_parameter(int n) { return (n >= 30 && n <= 49) || (n >= 90 && n <= 107); }

// The Shift-JIS code the terminal gets for a code of the stream.
void terminal_code(std::uint8_t& lead, std::uint8_t& trail) {
    if (lead == frame_lead && (trail == frame_horizontal_trail || trail == frame_vertical_trail)) {
        trail = trail == frame_horizontal_trail ? sjis::line_horizontal_trail : sjis::line_vertical_trail;
        lead = sjis::line_lead;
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

const Glyph& glyph_for(std::uint8_t lead, std::uint8_t trail) {
    return glyph_table[glyph_row[lead] + glyph_column[trail]];
}

Renderer::Renderer(platform::ByteOutput& terminal, Charset charset, AmbiguousWidth ambiguous, RenderOptions options)
    : terminal_(terminal), charset_(charset), ambiguous_(ambiguous), options_(options) {}

void Renderer::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) p = parse_ == Parse::text ? text(p, end) : sequence(p, end);
    flush();
}

void Renderer::flush() {
    if (out_used_ == 0) return;
    const std::size_t n = out_used_;
    out_used_ = 0;
    // Off: the model kept up, and what the steps put out is dropped here.
    if (!output_on_) return;
    terminal_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out_.data()), n));
}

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
    const std::string_view p = renditions_[rendition].view();
    if (!p.empty()) {
        *o++ = seq::separator;
        std::memcpy(o, p.data(), p.size());
        o += p.size();
    }
    *o++ = seq::SGR;
    out_used_ += static_cast<std::size_t>(o - start);
}

// Text, with the control sequences that come whole in this piece, until the piece ends or
// a control sequence runs on into the next.
const std::uint8_t* Renderer::text(const std::uint8_t* p, const std::uint8_t* end) {
    if (lead_ != 0) {
        const std::uint8_t lead = lead_;
        lead_ = 0;
        ready();
        if (is_trail(*p)) {
            two_byte(lead, *p);
            return p + 1;
        }
        one_column(stray_byte);  // a lead byte without its trail
    }
    while (p != end) {
        ready();
        const std::uint8_t b = *p;
        const ByteKind kind = byte_kinds[b];
        // The kinds by how often they come: text, control sequences, the rest.
        if (kind == ByteKind::lead) {
            if (end - p == 1) {
                lead_ = b;  // its trail comes in the next piece
                return end;
            }
            if (!is_trail(p[1])) {
                one_column(stray_byte);
                ++p;
                continue;
            }
            const std::uint8_t* const after = two_byte_run(p, end);
            if (after != p) {
                p = after;
                continue;
            }
            two_byte(b, p[1]);
            p += 2;
        } else if (kind == ByteKind::escape) {
            p = escape(p, end);
        } else if (kind == ByteKind::shown) {
            const std::uint8_t* const after = ascii_run(p, end);
            if (after != p) {
                p = after;
                continue;
            }
            one_column(b);
            ++p;
        } else {
            switch (kind) {
            case ByteKind::stray:
                one_column(stray_byte);
                break;
            case ByteKind::bell:
                put(b);
                break;
            case ByteKind::carriage_return:
                col_ = 1;
                put(b);
                break;
            case ByteKind::line_feed:
                line_feed();
                break;
            case ByteKind::unshown:
            case ByteKind::lead:
            case ByteKind::shown:
            case ByteKind::escape:
                break;
            }
            ++p;
        }
    }
    return p;
}

// A run of two-byte characters at the cursor on one row, with no wide character there
// that they would cover only half of: the bulk of the text, taken in a tight loop with the
// cursor and the buffer in registers, for one character set at a time. Each character goes
// out as two_byte() would send it; the run ends before one it could not send so (a code
// with no glyph, or an ambiguous one while the width is unknown). Returns where it ends.
template <Charset charset>
const std::uint8_t* Renderer::two_byte_run(const std::uint8_t* p, const std::uint8_t* end) {
    // A cell as one 32-bit word (kind, rendition, code, in that order in memory), so each
    // is one store; where words are not laid out so, the run is left to two_byte().
    constexpr std::uint32_t code_shift = 16, rendition_shift = 8;
    if constexpr (bits_of<std::uint32_t>(CellState{Cell::wide_right, 5, 0x1234}) !=
                  (0x1234u << code_shift | 5u << rendition_shift | static_cast<std::uint32_t>(Cell::wide_right))) {
        return p;
    }
    if (col_ >= columns) return p;  // the next one wraps first
    const auto word = [](Cell kind) { return static_cast<std::uint32_t>(kind); };
    const std::uint32_t rendition = static_cast<std::uint32_t>(rendition_) << rendition_shift;
    const AmbiguousWidth width = ambiguous_;
    char* out = out_.data() + out_used_;
    char* const out_end = out_.data() + output_capacity - 2 * sizeof(Glyph);
    CellState* here = &cell(col_);
    CellState* const row_end = &cell(columns);  // a pair starts at column 79 at the latest
    const std::uint8_t* const start = p;
    const std::uint8_t* const last = end - 1;
    while (p < last && here < row_end && out < out_end) {
        const std::uint8_t lead = p[0];
        const std::uint8_t trail = p[1];
        if (byte_kinds[lead] != ByteKind::lead || !is_trail(trail)) break;
        if (here[0].kind == Cell::wide_right || here[1].kind == Cell::wide_left) break;
        const Glyph& g = glyph_for(lead, trail);
        const bool ambiguous = g.kind == GlyphKind::ambiguous || g.kind == GlyphKind::line;
        if (ambiguous && width == AmbiguousWidth::unknown) break;
        // What the terminal gets for the code, and a byte past it that the next one covers.
        char shown[sizeof(Glyph)];
        std::size_t length = 2;
        if constexpr (charset == Charset::utf8) {
            if (g.kind == GlyphKind::unmapped) break;
            std::memcpy(shown, &g, sizeof g);
            length = g.length;
        } else {
            std::uint8_t l = lead, t = trail;
            terminal_code(l, t);
            if constexpr (charset == Charset::shift_jis) {
                shown[0] = static_cast<char>(l);
                shown[1] = static_cast<char>(t);
            } else if (!to_euc(l, t, shown)) {
                break;
            }
            shown[2] = shown[3] = 0;
        }
        std::memcpy(out, shown, sizeof shown);
        out += length;
        std::uint32_t first = word(Cell::wide_left), second = word(Cell::wide_right);
        if (ambiguous && width == AmbiguousWidth::narrow) {
            // Padded to two columns; a line piece twice, so edges run on without gaps.
            if (g.kind == GlyphKind::line) {
                std::memcpy(out, shown, sizeof shown);
                out += length;
            } else {
                *out++ = static_cast<char>(seq::SP);
            }
            first = word(Cell::padded_left);
            second = word(Cell::padded_right);
        }
        const std::uint32_t code = static_cast<std::uint32_t>(lead << 8 | trail) << code_shift;
        const std::uint32_t cells[2] = {code | rendition | first, code | rendition | second};
        std::memcpy(static_cast<void*>(here), cells, sizeof cells);
        here += 2;
        p += 2;
    }
    if (p != start) {
        out_used_ = static_cast<std::size_t>(out - out_.data());
        col_ += static_cast<int>(p - start);
        lowest_row_ = std::max(lowest_row_, row_);
    }
    return p;
}

const std::uint8_t* Renderer::two_byte_run(const std::uint8_t* p, const std::uint8_t* end) {
    switch (charset_) {
    case Charset::utf8:
        return two_byte_run<Charset::utf8>(p, end);
    case Charset::shift_jis:
        return two_byte_run<Charset::shift_jis>(p, end);
    case Charset::euc_jp:
        return two_byte_run<Charset::euc_jp>(p, end);
    }
    return p;
}

// A run of printable ASCII at the cursor on one row, over no half of a wide character:
// each byte goes out as one_column() would send it. Returns where the run ends.
const std::uint8_t* Renderer::ascii_run(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint32_t code_shift = 16, rendition_shift = 8;
    if constexpr (bits_of<std::uint32_t>(CellState{Cell::narrow, 5, 0x1234}) !=
                  (0x1234u << code_shift | 5u << rendition_shift | static_cast<std::uint32_t>(Cell::narrow))) {
        return p;
    }
    if (col_ > columns) return p;  // the next one wraps first
    const std::uint32_t narrow = static_cast<std::uint32_t>(rendition_) << rendition_shift | static_cast<std::uint32_t>(Cell::narrow);
    char* out = out_.data() + out_used_;
    char* const out_end = out_.data() + output_capacity;
    CellState* here = &cell(col_);
    CellState* const row_end = &cell(columns) + 1;
    const std::uint8_t* const start = p;
    while (p < end && here < row_end && out < out_end) {
        const std::uint8_t b = *p;
        if (b < seq::SP || b >= seq::DEL || here->kind == Cell::wide_left || here->kind == Cell::wide_right) break;
        *out++ = static_cast<char>(b);
        const std::uint32_t cell = static_cast<std::uint32_t>(b) << code_shift | narrow;
        std::memcpy(static_cast<void*>(here), &cell, sizeof cell);
        ++here;
        ++p;
    }
    if (p != start) {
        out_used_ = static_cast<std::size_t>(out - out_.data());
        col_ += static_cast<int>(p - start);
        lowest_row_ = std::max(lowest_row_, row_);
    }
    return p;
}

// At an ESC: a control sequence that is whole in this piece is taken where it lies; one
// that runs on is collected byte by byte.
const std::uint8_t* Renderer::escape(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 2) {
        parse_ = Parse::escape;
        return end;
    }
    if (p[1] != seq::CSI_intro) return p + 2;  // the stream sends no other escape; dropped
    const std::uint8_t* const first = p + 2;
    const std::uint8_t* q = first;
    while (q != end && (seq::is_parameter_byte(*q) || seq::is_intermediate_byte(*q))) ++q;
    if (q == end) {
        parse_ = Parse::control_sequence;
        parameter_count_ = 0;
        for (const std::uint8_t* r = first; r != end; ++r) keep_parameter(*r);
        return end;
    }
    if (seq::is_final_byte(*q)) {
        const auto length = std::min(static_cast<std::size_t>(q - first), parameters_.size());
        control_sequence(std::string_view(reinterpret_cast<const char*>(first), length), static_cast<char>(*q));
    }
    return q + 1;
}

// The rest of a control sequence begun in an earlier piece.
const std::uint8_t* Renderer::sequence(const std::uint8_t* p, const std::uint8_t* end) {
    while (p != end && parse_ != Parse::text) {
        const std::uint8_t b = *p++;
        if (parse_ == Parse::escape) {
            if (b == seq::CSI_intro) {
                parse_ = Parse::control_sequence;
                parameter_count_ = 0;
            } else {
                parse_ = Parse::text;  // the stream sends no other escape; drop it
            }
        } else if (seq::is_parameter_byte(b) || seq::is_intermediate_byte(b)) {
            keep_parameter(b);
        } else {
            parse_ = Parse::text;
            if (seq::is_final_byte(b)) {
                ready();
                control_sequence(std::string_view(parameters_.data(), parameter_count_), static_cast<char>(b));
            }
        }
    }
    return p;
}

// Positioned rather than sent, so the terminal's own newline mapping cannot move the column.
void Renderer::line_feed() {
    row_ = std::min(row_ + 1, rows);
    col_ = std::min(col_, columns);
    put_position();
}

void Renderer::control_sequence(std::string_view p, char final_byte) {
    if (!p.empty() && p.front() == seq::private_marker) {
        private_mode(p, final_byte);
        return;
    }
    switch (final_byte) {
    case seq::CUP: {
        const std::array<int, 2> at = first_parameters<2>(p);
        row_ = std::clamp(at[0], 1, rows);
        col_ = std::clamp(at[1], 1, columns);
        put_position();
        break;
    }
    case seq::CUD:
        row_ = std::min(row_ + std::max(first_parameter(p), 1), rows);
        col_ = std::min(col_, columns);
        put_position();
        break;
    case seq::CUB:
        col_ = std::max(std::min(col_, columns) - std::max(first_parameter(p), 1), 1);
        put_position();
        break;
    case seq::ED:
        if (first_parameter(p) == seq::ED_whole_display) {
            // Home the cursor as the console does; many terminals leave it in place.
            put(seq::csi(seq::ED_whole_display, seq::ED).view());
            row_ = col_ = 1;
            put_position();
            clear_cells();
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
        const int value = first_parameter(number);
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
    put_rendition(rendition_);
}

// DEC private modes (the entry and exit controls) go through as they are.
void Renderer::private_mode(std::string_view p, char final_byte) {
    if (final_byte != seq::SM && final_byte != seq::RM) return;
    put(seq::ESC);
    put(seq::CSI_intro);
    put(p);
    put(final_byte);
    const int mode = first_parameter(p.substr(1));
    if (mode == seq::DECAWM) auto_wrap_set_ = final_byte == seq::SM;
    if (mode == seq::DECTCEM) cursor_shown_set_ = final_byte == seq::SM;
}

void Renderer::put_narrow(std::uint16_t code) {
    const auto b = static_cast<std::uint8_t>(code);
    if (!is_half_width_katakana(b)) {
        put(b);
        return;
    }
    switch (charset_) {
    case Charset::shift_jis:
        put(b);
        break;
    case Charset::euc_jp:
        put(seq::SS2_8bit);
        put(b);
        break;
    case Charset::utf8: {
        const unsigned u = 0xFF61 + (b - 0xA1);  // U+FF61..U+FF9F, one column everywhere
        put(static_cast<char>(0xE0 | (u >> 12)));
        put(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (u & 0x3F)));
        break;
    }
    }
}

// The bytes of a two-byte character at row, col, two columns in every width mode.
void Renderer::put_two_byte(std::uint8_t lead, std::uint8_t trail, const Glyph& g, int row, int col) {
    char code[2];
    std::string_view shown;
    if (charset_ == Charset::utf8) {
        shown = g.kind == GlyphKind::unmapped ? no_glyph_utf8 : std::string_view(g.utf8, g.length);
    } else {
        std::uint8_t l = lead, t = trail;
        terminal_code(l, t);
        if (charset_ == Charset::shift_jis) {
            code[0] = static_cast<char>(l);
            code[1] = static_cast<char>(t);
            shown = std::string_view(code, 2);
        } else {
            shown = to_euc(l, t, code) ? std::string_view(code, 2) : no_glyph_euc;
        }
    }
    const bool ambiguous = g.kind == GlyphKind::ambiguous || g.kind == GlyphKind::line;
    if (!ambiguous || ambiguous_ == AmbiguousWidth::wide) {
        put(shown);
    } else if (ambiguous_ == AmbiguousWidth::narrow) {
        // Padded to two columns; a line piece twice, so edges run on without gaps.
        put(shown);
        if (g.kind == GlyphKind::line) {
            put(shown);
        } else {
            put(seq::SP);
        }
    } else {
        // Right on both kinds: blank the second column, put the glyph in the first, and
        // place the cursor after the pair whatever width the terminal gave it.
        put_position(row, col + 1);
        put(seq::SP);
        put_position(row, col);
        put(shown);
        put_position(row, col + 2);
    }
}

void Renderer::two_byte(std::uint8_t lead, std::uint8_t trail) {
    if (!room_for(2)) make_room(2);
    const Glyph& g = glyph_for(lead, trail);
    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
    if (g.kind == GlyphKind::wide && charset_ == Charset::utf8) {
        // Most of the text: two columns on every terminal, its UTF-8 copied out whole.
        std::memcpy(out_.data() + out_used_, g.utf8, sizeof g.utf8);
        out_used_ += g.length;
        mark(2, Cell::wide_left, code);
        return;
    }
    put_two_byte(lead, trail, g, row_, col_);
    const bool padded =
        ambiguous_ == AmbiguousWidth::narrow && (g.kind == GlyphKind::ambiguous || g.kind == GlyphKind::line);
    mark(2, padded ? Cell::padded_left : Cell::wide_left, code);
}

void Renderer::one_column(std::uint8_t code) {
    if (!room_for(1)) make_room(1);
    put_narrow(code);
    mark(1, Cell::narrow, code);
}

// Wraps at column 80 as the console does, and takes apart any wide character the new
// one would cover only half of, so the terminal never shows half a glyph as garbage.
void Renderer::make_room(int width) {
    if (col_ + width - 1 > columns) {
        row_ = std::min(row_ + 1, rows);
        col_ = 1;
        put_position();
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
    if (moved) put_position();
}

void Renderer::blank_pair(int left_col) {
    put_position(row_, left_col);
    put(seq::SP);
    put(seq::SP);
    cell(left_col) = {Cell::narrow, rendition_, seq::SP};
    cell(left_col + 1) = {Cell::narrow, rendition_, seq::SP};
    lowest_row_ = std::max(lowest_row_, row_);
}

void Renderer::repaint() {
    ready();
    if (auto_wrap_set_) put(seq::decset(seq::DECAWM).view());
    if (cursor_shown_set_) put(seq::decset(seq::DECTCEM).view());
    put_rendition(0);
    put(seq::csi(seq::ED_whole_display, seq::ED).view());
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
            ready();
            if (!positioned) put_position(row, col);
            positioned = true;
            if (here.rendition != emitted) put_rendition(emitted = here.rendition);
            const auto lead = static_cast<std::uint8_t>(here.code >> 8);
            const auto trail = static_cast<std::uint8_t>(here.code);
            const bool pair = col < columns && (here.kind == Cell::wide_left ||
                                                (here.kind == Cell::padded_left && cell(row, col + 1).kind == Cell::padded_right &&
                                                 cell(row, col + 1).code == here.code));
            if (pair) {
                put_two_byte(lead, trail, glyph_for(lead, trail), row, col);
                col += 2;
                continue;
            }
            if (here.kind == Cell::narrow) {
                put_narrow(here.code);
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
    put_rendition(rendition_);
    put_position(row_, std::min(col_, columns));
    flush();
}

seq::Sequence Renderer::farewell() const {
    seq::Sequence bytes = seq::csi(seq::SGR_reset, seq::SGR);
    bytes.add(seq::decset(seq::DECTCEM).view());
    bytes.add(seq::csi(std::max(lowest_row_, 1), 1, seq::CUP).view());
    bytes.add(static_cast<char>(seq::CR)).add(static_cast<char>(seq::LF));
    return bytes;
}
