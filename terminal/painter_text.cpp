// The text, its bulk taken in tight loops with the cursor and the buffer in registers:
// runs of two-byte characters, for one character set at a time, and runs of ASCII. Each
// character goes out as the general path would send it, through the same encoder; a run
// ends before anything the general path must see to (a wrap, half of a wide character, an
// ambiguous character while the width is unknown, a padded corner and what follows it).
// How the text comes in is painter_text.hpp's.
#include <algorithm>

#include "terminal/encoder.hpp"
#include "terminal/stream_bytes.hpp"
#include "terminal/painter_text.hpp"
#include "vocabulary/shift_jis.hpp"

namespace {

// Shown, one column wide, for a byte that is not a character at all.
constexpr Byte stray_byte = '?';

}  // namespace

void Painter::two_byte(Byte lead, Byte trail) {
    out_.ready();
    if (!model_.room_for(2)) make_room(2);
    const Glyph& g = glyph_for(lead, trail);
    const Cell first = encoder::padded(g, ambiguous_) ? Cell::padded_left : Cell::wide_left;  // before the stores
    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
    join_corner_before(code == sjis::frame_horizontal_code);
    const int row = model_.row, col = model_.col;
    const bool second_blank = blanks_shown_ && model_.cell(col + 1).kind == Cell::blank;
    model_.mark(2, first, code);
    put_pair(lead, trail, g, row, col, second_blank);
}

void Painter::stray() {
    out_.ready();
    one_column(stray_byte);
}

void Painter::one_column(Byte code) {
    if (!model_.room_for(1)) make_room(1);
    join_corner_before(false);
    put_narrow(code);
    model_.mark(1, Cell::narrow, code);
}

