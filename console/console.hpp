// The console: the one byte stream the program writes and the keys it reads.
// Every byte shown and every key read passes through these operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "console/types.hpp"
#include "platform/seam.hpp"
#include "vocabulary/hooks.hpp"

// Where the console's bytes go: the platform's output, a renderer for the terminal, or
// memory in tests. write() hands over every byte or throws OutputFailed.
using ByteOutput = platform::ByteOutput;
using OutputFailed = platform::OutputFailed;

// The pause after each typed pair: a sleep on a terminal, nothing where no one watches.
class Pacer {
public:
    virtual ~Pacer() = default;
    virtual void pause() = 0;
    // A key was taken: the typing that follows keeps a pace of its own.
    virtual void key_taken() {}
};

// The ways a run can stop from inside the console; the screen loop catches them.
struct InputExhausted {};

class Console {
public:
    static constexpr std::size_t buffer_size = 128;

    // echo: draw each key as the console would (the input is a terminal in raw mode).
    Console(ByteOutput& out, KeySource& keys, Pacer& pacer, bool echo);

    void move_to(std::int16_t row, std::int16_t col);
    void cursor_down(std::int16_t n);
    void cursor_back(std::int16_t n);
    void clear_screen();
    void set_attributes(const AttrSpec& attr);
    void write_byte(std::uint8_t code);
    void beep();
    void write_text(Text text);
    void write_number(std::int16_t n);
    void new_line();

    std::uint8_t read_key();
    std::uint8_t read_significant_key();

    void pause() { pacer_.pause(); }

private:
    void put(std::uint8_t byte);
    void put(Text text);
    void put_number(std::int16_t n);
    void put_csi();
    void put_csi_count(std::int16_t n, Byte final_byte);
    void finish();  // hands what is left to the output: every operation ends with it

    ByteOutput& out_;
    KeySource& keys_;
    Pacer& pacer_;
    bool echo_;
    std::array<std::uint8_t, buffer_size> buffer_{};
    std::size_t used_ = 0;
};
