// Every control sequence the program sends, by its ECMA-48 (or DEC) name.
// No screen spells an escape itself; they all come from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace seq {

inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t BEL = 0x07;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;

// Control sequence introducer: ESC "[".
inline constexpr std::string_view CSI = "\x1b[";

// Final bytes of the control functions the screens use.
inline constexpr char CUP = 'H';  // cursor position
inline constexpr char CUD = 'B';  // cursor down
inline constexpr char CUB = 'D';  // cursor backward
inline constexpr char SGR = 'm';  // select graphic rendition
inline constexpr std::string_view ED_whole_display = "2J";  // erase in display, parameter 2

// Sent only by the terminal layer, never by a screen.
inline constexpr std::string_view DSR_cursor_position = "\x1b[6n";  // device status report 6
inline constexpr std::string_view EL_to_end = "\x1b[K";             // erase in line

// The two control texts, each sent right after an ESC byte.
// Entry (before every drawing of the menu): DECSET 7, auto-wrap on. The question pages lay
// one line out to run past column 80 onto the next row, so wrap must be on; a terminal
// that lacks the mode ignores a private DECSET.
inline constexpr std::string_view entry_control = "[?7h";
// Exit (on the closing page, the last screen of a run): DECTCEM, cursor visible. The run
// leaves the user at a shell prompt, which needs a cursor whatever the session did to it;
// showing a visible cursor again is harmless everywhere.
inline constexpr std::string_view exit_control = "[?25h";

}  // namespace seq
