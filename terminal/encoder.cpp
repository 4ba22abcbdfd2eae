#include "terminal/encoder.hpp"

namespace encoder {

char* put_narrow(Charset charset, Byte b, char* out) {
    if (!sjis::is_half_width_katakana(b) || charset == Charset::shift_jis) {
        *out++ = static_cast<char>(b);
        return out;
    }
    if (charset == Charset::euc_jp) {
        *out++ = static_cast<char>(euc::SS2);
        *out++ = static_cast<char>(b);
        return out;
    }
    // U+FF61-U+FF9F, one column everywhere.
    Byte bytes[utf8::longest];
    const auto length = static_cast<std::size_t>(
        utf8::put(utf8::half_width_katakana_first + (b - sjis::half_width_katakana_first), bytes) - bytes);
    std::memcpy(out, bytes, length);
    return out + length;
}

}  // namespace encoder
