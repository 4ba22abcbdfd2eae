// Console key events into the bytes the key reader decodes, so that a key typed on the
// Windows console reaches the screens as the same key a POSIX terminal sends would:
// a character in the run's code page, Alt with a key as ESC and that key, a key without a
// character (an arrow where the console sends no sequences, F1) as the control sequence
// xterm sends for it, Ctrl-2 and Ctrl-Space as NUL, and a character the code page cannot
// carry as one character no screen takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::windows {

// The code page a console on code page 932 (Shift-JIS) keeps, and the one any other
// console is set to for the run (UTF-8).
inline constexpr unsigned shift_jis_code_page = 932;
inline constexpr unsigned utf8_code_page = 65001;

// One console key event (KEY_EVENT_RECORD), with the fields that make the key.
struct KeyEvent {
    bool down;
    std::uint16_t repeat;
    std::uint16_t virtual_key;
    char16_t unit;             // the character, UTF-16; 0 for none
    std::uint32_t modifiers;   // the control key state
};

class KeyTranslator {
public:
    // The most one press makes: ESC for Alt and a character of up to four bytes (UTF-8
    // beyond the BMP), or a control sequence such as ESC "[24;8~" (Ctrl-Alt-Shift-F12).
    static constexpr std::size_t longest_key = 8;

    explicit KeyTranslator(unsigned code_page) : code_page_(code_page) {}

    // Takes one record, when nothing is held: the bytes of its key, as many times over as
    // its repeat count says for a key held down, are held until handed out. A record that
    // is no key holds nothing.
    void take(const KeyEvent& key);
    bool holding() const { return presses_left_ > 0; }
    // What is held, in order, as much as fits; the rest stays for the next call.
    std::size_t hand_out(std::span<std::uint8_t> into);

private:
    using Press = std::span<std::uint8_t, longest_key>;
    std::size_t translate(const KeyEvent& key, Press into);
    std::size_t no_character(const KeyEvent& key, Press into) const;
    std::size_t character(char16_t unit, bool alt, Press into);
    std::size_t stand_in(std::span<std::uint8_t> into) const;
    void await_release(char16_t unit);
    bool released(char16_t unit);

    unsigned code_page_;
    char16_t high_surrogate_ = 0;  // the first half of a character outside the BMP
    bool high_with_alt_ = false;
    // The last key was an ESC that the console made itself (no virtual-key code), which
    // it sends before a key typed with Alt: that key needs no ESC of its own.
    bool after_console_escape_ = false;
    // Characters pressed without a virtual-key code (an IME's, a console's sequences)
    // whose release is still to come: that release is no key of its own.
    std::array<char16_t, 8> awaiting_release_{};
    // The press being handed out: its bytes, how far, and how many presses are left.
    std::array<std::uint8_t, longest_key> press_{};
    std::size_t press_size_ = 0;
    std::size_t press_at_ = 0;
    std::uint32_t presses_left_ = 0;
};

}  // namespace platform::windows
