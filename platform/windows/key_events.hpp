// Console key events into the bytes the key reader decodes, so that a key typed on the
// Windows console reaches the screens as the same key a POSIX terminal sends would:
// a character in the run's code page, Alt with a key as ESC and that key, and a key the
// code page cannot carry, or one without a character (an arrow where the console sends
// no sequences, F1), as one character no screen takes.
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
    // ESC for Alt, then one character of up to four bytes (UTF-8 beyond the BMP).
    static constexpr std::size_t longest_key = 5;

    explicit KeyTranslator(unsigned code_page) : code_page_(code_page) {}

    // The bytes of one press of the record's key (the caller repeats them for a held
    // key's count); none for a record that is no key.
    std::size_t translate(const KeyEvent& key, std::span<std::uint8_t, longest_key> into);

private:
    std::size_t character(char16_t unit, bool alt, std::span<std::uint8_t, longest_key> into);
    std::size_t stand_in(std::span<std::uint8_t> into) const;
    void await_release(char16_t unit);
    bool released(char16_t unit);

    unsigned code_page_;
    char16_t high_surrogate_ = 0;  // the first half of a character outside the BMP
    bool high_with_alt_ = false;
    bool after_escape_ = false;    // the last key was ESC (the console's own Alt prefix)
    // Characters pressed without a virtual-key code (an IME's, a console's sequences)
    // whose release is still to come: that release is no key of its own.
    std::array<char16_t, 8> awaiting_release_{};
};

}  // namespace platform::windows
