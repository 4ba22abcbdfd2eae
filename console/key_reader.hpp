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
};

// How the key reader decodes a terminal's keys.
enum class KeyboardCharset { utf8, shift_jis, euc_jp };

class KeyReader final : public KeySource {
public:
    static constexpr std::size_t block_size = 128;
    // What the screens get for a key of several bytes (an arrow, a function key, Alt-x, a
    // Japanese character): a code no screen accepts and that is not echoed, so it counts
    // as a wrong key everywhere.
    static constexpr std::uint8_t whole_key = 0x81;
    // A lone ESC is a key of its own once nothing has followed it for this long.
    static constexpr std::chrono::milliseconds escape_wait{50};

    // On a pipe: every byte is a key.
    explicit KeyReader(platform::ByteInput& input) : input_(input) {}
    // On a terminal.
    KeyReader(platform::ByteInput& input, TerminalAttendant& attendant, KeyboardCharset charset)
        : input_(input), attendant_(&attendant), charset_(charset) {}

    std::optional<std::uint8_t> next() override;

    // Keys that arrived before the first read (while the terminal was being asked
    // something) come first, in the order they were typed.
    void put_back(std::span<const std::uint8_t> keys);

    // Reads on while the attendant holds keys back, keeping what is typed for later.
    void wait_while_held();

private:
    platform::ByteInput& input_;
    TerminalAttendant* attendant_ = nullptr;
    KeyboardCharset charset_ = KeyboardCharset::utf8;
    std::array<std::uint8_t, 256> pending_{};  // read but not yet handed out
    std::size_t pending_start_ = 0;
    std::size_t pending_size_ = 0;
    bool ended_ = false;
};
