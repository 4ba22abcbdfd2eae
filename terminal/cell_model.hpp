// The console's 80x24 screen as the stream has drawn it: every cell's character and
// rendition, the cursor, the rendition in force. The renderer keeps it up with the stream,
// so it can draw the screen again at any moment.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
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
        std::uint16_t code = 0;  // narrow: the byte shown; the others: lead << 8 | trail
        Byte lead() const { return static_cast<Byte>(code >> 8); }
        Byte trail() const { return static_cast<Byte>(code & 0xFF); }  // of a narrow cell: its byte
    };
    // A rendition is kept as the parameters of its SGR; the stream uses a handful. The
    // bytes past length are zero, as every rendition is built from an empty one: two are
    // compared whole, in a few instructions rather than a call for their bytes.
    struct Rendition {
        std::array<Byte, 24> parameters{};
        std::uint8_t length = 0;
        std::span<const Byte> view() const { return {parameters.data(), length}; }
        bool same_as(const Rendition& other) const { return length == other.length && parameters == other.parameters; }
    };
    static constexpr std::size_t rendition_slots = 16;

    CellState& cell(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))]; }
    const CellState& cell(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))];
    }
    CellState& cell(int col) { return cell(row, col); }

    // Every cell blank: all its bytes zero, so one memset rather than a store per field;
    // and only of the rows drawn on since the last erase, every row below being blank.
    void clear() {
        static_assert(Cell::blank == Cell{} && std::is_trivially_copyable_v<CellState>);
        std::memset(static_cast<void*>(cells_.data()), 0,
                    static_cast<std::size_t>(lowest_row) * columns * sizeof(CellState));
        lowest_row = 0;
    }

    // Whether a character of this width goes at the cursor as it is: no wrap first, and no
    // wide character there that it would cover only half of.
    bool room_for(int width) {
        return col + width - 1 <= columns && cell(col).kind != Cell::wide_right &&
               cell(col + width - 1).kind != Cell::wide_left;
    }
    // Writes cells in one rendition, each cell, or both of a pair, at once: as one 32-bit
    // word each where the compiler lays a cell out as one (kind, rendition, code, in that
    // order in memory), so the renderer's runs store a character in one go and work the
    // rendition's part out once a run; field by field elsewhere. code: as CellState's.
    class Pen {
    public:
        explicit Pen(std::uint8_t rendition) : rendition_(rendition), rendition_bits_(rendition_bits(rendition)) {}
        void put(CellState* at, Cell kind, std::uint32_t code) const;
        void put_pair(CellState* at, Cell first, Cell second, std::uint32_t code) const;

    private:
        std::uint8_t rendition_;
        std::uint32_t rendition_bits_;
    };

    // A character of this width at the cursor, which moves on past it.
    void mark(int width, Cell first, std::uint16_t code) {
        CellState* here = &cell(col);
        const Pen pen(rendition);
        if (width == 1) pen.put(here, first, code);
        else pen.put_pair(here, first, first == Cell::wide_left ? Cell::wide_right : Cell::padded_right, code);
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
            if (renditions_[i].same_as(wanted)) return static_cast<std::uint8_t>(i);
        const std::size_t slot = rendition_count_ < rendition_slots ? rendition_count_++ : rendition_slots - 1;
        renditions_[slot] = wanted;
        return static_cast<std::uint8_t>(slot);
    }
    std::span<const Byte> parameters(std::uint8_t slot) const { return renditions_[slot].view(); }

    // Where the console's cursor stands: row 1-24, column 1-81 (81: past the last column,
    // the next character wraps).
    int row = 1;
    int col = 1;
    // The lowest row anything has been drawn on since the last erase (0: none); every row
    // below it is blank, which clear() relies on.
    int lowest_row = 0;
    std::uint8_t rendition = 0;  // in force, a slot; 0: all attributes off
    // The DEC private modes the stream set, sent again with a repaint.
    bool auto_wrap_set = false;
    bool cursor_shown_set = false;

private:
    // std::bit_cast where the library has it; the compilers' own builtin (GCC, Clang and
    // MSVC all have it) where an older library does not.
    template <class To, class From>
    static constexpr To bits_of(const From& from) {
#if defined(__cpp_lib_bit_cast)
        return std::bit_cast<To>(from);
#else
        return __builtin_bit_cast(To, from);
#endif
    }
    // A cell as a word: the code, the rendition (its bits, as rendition_bits makes them)
    // and the kind.
    static constexpr std::uint32_t rendition_bits(std::uint8_t rendition) { return std::uint32_t{rendition} << 8; }
    static constexpr std::uint32_t word(Cell kind, std::uint32_t rendition_bits, std::uint32_t code) {
        return code << 16 | rendition_bits | static_cast<std::uint32_t>(kind);
    }
    static constexpr bool cells_are_words() {
        const CellState sample{Cell::wide_right, 5, 0x1234};
        return bits_of<std::uint32_t>(sample) == word(sample.kind, rendition_bits(sample.rendition), sample.code);
    }

    std::array<Rendition, rendition_slots> renditions_{};
    std::size_t rendition_count_ = 1;
    std::array<CellState, rows * columns> cells_{};
};

inline void CellModel::Pen::put(CellState* at, Cell kind, std::uint32_t code) const {
    if constexpr (cells_are_words()) {
        const std::uint32_t w = word(kind, rendition_bits_, code);
        std::memcpy(static_cast<void*>(at), &w, sizeof w);
    } else {
        *at = {kind, rendition_, static_cast<std::uint16_t>(code)};
    }
}

inline void CellModel::Pen::put_pair(CellState* at, Cell first, Cell second, std::uint32_t code) const {
    if constexpr (cells_are_words()) {
        const std::uint32_t w[2] = {word(first, rendition_bits_, code), word(second, rendition_bits_, code)};
        std::memcpy(static_cast<void*>(at), w, sizeof w);
    } else {
        at[0] = {first, rendition_, static_cast<std::uint16_t>(code)};
        at[1] = {second, rendition_, static_cast<std::uint16_t>(code)};
    }
}
