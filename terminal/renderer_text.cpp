// The stream in, and the bulk of its text taken in tight loops with the cursor and the
// buffer in registers: runs of two-byte characters, for one character set at a time, and
// runs of ASCII. Each character goes out as the general path (renderer.cpp) would send it,
// through the same encoder; a run ends before anything the general path must see to (a
// wrap, half of a wide character, an ambiguous character while the width is unknown, a
// padded corner and what follows it).
// The parser, the text and the runs are in one file so that the compiler can put them
// together: the console hands pieces of two bytes over as often as not.
#include <algorithm>
#include <bit>
#include <cstring>

#include "terminal/encoder.hpp"
#include "terminal/renderer.hpp"
#include "vocabulary/shift_jis.hpp"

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

// A cell as one 32-bit word (kind, rendition, code, in that order in memory), so each is
// one store. Where words are not laid out so, the runs take nothing and the general path
// does all the work.
constexpr std::uint32_t code_shift = 16, rendition_shift = 8;
constexpr std::uint32_t word(CellModel::Cell kind) { return static_cast<std::uint32_t>(kind); }
constexpr bool cells_are_words =
    bits_of<std::uint32_t>(CellModel::CellState{CellModel::Cell::wide_right, 5, 0x1234}) ==
    (0x1234u << code_shift | 5u << rendition_shift | word(CellModel::Cell::wide_right));

// Shown, one column wide, for a byte that is not a character at all.
constexpr Byte stray_byte = '?';

}  // namespace

void Renderer::write(std::span<const std::uint8_t> bytes) {
    parser_.feed(bytes.data(), bytes.data() + bytes.size(), *this);
    flush();
}

inline const Byte* Renderer::text(const Byte* p, const Byte* end) {
    ready();
    if (OutputParser::byte_kinds[*p] == OutputParser::ByteKind::lead) {
        const Byte* const after = two_byte_run(p, end);
        if (after != p) return after;
        two_byte(p[0], p[1]);
        return p + 2;
    }
    const Byte* const after = ascii_run(p, end);
    if (after != p) return after;
    one_column(*p);
    return p + 1;
}

void Renderer::two_byte(Byte lead, Byte trail) {
    ready();
    if (!model_.room_for(2)) make_room(2);
    const Glyph& g = glyph_for(lead, trail);
    const Cell first = encoder::padded(g, ambiguous_) ? Cell::padded_left : Cell::wide_left;  // before the stores
    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
    join_corner_before(code == sjis::frame_horizontal_code);
    if (encoder::needs_positioning(g, ambiguous_)) {
        put_two_byte(lead, trail, g, model_.row, model_.col,
                     blanks_shown_ && model_.cell(model_.col + 1).kind == Cell::blank);
    } else {
        char* const start = out_.data() + out_used_;
        out_used_ += static_cast<std::size_t>(encoder::put_two_columns(charset_, lead, trail, g, ambiguous_, start) - start);
    }
    model_.mark(2, first, code);
    if (padded_corner_at(model_.row, model_.col - 1) && edge_at(model_.row, model_.col)) {
        --out_used_;  // the padding blank
        put_edge_piece();
    }
}

void Renderer::stray() {
    ready();
    one_column(stray_byte);
}

void Renderer::one_column(Byte code) {
    if (!model_.room_for(1)) make_room(1);
    join_corner_before(false);
    put_narrow(code);
    model_.mark(1, Cell::narrow, code);
}


// The bytes of a two-byte character at row, col, two columns in every width mode.
void Renderer::put_two_byte(Byte lead, Byte trail, const Glyph& g, int row, int col, bool second_blank) {
    if (!encoder::needs_positioning(g, ambiguous_)) {
        char* const start = out_.data() + out_used_;
        out_used_ += static_cast<std::size_t>(encoder::put_two_columns(charset_, lead, trail, g, ambiguous_, start) - start);
        return;
    }
    // Right on both kinds: blank the second column (unless the terminal shows it blank
    // already), put the glyph in the first, and place the cursor after the pair whatever
    // width the terminal gave it. The cursor stands at the first already.
    if (!second_blank) {
        put_position(row, col + 1);
        put(seq::SP);
        put_position(row, col);
    }
    out_used_ += encoder::put_glyph(charset_, lead, trail, g, out_.data() + out_used_);
    put_position(row, col + 2);
}

