/*
 * Turns a one-column byte into the one to three bytes the terminal's character set needs.
 */
#include "terminal/encoder.hpp"

namespace encoder {

Byte* put_narrow(Charset charset, Byte b, Byte* out) {
    if (!sjis::is_half_width_katakana(b) || charset == Charset::shift_jis) {
        *out++ = b;
        return out;
    }
    // EUC-JP katakana keep their Shift-JIS value behind SS2: 0xB1 becomes SS2, 0xB1.
    if (charset == Charset::euc_jp) {
        *out++ = euc::SS2;
        *out++ = b;
        return out;
    }
    // U+FF61-U+FF9F, one column everywhere.
    return utf8::put(utf8::half_width_katakana_first + (b - sjis::half_width_katakana_first), out);
}

}  // namespace encoder
