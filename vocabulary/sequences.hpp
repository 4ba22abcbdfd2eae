// Every control function the program sends or reads, by its ECMA-48 (or DEC) name, and
// small builders for the sequences made of them. Nothing else in the program spells an
// escape, a final byte or a control character of the terminal's streams, but the texts'
// own line breaks (CR LF, as the tables join their lines).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A byte of the stream: the program's output, a key, a byte from or to the terminal.
using Byte = std::uint8_t;

namespace seq {

// C0 control characters.
inline constexpr Byte NUL = 0x00;  // Ctrl-2, Ctrl-@ and Ctrl-Space on a terminal
inline constexpr Byte BEL = 0x07;
inline constexpr Byte BS = 0x08;
inline constexpr Byte LF = 0x0A;
inline constexpr Byte FF = 0x0C;  // Ctrl-L
inline constexpr Byte CR = 0x0D;
inline constexpr Byte ESC = 0x1B;
inline constexpr Byte SP = 0x20;
inline constexpr Byte DEL = 0x7F;
// The C1 control CSI in its 8-bit form (the single shifts SS2 and SS3 are EUC-JP's:
// vocabulary/euc_jp.hpp).
inline constexpr Byte CSI_8bit = 0x9B;

constexpr bool is_c0_or_del(Byte b) { return b < SP || b == DEL; }

// What follows ESC to make the 7-bit forms of CSI and SS3.
inline constexpr Byte CSI_intro = '[';
inline constexpr Byte SS3_intro = 'O';

// Parts of a control sequence: parameters are digits separated by ';', a private
// sequence starts with '?', and parameter, intermediate and final bytes have fixed ranges.
inline constexpr Byte separator = ';';
inline constexpr Byte private_marker = '?';
constexpr bool is_parameter_byte(Byte b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate_byte(Byte b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final_byte(Byte b) { return b >= 0x40 && b <= 0x7E; }

// Final bytes.
inline constexpr Byte CUB = 'D';  // cursor backward
inline constexpr Byte CUD = 'B';  // cursor down
inline constexpr Byte CUP = 'H';  // cursor position
inline constexpr Byte CPR = 'R';  // cursor position report (the terminal's answer to DSR 6)
inline constexpr Byte DSR = 'n';  // device status report
inline constexpr Byte ED = 'J';   // erase in display
inline constexpr Byte EL = 'K';   // erase in line
inline constexpr Byte RM = 'l';   // reset mode (with '?': a DEC private mode)
inline constexpr Byte SGR = 'm';  // select graphic rendition
inline constexpr Byte SM = 'h';   // set mode (with '?': a DEC private mode)

// Parameters.
inline constexpr int ED_whole_display = 2;
inline constexpr int DSR_cursor_position = 6;
inline constexpr int DECAWM = 7;    // auto-wrap mode
inline constexpr int DECTCEM = 25;  // text cursor enable mode
inline constexpr int SGR_reset = 0;

// The longest number put_decimal writes: a sign and the ten digits of an int.
inline constexpr std::size_t max_decimal_size = 11;

// The digit d (0-9) as a parameter byte.
constexpr Byte digit(int d) { return static_cast<Byte>('0' + d); }

// n in decimal, with a '-' first when it is negative (n > INT_MIN), at o, where there is
// room for max_decimal_size bytes; returns the end. Parameters of one or two digits, the
// usual ones, take the short way.
constexpr Byte* put_decimal(Byte* o, int n) {
    if (n < 0) {
        *o++ = '-';
        n = -n;
    }
    if (n < 10) {
        *o++ = digit(n);
        return o;
    }
    if (n < 100) {
        *o++ = digit(n / 10);
        *o++ = digit(n % 10);
        return o;
    }
    // Counted first and written from the last digit back: no array of its own, so no
    // stack guard to set and check in the renderer's every cursor move.
    int count = 1;
    for (int rest = n / 10; rest != 0; rest /= 10) ++count;
    Byte* const end = o + count;
    for (Byte* d = end; d != o; n /= 10) *--d = digit(n % 10);
    return end;
}

// One control sequence, built in place (no allocation).
class Sequence {
public:
    static constexpr std::size_t capacity = 48;

    constexpr Sequence& add(Byte b) {
        if (size_ < capacity) bytes_[size_++] = b;
        return *this;
    }
    constexpr Sequence& add(std::span<const Byte> bytes) {
        for (Byte b : bytes) add(b);
        return *this;
    }
    constexpr Sequence& add(const Sequence& other) { return add(other.bytes()); }
    constexpr Sequence& number(int n) {
        Byte digits[max_decimal_size]{};
        return add(std::span<const Byte>(digits, put_decimal(digits, n)));
    }
    constexpr std::span<const Byte> bytes() const { return {bytes_.data(), size_}; }
    // The same bytes for a string of text, where a caller builds one.
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }
    // What follows the ESC: the console's control texts are sent as ESC, then the rest.
    std::string_view after_escape() const { return view().substr(1); }

private:
    std::array<Byte, capacity> bytes_{};
    std::size_t size_ = 0;
};

// ESC "[" and nothing yet.
constexpr Sequence csi() { return Sequence{}.add(ESC).add(CSI_intro); }
constexpr Sequence csi(Byte final_byte) { return csi().add(final_byte); }
constexpr Sequence csi(int n, Byte final_byte) { return csi().number(n).add(final_byte); }
constexpr Sequence csi(int first, int second, Byte final_byte) {
    return csi().number(first).add(separator).number(second).add(final_byte);
}
constexpr Sequence decset(int mode) { return csi().add(private_marker).number(mode).add(SM); }
constexpr Sequence decrst(int mode) { return csi().add(private_marker).number(mode).add(RM); }

// Sent only by the terminal layer, never by a screen.
inline constexpr Sequence request_cursor_position = csi(DSR_cursor_position, DSR);
inline constexpr Sequence erase_to_end_of_line = csi(EL);
// The whole display erased as every terminal honours it: cursor home, then erase below.
// mlterm leaves cells behind on ED 2 after certain sequences, never on this. It leaves the
// cursor at row 1, column 1, where the console's erase leaves it.
inline constexpr Sequence erase_display = csi(CUP).add(csi(ED));

// The two control texts, each sent right after an ESC byte.
// Entry (before every drawing of the menu): DECSET 7, auto-wrap on. The question pages lay
// one line out to run past column 80 onto the next row, so wrap must be on; a terminal
// that lacks the mode ignores a private DECSET.
inline constexpr Sequence entry_control = decset(DECAWM);
// Exit (on the closing page, the last screen of a run): DECTCEM, cursor visible. The run
// leaves the user at a shell prompt, which needs a cursor whatever the session did to it;
// showing a visible cursor again is harmless everywhere.
inline constexpr Sequence exit_control = decset(DECTCEM);

}  // namespace seq
