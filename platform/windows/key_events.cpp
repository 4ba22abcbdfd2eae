#include <windows.h>

#include "platform/windows/key_events.hpp"

#include <algorithm>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

namespace platform::windows {

namespace {

// The geta mark "〓", the stand-in for a character the code page lacks, in Shift-JIS and
// in UTF-8: one character of two or three bytes, which the key reader takes as one key.
constexpr std::uint8_t stand_in_shift_jis[] = {sjis::geta_lead, sjis::geta_trail};
constexpr std::array<std::uint8_t, 3> stand_in_utf8 = [] {
    std::array<std::uint8_t, 3> bytes{};
    utf8::put(utf8::geta, bytes.data());
    return bytes;
}();

// The sequences xterm sends for keys without a character, which the console sends too
// where it sends sequences (virtual-terminal input): a key makes the same bytes either
// way, and an Esc typed before it stays a key of its own, as on a POSIX terminal.
enum class Form : std::uint8_t {
    letter,        // ESC "[" letter; with modifiers ESC "[1;" m letter
    single_shift,  // ESC "O" letter; with modifiers as a letter
    numbered,      // ESC "[" n "~"; with modifiers ESC "[" n ";" m "~"
};
struct NamedKey {
    WORD virtual_key;
    Form form;
    Byte final_byte;
    int number;  // the first parameter: 1 for the letter forms, where the modifiers need one
};
constexpr Byte numbered_final = '~';
constexpr NamedKey named_keys[] = {
    {VK_UP, Form::letter, 'A', 1},
    {VK_DOWN, Form::letter, 'B', 1},
    {VK_RIGHT, Form::letter, 'C', 1},
    {VK_LEFT, Form::letter, 'D', 1},
    {VK_CLEAR, Form::letter, 'E', 1},  // the keypad's 5 without Num Lock
    {VK_END, Form::letter, 'F', 1},
    {VK_HOME, Form::letter, 'H', 1},
    {VK_F1, Form::single_shift, 'P', 1},
    {VK_F2, Form::single_shift, 'Q', 1},
    {VK_F3, Form::single_shift, 'R', 1},
    {VK_F4, Form::single_shift, 'S', 1},
    {VK_INSERT, Form::numbered, numbered_final, 2},
    {VK_DELETE, Form::numbered, numbered_final, 3},
    {VK_PRIOR, Form::numbered, numbered_final, 5},
    {VK_NEXT, Form::numbered, numbered_final, 6},
    {VK_F5, Form::numbered, numbered_final, 15},
    {VK_F6, Form::numbered, numbered_final, 17},
    {VK_F7, Form::numbered, numbered_final, 18},
    {VK_F8, Form::numbered, numbered_final, 19},
    {VK_F9, Form::numbered, numbered_final, 20},
    {VK_F10, Form::numbered, numbered_final, 21},
    {VK_F11, Form::numbered, numbered_final, 23},
    {VK_F12, Form::numbered, numbered_final, 24},
};
// Any other key without a character (Pause, the menu key, F13 and on), which no terminal
// names alike: a sequence all the same, so that it is one key however it is read.
constexpr seq::Sequence unnamed_key = seq::csi(numbered_final);

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool any_alt(DWORD state) { return (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0; }
bool any_ctrl(DWORD state) { return (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0; }
// Ctrl with Alt is AltGr, whose characters are the layout's own.
bool alt_alone(DWORD state) { return any_alt(state) && !any_ctrl(state); }

// The character the key makes without Shift, on the user's layout.
wchar_t plain_character(WORD virtual_key) { return static_cast<wchar_t>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_CHAR) & 0xFFFF); }

// Ctrl-2, Ctrl-@ and Ctrl-Space, which a POSIX terminal sends as NUL; the console gives
// the first two no character and the space bar its space.
bool makes_nul(const KeyEvent& key) {
    if (!any_ctrl(key.modifiers) || any_alt(key.modifiers)) return false;
    if (key.virtual_key == VK_SPACE) return true;
    return key.unit == 0 && (key.virtual_key == '2' || plain_character(key.virtual_key) == L'@');
}

// Keys that send nothing on a POSIX terminal: modifiers, locks, an IME's keys, a dead
// key (its character comes with the next key), and keypad digits typed with Alt (their
// character comes with Alt's release).
bool sends_nothing(const KeyEvent& key) {
    const WORD vk = key.virtual_key;
    switch (vk) {
    case 0:
    case VK_SHIFT: case VK_CONTROL: case VK_MENU:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_KANA: case 0x16 /* VK_IME_ON */: case VK_JUNJA: case VK_FINAL: case VK_KANJI: case 0x1A /* VK_IME_OFF */:
    case VK_CONVERT: case VK_NONCONVERT: case VK_ACCEPT: case VK_MODECHANGE: case VK_PROCESSKEY:
        return true;
    default:
        break;
    }
    // The Japanese keyboard's 英数, カタカナ/ひらがな, 半角/全角 and the like.
    if (vk >= 0xF0 && vk <= 0xF5) return true;
    if (alt_alone(key.modifiers)) {
        if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return true;
        // The keypad without Num Lock: the same keys, not the enhanced ones beside it.
        const bool keypad = vk == VK_INSERT || vk == VK_END || vk == VK_DOWN || vk == VK_NEXT || vk == VK_LEFT ||
                            vk == VK_CLEAR || vk == VK_RIGHT || vk == VK_HOME || vk == VK_UP || vk == VK_PRIOR;
        if (keypad && (key.modifiers & ENHANCED_KEY) == 0) return true;
    }
    return (MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x80000000u) != 0;
}

}  // namespace

void KeyTranslator::take(const KeyEvent& key) {
    press_size_ = translate(key, press_);
    press_at_ = 0;
    // A held key may come as one record with a count.
    presses_left_ = press_size_ == 0 ? 0 : key.down ? std::max<std::uint32_t>(key.repeat, 1) : 1;
}

std::size_t KeyTranslator::hand_out(std::span<std::uint8_t> into) {
    std::size_t size = 0;
    while (size < into.size() && presses_left_ > 0) {
        const std::size_t count = std::min(into.size() - size, press_size_ - press_at_);
        std::copy_n(press_.begin() + static_cast<std::ptrdiff_t>(press_at_), count, into.begin() + static_cast<std::ptrdiff_t>(size));
        size += count;
        press_at_ += count;
        if (press_at_ == press_size_) {
            press_at_ = 0;
            --presses_left_;
        }
    }
    return size;
}

std::size_t KeyTranslator::translate(const KeyEvent& key, Press into) {
    const char16_t unit = key.unit;
    // An ESC the console made itself stands before the very next key only.
    const bool after_escape = after_console_escape_;
    if (!key.down) {
        if (unit == 0) return 0;
        // A character typed as Alt and keypad digits comes with Alt's release; an IME
        // may commit its characters as releases alone, without a virtual-key code.
        if (key.virtual_key == VK_MENU || (key.virtual_key == 0 && !released(unit))) {
            after_console_escape_ = false;
            return character(unit, false, into);
        }
        return 0;
    }
    after_console_escape_ = false;
    if (makes_nul(key)) {
        high_surrogate_ = 0;
        into[0] = seq::NUL;
        return 1;
    }
    if (unit == 0) {
        if (sends_nothing(key)) return 0;
        high_surrogate_ = 0;
        return no_character(key, into);
    }
    if (key.virtual_key == 0) await_release(unit);
    const bool console_escape = unit == seq::ESC && key.virtual_key == 0;
    const std::size_t size = character(unit, alt_alone(key.modifiers) && !after_escape && !console_escape, into);
    // The first half of a character beyond the BMP is not yet the key.
    after_console_escape_ = console_escape || (after_escape && is_high_surrogate(unit));
    return size;
}

std::size_t KeyTranslator::no_character(const KeyEvent& key, Press into) const {
    const DWORD state = key.modifiers;
    const int modifiers = 1 + ((state & SHIFT_PRESSED) != 0 ? 1 : 0) + (any_alt(state) ? 2 : 0) + (any_ctrl(state) ? 4 : 0);
    seq::Sequence sequence = unnamed_key;
    const auto named = std::find_if(std::begin(named_keys), std::end(named_keys),
                                    [&](const NamedKey& k) { return k.virtual_key == key.virtual_key; });
    if (named != std::end(named_keys)) {
        if (named->form == Form::single_shift && modifiers == 1) {
            sequence = seq::Sequence{}.add(seq::ESC).add(seq::SS3_intro).add(named->final_byte);
        } else if (named->form != Form::numbered && modifiers == 1) {
            sequence = seq::csi(named->final_byte);
        } else if (modifiers == 1) {
            sequence = seq::csi(named->number, named->final_byte);
        } else {
            sequence = seq::csi(named->number, modifiers, named->final_byte);
        }
    }
    const std::string_view bytes = sequence.view();
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return bytes.size();
}

std::size_t KeyTranslator::character(char16_t unit, bool alt, Press into) {
    if (is_high_surrogate(unit)) {
        high_surrogate_ = unit;
        high_with_alt_ = alt;
        return 0;
    }
    wchar_t units[2] = {static_cast<wchar_t>(unit), 0};
    int length = 1;
    if (is_low_surrogate(unit)) {
        if (high_surrogate_ == 0) return 0;  // half a character is none
        units[0] = static_cast<wchar_t>(high_surrogate_);
        units[1] = static_cast<wchar_t>(unit);
        length = 2;
        alt = alt || high_with_alt_;
    }
    high_surrogate_ = 0;

    std::size_t size = 0;
    // What a POSIX terminal sends before a key typed with Alt (the key reader's "Alt-x").
    if (alt) into[size++] = seq::ESC;

    char bytes[8];
    int converted = 0;
    if (code_page_ == shift_jis_code_page) {
        // Without best fit: "à" would become "a", "¥" "\" and "²" "2", keys of their own.
        BOOL defaulted = FALSE;
        converted = WideCharToMultiByte(code_page_, WC_NO_BEST_FIT_CHARS, units, length, bytes, sizeof bytes, nullptr,
                                        &defaulted);
        if (defaulted) converted = 0;
    } else {
        converted = WideCharToMultiByte(code_page_, 0, units, length, bytes, sizeof bytes, nullptr, nullptr);
    }
    if (converted <= 0 || static_cast<std::size_t>(converted) > longest_key - size) {
        return size + stand_in(std::span<std::uint8_t>(into).subspan(size));
    }
    for (int i = 0; i < converted; ++i) into[size++] = static_cast<std::uint8_t>(bytes[i]);
    return size;
}

std::size_t KeyTranslator::stand_in(std::span<std::uint8_t> into) const {
    const std::span<const std::uint8_t> bytes =
        code_page_ == shift_jis_code_page ? std::span<const std::uint8_t>(stand_in_shift_jis) : std::span<const std::uint8_t>(stand_in_utf8);
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return bytes.size();
}

void KeyTranslator::await_release(char16_t unit) {
    std::copy_backward(awaiting_release_.begin(), awaiting_release_.end() - 1, awaiting_release_.end());
    awaiting_release_.front() = unit;
}

bool KeyTranslator::released(char16_t unit) {
    const auto found = std::find(awaiting_release_.begin(), awaiting_release_.end(), unit);
    if (found == awaiting_release_.end()) return false;
    *found = 0;
    return true;
}

}  // namespace platform::windows