// Two-byte characters at the cursor on one row, with no wide character there that they
// would cover only half of.
template <Charset charset>
const Byte* Renderer::two_byte_run(const Byte* p, const Byte* end) {
    if constexpr (!cells_are_words) return p;
    if (model_.col >= columns) return p;  // the next one wraps first
    if (padded_corner_at(model_.row, model_.col - 1)) return p;
    const std::uint32_t rendition = static_cast<std::uint32_t>(model_.rendition) << rendition_shift;
    const AmbiguousWidth width = ambiguous_;
    char* out = out_.data() + out_used_;
    char* const out_end = out_.data() + output_capacity - 2 * sizeof(Glyph);
    CellState* here = &model_.cell(model_.col);
    CellState* const row_end = &model_.cell(columns);  // a pair starts at column 79 at the latest
    const Byte* const start = p;
    const Byte* const last = end - 1;
    while (p < last && here < row_end && out < out_end) {
        const Byte lead = p[0];
        const Byte trail = p[1];
        if (OutputParser::byte_kinds[lead] != OutputParser::ByteKind::lead || !sjis::is_trail(trail)) break;
        if (here[0].kind == Cell::wide_right || here[1].kind == Cell::wide_left) break;
        const Glyph& g = glyph_for(lead, trail);
        if (encoder::needs_positioning(g, width)) break;
        const bool padded = encoder::padded(g, width);  // before the stores, which may alias g
        if (padded && lead == sjis::corner_lead && trail == sjis::corner_trail) break;
        out = encoder::put_two_columns<charset>(lead, trail, g, width, out);
        const std::uint32_t first = word(padded ? Cell::padded_left : Cell::wide_left);
        const std::uint32_t second = word(padded ? Cell::padded_right : Cell::wide_right);
        const std::uint32_t code = static_cast<std::uint32_t>(lead << 8 | trail) << code_shift;
        const std::uint32_t cells[2] = {code | rendition | first, code | rendition | second};
        std::memcpy(static_cast<void*>(here), cells, sizeof cells);
        here += 2;
        p += 2;
    }
    if (p != start) {
        out_used_ = static_cast<std::size_t>(out - out_.data());
        model_.drawn(static_cast<int>(p - start));
    }
    return p;
}

const Byte* Renderer::two_byte_run(const Byte* p, const Byte* end) {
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

// Printable ASCII at the cursor on one row, over no half of a wide character.
const Byte* Renderer::ascii_run(const Byte* p, const Byte* end) {
    if constexpr (!cells_are_words) return p;
    if (model_.col > columns) return p;  // the next one wraps first
    if (padded_corner_at(model_.row, model_.col - 1)) return p;
    const std::uint32_t narrow = static_cast<std::uint32_t>(model_.rendition) << rendition_shift | word(Cell::narrow);
    char* out = out_.data() + out_used_;
    char* const out_end = out_.data() + output_capacity;
    CellState* here = &model_.cell(model_.col);
    CellState* const row_end = &model_.cell(columns) + 1;
    const Byte* const start = p;
    while (p < end && here < row_end && out < out_end) {
        const Byte b = *p;
        if (b < seq::SP || b >= seq::DEL || here->kind == Cell::wide_left || here->kind == Cell::wide_right) break;
        *out++ = static_cast<char>(b);
        const std::uint32_t cell = static_cast<std::uint32_t>(b) << code_shift | narrow;
        std::memcpy(static_cast<void*>(here), &cell, sizeof cell);
        ++here;
        ++p;
    }
    if (p != start) {
        out_used_ = static_cast<std::size_t>(out - out_.data());
        model_.drawn(static_cast<int>(p - start));
    }
    return p;
}
