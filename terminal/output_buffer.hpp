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
    // CUP to row, col.
    void put_position(int row, int col);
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
    std::array<Byte, capacity> bytes_{};
    std::size_t used_ = 0;
    platform::ByteOutput& terminal_;
    bool on_ = true;
};
