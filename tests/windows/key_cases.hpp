// Console key records beside the bytes a POSIX terminal (xterm) sends for the same keys, on
// the two code pages of a run: 932 (Shift-JIS) and any other (UTF-8). The translator's
// table test holds KeyTranslator to these bytes; the differential test types the records
// into wine's console for a real shindan.exe and the bytes into the Linux build, and
// compares what the two draw.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/key_events.hpp"

namespace key_cases {

using namespace std::string_literals;
using platform::windows::KeyEvent;

// A record, or a pause between two: what follows comes in a read of its own, as a key
// typed a moment later does.
struct Step {
    KeyEvent event{};
    bool pause = false;
};

inline constexpr DWORD alt = LEFT_ALT_PRESSED;
inline constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
inline constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
inline constexpr wchar_t escape = L'\x1b';

inline Step down(char16_t unit, WORD virtual_key, DWORD modifiers = 0) { return {{true, 1, virtual_key, unit, modifiers}}; }
inline Step up(char16_t unit, WORD virtual_key, DWORD modifiers = 0) { return {{false, 1, virtual_key, unit, modifiers}}; }
// A key held down, as the console reports it: one record with a count.
inline Step held(char16_t unit, WORD virtual_key, WORD count) { return {{true, count, virtual_key, unit, 0}}; }
inline Step pause() { return {{}, true}; }

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string shift_jis;  // on code page 932
    std::string utf8;       // on code page 65001 (and every other)
};

inline const std::string geta_shift_jis = "\x81\xac";

inline std::string times(int count, const std::string& bytes) {
    std::string all;
    for (int i = 0; i < count; ++i) all += bytes;
    return all;
}

inline const std::vector<Case>& all() {
    static const std::vector<Case> cases = {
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
        {"Up without sequences", {down(0, VK_UP, ENHANCED_KEY), up(0, VK_UP, ENHANCED_KEY)}, "\x1b[A", "\x1b[A"},
        {"F1 without sequences", {down(0, VK_F1)}, "\x1bOP", "\x1bOP"},
        {"F12 and Delete without sequences", {down(0, VK_F12), down(0, VK_DELETE, ENHANCED_KEY)}, "\x1b[24~\x1b[3~",
         "\x1b[24~\x1b[3~"},
        {"Alt-Up and Ctrl-Shift-F5: the modifiers in the sequence",
         {down(0, VK_UP, alt | ENHANCED_KEY), down(0, VK_F5, ctrl | SHIFT_PRESSED)}, "\x1b[1;3A\x1b[15;6~",
         "\x1b[1;3A\x1b[15;6~"},
        {"Pause, a key no terminal names", {down(0, VK_PAUSE)}, "\x1b[~", "\x1b[~"},
        {"Esc, then Up in the same read: two keys", {down(escape, VK_ESCAPE), up(escape, VK_ESCAPE), down(0, VK_UP, ENHANCED_KEY)},
         "\x1b\x1b[A", "\x1b\x1b[A"},
        {"Esc, then Alt-a a moment later: Alt kept",
         {down(escape, VK_ESCAPE), up(escape, VK_ESCAPE), pause(), down(0, VK_MENU, alt), down(u'a', 'A', alt),
          up(u'a', 'A', alt), up(0, VK_MENU)},
         "\x1b\x1b" "a", "\x1b\x1b" "a"},
        {"a console's own ESC, then Alt pressed before a: that ESC was no prefix",
         {down(escape, 0), up(escape, 0), down(0, VK_MENU, alt), down(u'a', 'A', alt)}, "\x1b\x1b" "a", "\x1b\x1b" "a"},
        {"x held down, a count of 100", {held(u'x', 'X', 100)}, times(100, "x"), times(100, "x")},
        {"日 held down, a count of 30", {held(u'\u65e5', 0, 30)}, times(30, "\x93\xfa"), times(30, "\xe6\x97\xa5")},
        {"Ctrl-2, Ctrl-@ and Ctrl-Space: NUL",
         {down(0, '2', ctrl), up(0, '2', ctrl), down(0, '2', ctrl | SHIFT_PRESSED), down(u' ', VK_SPACE, ctrl)}, "\0\0\0"s,
         "\0\0\0"s},
        {"Shift alone", {down(0, VK_SHIFT, SHIFT_PRESSED), up(0, VK_SHIFT)}, "", ""},
        {"Ctrl, Caps Lock and the IME's keys",
         {down(0, VK_CONTROL), down(0, VK_CAPITAL), down(0, VK_PROCESSKEY), down(0, VK_KANJI), down(0, 0xF3)}, "", ""},
        {"an IME's commit as a release alone", {down(0, VK_PROCESSKEY), up(u'\u3042', 0)}, "\x82\xa0", "\xe3\x81\x82"},
        {"an IME's commit pressed and released is one", {down(u'\u3042', 0), up(u'\u3042', 0)}, "\x82\xa0",
         "\xe3\x81\x82"},
        {"an emoji committed as releases alone", {up(u'\xd83d', 0), up(u'\xde00', 0)}, geta_shift_jis,
         "\xf0\x9f\x98\x80"},
        {"a console's own sequence for Up",
         {down(escape, 0), up(escape, 0), down(u'[', 0), up(u'[', 0), down(u'A', 0), up(u'A', 0)}, "\x1b[A", "\x1b[A"},
        {"a console's own ESC for Alt", {down(escape, 0, alt), down(u'a', 'A', alt)}, "\x1b" "a", "\x1b" "a"},
        {"Alt and keypad digits: the character on Alt's release",
         {down(0, VK_MENU, alt), down(0, VK_NUMPAD2, alt), up(0, VK_NUMPAD2, alt), down(0, VK_NUMPAD3, alt | NUMLOCK_ON),
          up(u'\u00e9', VK_MENU)},
         geta_shift_jis, "\xc3\xa9"},
        {"releases of keys with a code are no keys", {up(u'w', 'W'), up(0, VK_UP)}, "", ""},
        {"a lone low surrogate is no key", {down(u'\xde00', VK_PACKET), down(u'b', 'B')}, "b", "b"},
    };
    return cases;
}

}  // namespace key_cases
