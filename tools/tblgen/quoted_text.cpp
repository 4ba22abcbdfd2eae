/*
 * Reads a quoted text byte by byte, gathering ordinary characters as UTF-8 and converting each
 * gathered run to code page 932. A hex escape ends the run, so its byte lands in the result
 * untouched and in its proper place. Control bytes are looked for last, in the finished result.
 */
#include "tools/tblgen/quoted_text.hpp"

#include <iconv.h>

#include "tools/tblgen/line.hpp"

namespace tblgen {
namespace {

std::string to_cp932(const std::string& utf8, const std::string& where) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail(where, "iconv cannot convert UTF-8 to CP932");
    // Code page 932 needs at most two bytes for a character and UTF-8 at least one, so twice the
    // input is always enough room. The unused tail is cut off after the conversion.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
        // Closed before fail, which throws and would otherwise leak the descriptor.
        iconv_close(cd);
        // in_left still counts from the character that stopped iconv, so the message quotes up to
        // 12 bytes starting there.
        fail(where, "character not in code page 932 near \"" + utf8.substr(utf8.size() - in_left, 12) + "\"");
    }
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string parse_quoted(const std::string& s, size_t& pos, const std::string& where) {
    if (pos >= s.size() || s[pos] != '"') fail(where, "expected a quoted text");
    ++pos;
    std::string result, pending_utf8;
    // Converts a whole run at once, since the bytes of one UTF-8 character arrive one at a time
    // and mean nothing separately.
    auto flush = [&] {
        result += to_cp932(pending_utf8, where);
        pending_utf8.clear();
    };
    while (true) {
        if (pos >= s.size()) fail(where, "unterminated text");
        char c = s[pos++];
        if (c == '"') break;
        if (c != '\\') {
            pending_utf8 += c;
            continue;
        }
        if (pos >= s.size()) fail(where, "lone backslash");
        char e = s[pos++];
        if (e == '"' || e == '\\') {
            pending_utf8 += e;
        } else if (e == 'x' && pos + 2 <= s.size() && hex_digit(s[pos]) >= 0 && hex_digit(s[pos + 1]) >= 0) {
            // What came before must be converted first to keep the order: A\x86\xA3 gives 0x41,
            // then 0x86 and 0xA3.
            flush();
            result += static_cast<char>(hex_digit(s[pos]) * 16 + hex_digit(s[pos + 1]));
            pos += 2;
        } else {
            fail(where, std::string("unknown escape \\") + e);
        }
    }
    flush();
    // Checking here catches both raw control characters and escaped ones such as \x1B. Two-byte
    // codes don't trip it, as their trail bytes start at 0x40 and leave out 0x7F.
    for (char c : result) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) fail(where, "control byte in a text");
    }
    return result;
}

}  // namespace tblgen
