/*
 * Writes a one-column byte for the terminal's character set, re-encoding half-width katakana and
 * copying any other byte unchanged, and returns the position after the last byte written.
 */
#include "terminal/encoder.hpp"

namespace encoder {

char* put_narrow(Charset charset, Byte b, char* out) {
    if (!sjis::is_half_width_katakana(b)) {
        *out++ = static_cast<char>(b);
        return out;
    }
    switch (charset) {
    case Charset::shift_jis:
        *out++ = static_cast<char>(b);
        break;
    case Charset::euc_jp:
        *out++ = static_cast<char>(seq::SS2_8bit);
        *out++ = static_cast<char>(b);
        break;
    case Charset::utf8: {
        // For example, 0xB1 gives U+FF71, written as EF BD B1.
        const unsigned u = 0xFF61 + (b - 0xA1);  // U+FF61..U+FF9F, one column everywhere
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
        break;
    }
    }
    return out;
}

}  // namespace encoder
