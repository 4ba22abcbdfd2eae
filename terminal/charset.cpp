/*
 * Chooses the terminal's character set by comparing a normalised codeset name with known aliases.
 */
#include "terminal/charset.hpp"

#include <cctype>
#include <string>

namespace {

// Drops punctuation and case, so "Shift_JIS" and "shift-jis" both become SHIFTJIS.
std::string letters_and_digits_upper(std::string_view codeset) {
    std::string name;
    for (unsigned char c : codeset)
        if (std::isalnum(c)) name += static_cast<char>(std::toupper(c));
    return name;
}

}  // namespace

Charset charset_for_codeset(std::string_view codeset) {
    const std::string name = letters_and_digits_upper(codeset);
    for (std::string_view sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"})
        if (name == sjis) return Charset::shift_jis;
    for (std::string_view euc : {"EUCJP", "EUCJPMS", "EUCJISX0213", "UJIS", "CP51932"})
        if (name == euc) return Charset::euc_jp;
    return Charset::utf8;
}

bool codeset_shows_japanese(std::string_view codeset) {
    const std::string name = letters_and_digits_upper(codeset);
    // These names are accepted first because charset_for_codeset also answers utf8 for names it
    // does not know: ISO-8859-1 becomes ISO88591, falls to utf8 and is refused below.
    if (name.empty() || name == "UTF8" || name == "ANSIX341968" || name == "ASCII" || name == "USASCII" ||
        name == "646")
        return true;
    return charset_for_codeset(codeset) != Charset::utf8;
}
