#include <windows.h>

#include "platform/windows/key_events.hpp"

#include <algorithm>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

namespace platform::windows {

namespace {

// What a POSIX terminal sends before a key typed with Alt (the key reader's "Alt-x").
constexpr std::uint8_t alt_prefix = seq::ESC;
// The geta mark "〓", the stand-in for a character the code page lacks, in Shift-JIS and
// in UTF-8: one character of two or three bytes, which the key reader takes as one key.
constexpr std::uint8_t stand_in_shift_jis[] = {sjis::geta_lead, sjis::geta_trail};
constexpr std::array<std::uint8_t, 3> stand_in_utf8 = [] {
    std::array<std::uint8_t, 3> bytes{};
    utf8::put(utf8::geta, bytes.data());
    return bytes;
}();

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool alt_alone(DWORD state) {
    // Ctrl with Alt is AltGr, whose characters are the layout's own.
    return (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0;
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

std::size_t KeyTranslator::translate(const KeyEvent& key, std::span<std::uint8_t, longest_key> into) {
    const char16_t unit = key.unit;
    if (!key.down) {
        if (unit == 0) return 0;
        // A character typed as Alt and keypad digits comes with Alt's release; an IME
        // may commit its characters as releases alone, without a virtual-key code.
        if (key.virtual_key == VK_MENU) return character(unit, false, into);
        if (key.virtual_key == 0 && !released(unit)) return character(unit, false, into);
        return 0;
    }
    if (unit == 0) {
        if (sends_nothing(key)) return 0;
        high_surrogate_ = 0;
        after_escape_ = false;
        return stand_in(into);
    }
    if (key.virtual_key == 0) await_release(unit);
    return character(unit, alt_alone(key.modifiers), into);
}

std::size_t KeyTranslator::character(char16_t unit, bool alt, std::span<std::uint8_t, longest_key> into) {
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
    // The console may have sent ESC for Alt itself.
    if (alt && unit != alt_prefix && !after_escape_) into[size++] = alt_prefix;
    after_escape_ = unit == alt_prefix;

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
