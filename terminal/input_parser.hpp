// What a terminal sends the program, one byte at a time, as events: keys (an escape
// sequence, or a character of several bytes, is one key), the terminal's answers (cursor
// position reports) and Ctrl-L. Pure: no reading, no time; whoever reads the terminal
// feeds it and says when the wait after a lone ESC ran out.
#pragma once

#include <array>
#include <cstdint>

#include "terminal/charset.hpp"
#include "terminal/control_parameters.hpp"
#include "vocabulary/sequences.hpp"

struct InputEvent {
    enum class Kind : std::uint8_t { key, position_report, repaint };
    Kind kind;
    Byte key = 0;  // key: its code
    int row = 0;   // position_report: where the cursor is
    int column = 0;

    static constexpr InputEvent of_key(Byte key) { return {Kind::key, key}; }
    bool operator==(const InputEvent&) const = default;
};

// What one byte ends: nothing, or up to two events (a sequence cut short, then the byte).
class InputEvents {
public:
    void add(InputEvent e) { list_[count_++] = e; }
    const InputEvent* begin() const { return list_.data(); }
    const InputEvent* end() const { return list_.data() + count_; }
    bool empty() const { return count_ == 0; }

private:
    std::array<InputEvent, 2> list_{};
    std::uint8_t count_ = 0;
};

class InputParser {
public:
    // What the screens get for a key of several bytes (an arrow, a function key, Alt-x, a
    // Japanese character): a code no screen accepts and that is not echoed, so it counts
    // as a wrong key everywhere. A byte that is no character of the keyboard's set, and
    // the start of a sequence cut short, come as this key too.
    static constexpr Byte whole_key = 0x81;

    explicit InputParser(Charset charset) : charset_(charset) {}

    InputEvents take(Byte byte);
    // An ESC has come and nothing after it yet: the reader waits a moment for the rest.
    bool escape_pending() const { return state_ == State::escape; }
    // The wait after a lone ESC ran out: it is a key of its own.
    InputEvents settle_escape();
    // The input ended: what was begun and never finished is still one key.
    InputEvents end();

private:
    enum class State : std::uint8_t {
        ground,            // between keys
        escape,            // after ESC
        control_sequence,  // after ESC "[" or the 8-bit CSI
        single_shift,      // after ESC "O" (SS3)
        character,         // inside a character of several bytes
    };

    void in_ground(Byte byte, InputEvents& out);
    void high_byte(Byte byte, InputEvents& out);
    void start_control_sequence();
    void parameter(Byte byte);
    void end_control_sequence(Byte final_byte, InputEvents& out);

    Charset charset_;
    State state_ = State::ground;
    Byte lead_ = 0;       // the first byte of the character being read
    int trail_left_ = 0;  // how many bytes of it are still to come
    // The control sequence so far can be a position report: CSI, an optional "?", two or
    // three numbers separated by ";", then "R".
    bool report_possible_ = false;
    bool report_at_start_ = false;  // no parameter byte yet (a private marker may come)
    int report_fields_ = 0;
    std::array<int, 3> report_numbers_{};
    std::array<bool, 3> report_digits_{};
};
