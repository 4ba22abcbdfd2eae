// The console's 80x24 screen as the stream has drawn it: every cell's character and
// rendition, the cursor, the rendition in force. The renderer keeps it up with the stream,
// so it can draw the screen again at any moment.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "vocabulary/sequences.hpp"

class CellModel {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 24;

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

    CellState& cell(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))]; }
    const CellState& cell(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))];
    }
    CellState& cell(int col) { return cell(row, col); }

    // Every cell blank: all its bytes zero, so one memset rather than a store per field.
    void clear() {
        static_assert(Cell::blank == Cell{} && std::is_trivially_copyable_v<CellState>);
        std::memset(static_cast<void*>(cells_.data()), 0, sizeof cells_);
        lowest_row = 0;
    }

    // Whether a character of this width goes at the cursor as it is: no wrap first, and no
    // wide character there that it would cover only half of.
    bool room_for(int width) {
        return col + width - 1 <= columns && cell(col).kind != Cell::wide_right &&
               cell(col + width - 1).kind != Cell::wide_left;
    }
    // A character of this width at the cursor, which moves on past it.
    void mark(int width, Cell first, std::uint16_t code) {
        CellState* here = &cell(col);
        here[0] = {first, rendition, code};
        if (width == 2) here[1] = {first == Cell::wide_left ? Cell::wide_right : Cell::padded_right, rendition, code};
        drawn(width);
    }
    // The cursor moved on over cells just written.
    void drawn(int width) {
        lowest_row = std::max(lowest_row, row);
        col += width;
    }

    // The slot of a rendition, taken anew when it is not kept yet. A stream with more
    // renditions than there are slots reuses the last; only a repaint could then show an
    // older one differently.
    std::uint8_t slot_of(const Rendition& wanted) {
        if (wanted.length == 0) return 0;
        for (std::size_t i = 1; i < rendition_count_; ++i)
            if (renditions_[i].view() == wanted.view()) return static_cast<std::uint8_t>(i);
        const std::size_t slot = rendition_count_ < rendition_slots ? rendition_count_++ : rendition_slots - 1;
        renditions_[slot] = wanted;
        return static_cast<std::uint8_t>(slot);
    }
    std::string_view parameters(std::uint8_t slot) const { return renditions_[slot].view(); }

    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    int row = 1;
    int col = 1;
    // The lowest row anything has been drawn on since the last erase (0: none).
    int lowest_row = 0;
    std::uint8_t rendition = 0;  // in force, a slot; 0: all attributes off
    // The DEC private modes the stream set, sent again with a repaint.
    bool auto_wrap_set = false;
    bool cursor_shown_set = false;

private:
    std::array<Rendition, rendition_slots> renditions_{};
    std::size_t rendition_count_ = 1;
    std::array<CellState, rows * columns> cells_{};
};