// Wraps at column 80 as the console does, and takes apart any wide character the new
// one would cover only half of, so the terminal never shows half a glyph as garbage.
void Painter::make_room(int width) {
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

void Painter::blank_pair(int left_col) {
    out_.put_position(model_.row, left_col);
    out_.put(seq::SP);
    out_.put(seq::SP);
    model_.cell(left_col) = {Cell::narrow, model_.rendition, seq::SP};
    model_.cell(left_col + 1) = {Cell::narrow, model_.rendition, seq::SP};
    model_.lowest_row = std::max(model_.lowest_row, model_.row);
}

void Painter::put_pair_apart(Byte lead, Byte trail, const Glyph& g, int row, int col, bool second_blank) {
    if (!encoder::needs_positioning(g, ambiguous_)) {
        put_glyph(lead, trail, g);
        put_corner_padding(edge_at(row, col + 2));
        return;
    }
    // Right on both kinds: blank the second column (unless the terminal shows it blank
    // already), put the glyph in the first, and place the cursor after the pair whatever
    // width the terminal gave it. The cursor stands at the first already.
    if (!second_blank) {
        out_.put_position(row, col + 1);
        out_.put(seq::SP);
        out_.put_position(row, col);
    }
    put_glyph(lead, trail, g);
    out_.put_position(row, col + 2);
}

namespace {

// One pair of a run at here, its bytes at out (room for eight), which moves on past them;
// false where the pair is left to the general path. Inline in each loop that takes pairs.
template <Charset charset>
inline bool run_pair(const Byte* p, CellModel::CellState* here, Byte*& out, const CellModel::Pen& pen,
                     AmbiguousWidth width) {
    using Cell = CellModel::Cell;
    const Byte lead = p[0];
    const Byte trail = p[1];
    const unsigned index = glyphs::index_of(lead, trail);
    if (index >= sjis::two_byte_codes) return false;  // no two-byte code
    if (here[0].kind == Cell::wide_right || here[1].kind == Cell::wide_left) return false;
    const Glyph& g = glyphs::table[index];
    const auto code = static_cast<std::uint32_t>(lead << 8 | trail);
    // Most of the text: two columns everywhere, nothing more to ask. (Its UTF-8 form is
    // three bytes, as that of every wide glyph is: asked with the kind, the two are one
    // compare of the byte they share, and the length is known.)
    if (g.kind == GlyphKind::wide && g.length == 3) {
        out = encoder::put_two_columns<charset>(lead, trail, g, /*pad=*/false, out);
        pen.put_pair(here, Cell::wide_left, Cell::wide_right, code);
        return true;
    }
    // The geta mark, and where the width is not known an ambiguous character, are left to
    // the general path; so is a padded corner, whose padding joins what follows. (Tested
    // with | and &, not || and &&: one branch each, not one per test.)
    if ((g.kind == GlyphKind::unmapped) | encoder::needs_positioning(g, width)) return false;
    const bool padded = encoder::padded(g, width);
    if (padded & (code == sjis::corner_code)) return false;
    out = encoder::put_two_columns<charset>(lead, trail, g, padded, out);
    pen.put_pair(here, padded ? Cell::padded_left : Cell::wide_left, padded ? Cell::padded_right : Cell::wide_right,
                 code);
    return true;
}

}  // namespace

// Two-byte characters at the cursor on one row, with no wide character there that they
// would cover only half of. How many may go is worked out once (what the piece holds, the
// pairs left on the row, the room in the buffer at eight bytes a pair at most), so each
// character costs one count. A function of its own, apart from the edge's moves below:
// with them in the same function its loop keeps less in registers and runs slower.
template <Charset charset>
const Byte* Painter::pairs_on_row(const Byte* p, const Byte* end) {
    if (model_.col >= columns) return p;  // the next one wraps first
    if (padded_corner_at(model_.row, model_.col - 1)) return p;
    const CellModel::Pen pen(model_.rendition);
    const AmbiguousWidth width = ambiguous_;
    Byte* out = out_.next();
    CellState* here = &model_.cell(model_.col);
    constexpr std::size_t most_per_pair = 8;  // bytes out
    const auto size = [](const auto* from, const auto* to) { return static_cast<std::size_t>(to - from); };
    std::size_t count = std::min(std::min(size(p, end) / 2, static_cast<std::size_t>(columns + 1 - model_.col) / 2),
                                 size(out, out_.room_end()) / most_per_pair);
    const Byte* const start = p;
    for (; count != 0; --count) {
        if (!run_pair<charset>(p, here, out, pen, width)) break;
        here += 2;
        p += 2;
    }
    if (p != start) {
        out_.written_to(out);
        model_.drawn(static_cast<int>(p - start));
    }
    return p;
}

// The two-byte runs: the pairs on one row, and the ASCII between them there (a space, a
// digit, a bracket between words) with the pairs after it, in turn; and down a frame's
// vertical edge, whose pieces come one to a row between a move down and a move back, the
// moves and each piece after them too, so that a piece costs no more than its moves and
// itself.
template <Charset charset>
const Byte* Painter::two_byte_run(const Byte* p, const Byte* end) {
    constexpr std::size_t most_per_position = 8;  // ESC [ row ; col H, both below 100
    const Byte* const first = p;
    p = pairs_on_row<charset>(p, end);
    if (p == first) return p;
    while (p != end && *p >= seq::SP && *p < seq::DEL) {
        const Byte* const text_end = ascii_run(p, end);
        if (text_end == p || text_end == end || stream_bytes::byte_kinds[*text_end] != stream_bytes::ByteKind::lead)
            return text_end;
        p = pairs_on_row<charset>(text_end, end);
        if (p == text_end) return p;
    }
    // The moves go as sequence() would send them; only where none of the steps the general
    // path takes would hand the buffer on first, so the writes are the same too. The cursor
    // and where the next byte goes are kept in registers, and stored once the edge ends.
    const CellModel::Pen pen(model_.rendition);
    const AmbiguousWidth width = ambiguous_;
    Byte* out = out_.next();
    int row = model_.row, col = model_.col, lowest = model_.lowest_row;
    for (int back; (back = stream_bytes::down_and_back(p, end)) != 0;) {
        if (static_cast<std::size_t>(out_.room_end() - out) < OutputBuffer::step_bytes + 2 * most_per_position) break;
        row = std::min(row + 1, rows);
        col = std::min(col, columns);
        out = OutputBuffer::put_position(out, row, col);
        col = std::max(col - back, 1);
        out = OutputBuffer::put_position(out, row, col);
        p += stream_bytes::down_and_back_length;
        // The piece after them, as pairs_on_row would take it as the first of a run.
        if (col >= columns || padded_corner_at(row, col - 1)) break;
        if (!run_pair<charset>(p, &model_.cell(row, col), out, pen, width)) break;
        lowest = std::max(lowest, row);
        col += 2;
        p += 2;
    }
    out_.written_to(out);
    model_.row = row;
    model_.col = col;
    model_.lowest_row = lowest;
    return p;
}

const Byte* Painter::two_byte_run(const Byte* p, const Byte* end) {
    switch (charset_) {
    case Charset::utf8:
        return two_byte_run<Charset::utf8>(p, end);
    case Charset::shift_jis:
        return two_byte_run<Charset::shift_jis>(p, end);
    case Charset::euc_jp:
        break;
    }
    return two_byte_run<Charset::euc_jp>(p, end);
}

// Printable ASCII at the cursor on one row, over no half of a wide character; counted as
// the two-byte runs are.
const Byte* Painter::ascii_run(const Byte* p, const Byte* end) {
    if (model_.col > columns) return p;  // the next one wraps first
    if (padded_corner_at(model_.row, model_.col - 1)) return p;
    const CellModel::Pen pen(model_.rendition);
    Byte* out = out_.next();
    CellState* here = &model_.cell(model_.col);
    const auto size = [](const auto* from, const auto* to) { return static_cast<std::size_t>(to - from); };
    std::size_t count = std::min(std::min(size(p, end), static_cast<std::size_t>(columns + 1 - model_.col)),
                                 size(out, out_.room_end()));
    const Byte* const start = p;
    for (; count != 0; --count) {
        const Byte b = *p;
        if (b < seq::SP || b >= seq::DEL || here->kind == Cell::wide_left || here->kind == Cell::wide_right) break;
        *out++ = b;
        pen.put(here, Cell::narrow, b);
        ++here;
        ++p;
    }
    if (p != start) {
        out_.written_to(out);
        model_.drawn(static_cast<int>(p - start));
    }
    return p;
}
