/*
 * Recognises a codeset name by stripping it to capitals and digits and comparing the whole result
 * with known spellings, so "Shift_JIS" and "shift-jis" both match "SHIFTJIS".
 */
#include <cctype>
#include <string>

#include "platform/seam.hpp"

namespace platform {

namespace {

std::string letters_and_digits_upper(std::string_view codeset) {
    std::string name;
    // Unsigned, because isalnum and toupper are undefined for negative values other than EOF.
    for (unsigned char c : codeset)
        if (std::isalnum(c)) name += static_cast<char>(std::toupper(c));
    return name;
}

}  // namespace

std::optional<Charset> charset_of_codeset(std::string_view codeset) {
    const std::string name = letters_and_digits_upper(codeset);
    for (std::string_view sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"})
        if (name == sjis) return Charset::shift_jis;
    for (std::string_view euc : {"EUCJP", "EUCJPMS", "EUCJISX0213", "UJIS", "CP51932"})
        if (name == euc) return Charset::euc_jp;
    // ASCII is a subset of UTF-8; an empty or all-punctuation name lands here too.
    for (std::string_view utf8 : {"", "UTF8", "ANSIX341968", "ASCII", "USASCII", "646"})
        if (name == utf8) return Charset::utf8;
    return std::nullopt;
}

}  // namespace platform
