// What the renderer sends the terminal, gathered in one fixed buffer: ready() before each
// step of the drawing, then that step's bytes; flush() hands them on, after every piece of
// the stream and before any step that might not fit.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/seam.hpp"
#include "vocabulary/sequences.hpp"

class OutputBuffer {
public:
    static constexpr std::size_t capacity = 4096;
    // The most one step sends: a character with the wrap and the blanked halves before it,
    // a control sequence, or one cell of a repaint. The buffer is handed on before a step
    // that might not fit, so no write is longer than the buffer and none splits a character.
    static constexpr std::size_t step_bytes = 128;

    explicit OutputBuffer(platform::ByteOutput& terminal) : terminal_(terminal) {}

    void ready() {
        if (used_ > capacity - step_bytes) flush();
    }
    void put(Byte b) { bytes_[used_++] = b; }
    void put(std::span<const Byte> bytes) {
        std::memcpy(bytes_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    // CUP to row, col: inline, as one is sent before nearly every edge piece of a frame.
    void put_position(int row, int col) {
        Byte* o = next();  // written through a pointer of its own, which the compiler keeps in a register
        *o++ = seq::ESC;
        *o++ = seq::CSI_intro;
        o = put_number(o, row);
        *o++ = seq::separator;
        o = put_number(o, col);
        *o++ = seq::CUP;
        written_to(o);
    }
    // SGR: the reset, then these parameters (none: the reset alone).
    void put_rendition(std::span<const Byte> parameters);

    // For a step that writes through a pointer of its own, which the compiler keeps in a
    // register: where the next byte goes, where the room ends, and, once it has written,
    // up to where.
    Byte* next() { return bytes_.data() + used_; }
    Byte* room_end() { return bytes_.data() + capacity; }
    void written_to(Byte* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    void written(std::size_t count) { used_ += count; }

    // Hands the buffer on (inline: it is called after every piece, and pieces are often
    // two bytes).
    void flush() {
        if (used_ == 0) return;
        const std::size_t n = used_;
        used_ = 0;
        if (on_) terminal_.write(std::span<const Byte>(bytes_.data(), n));
    }
    // Off: what the steps put is dropped at each flush.
    void set_on(bool on) { on_ = on; }
    bool on() const { return on_; }

private:
    // The digits of the numbers below 100, which every row and column is: looked up, not
    // worked out.
    static constexpr int looked_up = 100;
    static constexpr auto small_decimals = [] {
        std::array<std::array<Byte, 2>, looked_up> digits{};
        for (int n = 0; n < looked_up; ++n)
            digits[static_cast<std::size_t>(n)] = n < 10 ? std::array<Byte, 2>{seq::digit(n), 0}
                                                          : std::array<Byte, 2>{seq::digit(n / 10), seq::digit(n % 10)};
        return digits;
    }();
    static Byte* put_number(Byte* o, int n) {
        if (n < 0 || n >= looked_up) return put_large(o, n);
        std::memcpy(o, small_decimals[static_cast<std::size_t>(n)].data(), 2);  // both, then only what counts
        return o + (n < 10 ? 1 : 2);
    }
    static Byte* put_large(Byte* o, int n);

    std::array<Byte, capacity> bytes_{};
    std::size_t used_ = 0;
    platform::ByteOutput& terminal_;
    bool on_ = true;
};
