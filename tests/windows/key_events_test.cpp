// Console key events into key bytes, record by record, on the two code pages of a run:
// what the key reader gets decides what the screens see, so each row's bytes are one key
// as a POSIX terminal would send it, or the stand-in "〓" that makes one wrong key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/key_events.hpp"

namespace {

using platform::windows::KeyEvent;
using platform::windows::KeyTranslator;

constexpr DWORD alt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt together with left Ctrl. The translator has to tell this pair
// from a plain Alt, or the layout's @ would get an ESC before it.
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// These two fill in a repeat count of 1 and differ only in the first field, pressed or released.
KeyEvent down(char16_t unit, WORD virtual_key, DWORD modifiers = 0) { return {true, 1, virtual_key, unit, modifiers}; }
KeyEvent up(char16_t unit, WORD virtual_key, DWORD modifiers = 0) { return {false, 1, virtual_key, unit, modifiers}; }

// One translator takes the whole list, because a key can depend on the event before it: the first
// half of a surrogate pair waits for the second, and a committed character's release counts only
// if no press came before it.
std::string translate_all(unsigned code_page, const std::vector<KeyEvent>& events) {
    KeyTranslator keys(code_page);
    std::string bytes;
    for (const KeyEvent& event : events) {
        std::array<std::uint8_t, KeyTranslator::longest_key> into{};
        // The size tells how much of the buffer is the key; 0 means that the event gave no key,
        // and nothing is added.
        const std::size_t size = keys.translate(event, into);
        bytes.append(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(size));
    }
    return bytes;
}

const std::string geta_shift_jis = "\x81\xac";
const std::string geta_utf8 = "\xe3\x80\x93";

TEST(KeyTranslator, RecordsBecomeKeyBytes) {
    const struct {
        const char* what;
        std::vector<KeyEvent> events;
        std::string shift_jis;  // on code page 932
        // Where ESC comes before the letter a, the literal is written in two pieces, because a hex
        // escape would take the a as one more digit.
        std::string utf8;       // on code page 65001
    } table[] = {
        {"a letter, pressed and released", {down(u'a', 'A'), up(u'a', 'A')}, "a", "a"},
        {"à, which 932 lacks (no best fit to a)", {down(u'\u00e0', VK_OEM_7), up(u'\u00e0', VK_OEM_7)}, geta_shift_jis,
         "\xc3\xa0"},
        {"¥, which 932 lacks (no best fit to \\)", {down(u'\u00a5', VK_OEM_5)}, geta_shift_jis, "\xc2\xa5"},
        {"an emoji, a surrogate pair", {down(u'\xd83d', VK_PACKET), down(u'\xde00', VK_PACKET)}, geta_shift_jis,
         "\xf0\x9f\x98\x80"},
        {"hiragana", {down(u'\u3042', VK_PACKET)}, "\x82\xa0", "\xe3\x81\x82"},
        {"Alt-a: ESC and a", {down(0, VK_MENU, alt), down(u'a', 'A', alt), up(u'a', 'A', alt), up(0, VK_MENU)}, "\x1b" "a",
         "\x1b" "a"},
        {"AltGr-q: the layout's @", {down(u'@', 'Q', alt_gr)}, "@", "@"},
        {"AltGr-a: the layout's ą", {down(u'\u0105', 'A', alt_gr)}, geta_shift_jis, "\xc4\x85"},
        {"Up without sequences", {down(0, VK_UP, ENHANCED_KEY), up(0, VK_UP, ENHANCED_KEY)}, geta_shift_jis, geta_utf8},
        {"F1 without sequences", {down(0, VK_F1)}, geta_shift_jis, geta_utf8},
        {"Alt-Up", {down(0, VK_UP, alt | ENHANCED_KEY)}, geta_shift_jis, geta_utf8},
        {"Shift alone", {down(0, VK_SHIFT, SHIFT_PRESSED), up(0, VK_SHIFT)}, "", ""},
        {"Ctrl, Caps Lock and the IME's keys", {down(0, VK_CONTROL), down(0, VK_CAPITAL), down(0, VK_PROCESSKEY), down(0, VK_KANJI), down(0, 0xF3)},
         "", ""},
        {"an IME's commit as a release alone", {down(0, VK_PROCESSKEY), up(u'\u3042', 0)}, "\x82\xa0", "\xe3\x81\x82"},
        {"an IME's commit pressed and released is one", {down(u'\u3042', 0), up(u'\u3042', 0)}, "\x82\xa0",
         "\xe3\x81\x82"},
        {"an emoji committed as releases alone", {up(u'\xd83d', 0), up(u'\xde00', 0)}, geta_shift_jis, "\xf0\x9f\x98\x80"},
        {"a console's own sequence for Up", {down(u'\x1b', 0), up(u'\x1b', 0), down(u'[', 0), up(u'[', 0), down(u'A', 0), up(u'A', 0)},
         "\x1b[A", "\x1b[A"},
        {"a console's own ESC for Alt", {down(u'\x1b', 0, alt), down(u'a', 'A', alt)}, "\x1b" "a", "\x1b" "a"},
        {"Alt and keypad digits: the character on Alt's release",
         {down(0, VK_MENU, alt), down(0, VK_NUMPAD2, alt), up(0, VK_NUMPAD2, alt), down(0, VK_NUMPAD3, alt | NUMLOCK_ON),
          up(u'\u00e9', VK_MENU)},
         geta_shift_jis, "\xc3\xa9"},
        {"releases of keys with a code are no keys", {up(u'w', 'W'), up(0, VK_UP)}, "", ""},
        {"a lone low surrogate is no key", {down(u'\xde00', VK_PACKET), down(u'b', 'B')}, "b", "b"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Each code page gets a translator of its own, so nothing held from the first pass can
        // reach the second.
        EXPECT_EQ(translate_all(932, row.events), row.shift_jis) << "on 932";
        EXPECT_EQ(translate_all(65001, row.events), row.utf8) << "on 65001";
    }
}

}  // namespace
