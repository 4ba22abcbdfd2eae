// What the renderer sends the terminal, gathered in one fixed buffer: ready() before each
// step of the drawing, then that step's bytes; flush() hands them on, after every piece of
// the stream and before any step that might not fit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/seam.hpp"
#include "vocabulary/sequences.hpp"

namespace positions {

// A row or a column and the byte after it ("12;", "5H") as OutputBuffer sends them, for
// the numbers below 100, which every row and column is: looked up, not worked out. Up to
// three bytes, kept with their count in four, which are copied whole.
inline constexpr int looked_up = 100;
struct NumberThen {
    std::array<Byte, 3> bytes;
    std::uint8_t length;
};
using NumbersThen = std::array<NumberThen, looked_up>;
constexpr NumbersThen numbers_then(Byte after) {
    NumbersThen all{};
    for (int n = 0; n < looked_up; ++n) {
        NumberThen& t = all[static_cast<std::size_t>(n)];
        std::size_t at = 0;
        if (n >= 10) t.bytes[at++] = seq::digit(n / 10);
        t.bytes[at++] = seq::digit(n % 10);
        t.bytes[at++] = after;
        t.length = static_cast<std::uint8_t>(at);
    }
    return all;
}
inline constexpr NumbersThen row_then = numbers_then(seq::separator);
inline constexpr NumbersThen column_then = numbers_then(seq::CUP);

}  // namespace positions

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
        written_to(put_position(next(), row, col));  // through a pointer of its own, kept in a register
    }
    // The same at o, for a step that writes through a pointer of its own: where it ends.
    static Byte* put_position(Byte* o, int row, int col) {
        *o++ = seq::ESC;
        *o++ = seq::CSI_intro;
        o = put_number(o, row, positions::row_then);
        return put_number(o, col, positions::column_then);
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
    static Byte* put_number(Byte* o, int n, const positions::NumbersThen& then) {
        if (n < 0 || n >= positions::looked_up) {
            o = put_large(o, n);
            *o++ = then[0].bytes[1];  // the byte after (0 is one digit, then it)
            return o;
        }
        const positions::NumberThen& t = then[static_cast<std::size_t>(n)];
        static_assert(sizeof t == 4);
        std::memcpy(o, &t, sizeof t);  // all four; the count, past the end, is written over later
        return o + t.length;
    }
    static Byte* put_large(Byte* o, int n);

    // Not cleared: a byte is read only once a step has written it, so a renderer made for
    // every session (or every test) need not write 4 KiB of zeros first.
    std::array<Byte, capacity> bytes_;
    std::size_t used_ = 0;
    platform::ByteOutput& terminal_;
    bool on_ = true;
};
