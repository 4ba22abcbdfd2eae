// A program's output as a test's log shows it when something awaited did not come: the
// words, in UTF-8 whatever the character set they came in, and where they part from what
// was awaited.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/charsets.hpp"

namespace support {

// text converted from charset to UTF-8; nothing if a byte does not belong to it.
inline std::optional<std::string> in_utf8(std::string_view text, const char* charset) {
    return recoded(text, "UTF-8", charset);
}

// The last limit bytes of output as words to read: control sequences and the bell left
// out, line ends kept; UTF-8, Shift-JIS (the console's frame pieces as lines) or EUC-JP,
// whichever they are, shown as UTF-8 (the charset named first where not UTF-8), else every
// byte outside printable ASCII as \xHH.
inline std::string readable(std::string_view output, std::size_t limit = 400) {
    if (output.size() > limit) output.remove_prefix(output.size() - limit);
    std::string plain;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            i += 2;
            while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7e)) ++i;
        } else if (c != '\r' && c != '\a') {
            plain += c;
        }
    }
    std::string framed = plain;  // Shift-JIS with the frame pieces as code page 932's lines
    for (std::size_t at = framed.find("\x86\xa3"); at != std::string::npos; at = framed.find("\x86\xa3", at + 2))
        framed.replace(at, 2, "\x84\xaa");
    for (std::size_t at = framed.find("\x86\xa5"); at != std::string::npos; at = framed.find("\x86\xa5", at + 2))
        framed.replace(at, 2, "\x84\xab");
    // The limit may have cut a character in two at the start: a byte or two left out then.
    for (std::size_t skip = 0; skip < 3 && skip < plain.size(); ++skip) {
        if (const auto text = in_utf8(std::string_view(plain).substr(skip), "UTF-8")) return *text;
        if (const auto text = in_utf8(std::string_view(framed).substr(skip), "CP932")) return "(Shift-JIS) " + *text;
        if (const auto text = in_utf8(std::string_view(plain).substr(skip), "EUC-JP")) return "(EUC-JP) " + *text;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : plain) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n' || (b >= 0x20 && b < 0x7f)) out += c;
        else out += std::string("\\x") + digits[b >> 4] + digits[b & 15];
    }
    return out;
}

// What a test awaited in some output and did not find, told so that the difference shows:
// how much of its beginning came, what came after that where the rest was awaited, and how
// the output ends.
inline std::string missed(std::string_view output, std::string_view awaited) {
    std::size_t lo = 0, hi = awaited.size();  // the longest beginning of it in the output
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (output.find(awaited.substr(0, mid)) != std::string_view::npos) lo = mid;
        else hi = mid - 1;
    }
    std::string text = awaited.size() <= 80 ? "\"" + readable(awaited) + "\""
                                            : "the " + std::to_string(awaited.size()) + " bytes awaited";
    if (lo > 0 && lo * 2 >= awaited.size()) {
        const std::size_t at = output.rfind(awaited.substr(0, lo)) + lo;
        text += " did not come whole: its first " + std::to_string(lo) + " bytes did, then\n  came:     " +
                readable(output.substr(at, 40)) + "\n  awaited:  " + readable(awaited.substr(lo, 40));
    } else {
        text += " did not come";
    }
    return text + "\nThe output ends:\n" + readable(output) + "\n";
}

}  // namespace support
