// Text from one character set to another, as iconv(3) names them ("UTF-8", "CP932" for
// Shift-JIS, "EUC-JP"): nothing where a byte has no counterpart.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

inline std::optional<std::string> recoded(std::string_view text, const char* to, const char* from) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(text), out(in.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const bool whole = ::iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!whole) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

}  // namespace support
