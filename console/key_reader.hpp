// Keys from the platform's input, one per call. On a pipe every byte is a key. On a
// terminal a key is what one press sends: an escape sequence, or one character of the
// terminal's character set, comes as one key; the terminal's own answers (cursor position
// reports) and Ctrl-L never reach the screens, and terminal events are passed on.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/console.hpp"

// What the key reader tells the terminal's screen, and asks of it.
class TerminalAttendant {
public:
    virtual ~TerminalAttendant() = default;
    // A terminal event came (a window change, a resumption): see Terminal::take_events.
    virtual void events_arrived() = 0;
    // Ctrl-L was typed.
    virtual void repaint_requested() = 0;
    // The terminal reported its cursor position (the answer to the width probe).
    virtual void position_reported(int row, int column) = 0;
    // While the screen cannot be shown (a window too small), keys are kept back.
    virtual bool keys_held() const = 0;
    // The terminal owes the probe's answer: an ESC may begin it, however slowly it comes.
    virtual bool report_outstanding() const { return false; }
};

// How the key reader decodes a terminal's keys.
enum class KeyboardCharset { utf8, shift_jis, euc_jp };

class KeyReader final : public KeySource {
public:
    static constexpr std::size_t block_size = 128;
    // Keys read but not yet handed out. While keys are held, or when more come in one
    // burst than this, the later ones are dropped. On a terminal everything that has come
    // is read at every call, so the terminal's own queue never fills and its interrupt
    // key, behind a paste, acts at once.
    static constexpr std::size_t capacity = 256;
    // What the screens get for a key of several bytes (an arrow, a function key, Alt-x, a
    // Japanese character): a code no screen accepts and that is not echoed, so it counts
    // as a wrong key everywhere. A byte that is no character of the keyboard's set, and
    // the start of a sequence cut short, come as this key too.
    static constexpr std::uint8_t whole_key = 0x81;
    // A lone ESC is a key of its own once nothing has followed it for this long.
    static constexpr std::chrono::milliseconds escape_wait{50};
    // While the probe's answer is outstanding, an ESC waits this long for the rest of it.
    static constexpr std::chrono::milliseconds answer_gap{500};
    // Rows and columns of a position report beyond this are passed on as this.
    static constexpr int report_limit = 9999;

    // On a pipe: every byte is a key.
    explicit KeyReader(platform::ByteInput& input) : input_(input) {}
    // On a terminal that shows the program's screens.
    KeyReader(platform::ByteInput& input, TerminalAttendant& attendant, KeyboardCharset charset)
        : input_(input), attendant_(&attendant), charset_(charset), decoding_(true) {}
    // On a terminal keyboard whose screens go elsewhere (a file): keys are decoded as on
    // a terminal, and position reports and Ctrl-L are dropped.
    KeyReader(platform::ByteInput& input, KeyboardCharset charset) : input_(input), charset_(charset), decoding_(true) {}

    std::optional<std::uint8_t> next() override;

    // Bytes that arrived before the first read (while the terminal was being asked
    // something) come first, in the order they were typed. On a terminal they are
    // decoded as they are put back: a position report among them is passed on at once.
    void put_back(std::span<const std::uint8_t> keys);

    // Reads on while the attendant holds keys back, keeping what is typed for later.
    void wait_while_held();

private:
    enum class State : std::uint8_t {
        ground,            // between keys
        escape,            // after ESC
        control_sequence,  // after ESC "[" or the 8-bit CSI
        single_shift,      // after ESC "O" (SS3)
        character,         // inside a character of several bytes
    };

    bool held() const { return attendant_ != nullptr && attendant_->keys_held(); }
    void read_once();
    void read_what_has_come();
    void take_read(std::span<const std::uint8_t> bytes);
    void take(std::uint8_t byte);
    void take_in_ground(std::uint8_t byte);
    void take_high_byte(std::uint8_t byte);
    void start_control_sequence();
    void take_parameter(std::uint8_t byte);
    void end_control_sequence(std::uint8_t final_byte);
    bool is_trail(std::uint8_t byte) const;
    void input_ended();
    void deliver(std::uint8_t key);
    std::uint8_t pop();

    platform::ByteInput& input_;
    TerminalAttendant* attendant_ = nullptr;
    KeyboardCharset charset_ = KeyboardCharset::utf8;
    bool decoding_ = false;
    std::array<std::uint8_t, capacity> pending_{};  // keys read but not yet handed out
    std::size_t pending_start_ = 0;
    std::size_t pending_size_ = 0;
    bool ended_ = false;

    // The decoder, one byte at a time, so a key split across reads is still one key.
    State state_ = State::ground;
    std::uint8_t lead_ = 0;        // the first byte of the character being read
    int trail_left_ = 0;           // how many bytes of it are still to come
    bool report_possible_ = false; // the control sequence so far can be a position report
    bool report_at_start_ = false; // no parameter byte yet (a private marker may come)
    int report_fields_ = 0;
    std::array<int, 3> report_numbers_{};
    std::array<bool, 3> report_digits_{};
};
