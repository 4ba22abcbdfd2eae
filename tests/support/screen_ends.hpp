// The screens' texts as a terminal shows them, taken from the screen tables themselves (the
// headers the build makes from content/*.tbl), never copied into a test: a text changed in
// a table changes what the tests look for with it. Above all the last words of each
// screen: a test that waits for one knows the screen has been typed to its end.
// tests/README.md says how a test gets these; the shell and node tests read the same from
// a file made of this header (screen_texts.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "content/age_tables.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "content/questions.hpp"
#include "content/reading.hpp"
#include "content/results.hpp"
#include "content/verdicts.hpp"
#include "support/charsets.hpp"
#include "support/screen_tables.hpp"

namespace support {

// Text from one character set to another, as iconv(3) names them; an error where a byte
// has no counterpart, so that a test never looks for a text mangled on the way.
inline std::string converted(std::string_view text, const char* to, const char* from) {
    if (std::optional<std::string> out = recoded(text, to, from)) return *out;
    throw std::runtime_error(std::string("a text that ") + to + " cannot hold, from " + from);
}

// A table's text (Shift-JIS, code page 932) as a UTF-8 terminal shows it; the console's own
// frame pieces, which code page 932 lacks, as the lines drawn for them.
inline std::string utf8(Text text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\x86' || (text[i + 1] != '\xa3' && text[i + 1] != '\xa5')) continue;
        out += converted(text.substr(from, i - from), "UTF-8", "CP932");
        out += text[i + 1] == '\xa3' ? "━" : "┃";
        from = ++i + 1;
    }
    return out + converted(text.substr(from), "UTF-8", "CP932");
}

// UTF-8 in a locale's character set: "EUC-JP", "CP932" (Shift-JIS), "UTF-8".
inline std::string in_charset(std::string_view utf8_text, const char* charset) {
    return converted(utf8_text, charset, "UTF-8");
}

// Without the blanks at either end: typing leaves the blank that ends an odd-length text
// unwritten, and a terminal's row ends with no blanks.
inline std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The beginning of a UTF-8 text up to its first character that a terminal may show one
// column wide or two (the corner mark "♂", a frame piece, a Greek letter...), which the
// program sends with a blank or a cursor move beside it where it does not know which.
inline std::string up_to_ambiguous(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 2) break;  // Latin-1 signs, Greek, Cyrillic
        if (length == 3) {
            const unsigned point = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(text[end + 1]) & 0x3Fu) << 6 |
                                   (static_cast<unsigned char>(text[end + 2]) & 0x3Fu);
            if (point >= 0x2000 && point < 0x2C00) break;  // punctuation, signs, arrows, boxes, symbols
        }
        end += length;
    }
    return std::string(text.substr(0, end));
}

// A table's text as a UTF-8 terminal shows it, blanks at either end left out.
inline std::string shown(Text text) { return std::string(without_blanks(utf8(text))); }

// The first line of a text of several (CR LF between them) that is not empty.
inline std::string first_line(Text text) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        const std::string line = shown(text.substr(0, end));
        if (!line.empty()) return line;
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return "";
}

// A table's text as a terminal that shows ambiguous characters one column wide gets it
// from the program: the corner mark "♂" padded with a blank to the two columns it takes on
// a console. Of a text typed (two bytes at a time) the blank that ends it at an odd length
// is left out, as typing leaves it; a text written at once is there whole.
inline std::string shown_narrow(Text text, bool typed = true) {
    std::string out = utf8(typed ? text.substr(0, typed_pairs(text) * 2) : text);
    for (std::size_t at = out.find("♂"); at != std::string::npos; at = out.find("♂", at + 1)) out.insert(at + 3, " ");
    return out;
}

// ---- The last words of each screen, in UTF-8 ---------------------------------------------

inline const std::string menu_end = shown(last_text_step(content::main_menu_layout).text);
// The menu's first typed text, shown while the rest is still being typed.
inline const std::string menu_first_item =
    up_to_ambiguous(shown(first_step(content::main_menu_layout, StepKind::type).text));
inline const std::string closing_end = shown(last_text_step(content::closing_layout).text);
// Every question page ends with the instruction.
inline const std::string question_1_end = shown(content::question_instruction.text);
inline const std::string question_end = question_1_end;
// The first Return confirmation (of question 2), drawn on the page of question 1.
inline const std::string confirmation_end = shown(content::confirmation_2);
inline const std::string work_finished_end = shown(last_text_step(content::work_finished_layout).text);
inline const std::string reference_end = shown(content::reference_prompt);
inline const std::string score_end = shown(content::score_return_prompt);
inline const std::string second_confirmation_end = shown(content::second_return_prompt.text);
// How each question's page opens, question_opening[n] for question n.
inline const std::string question_opening[] = {"", first_line(content::question_1), first_line(content::question_2),
                                               first_line(content::question_3), first_line(content::question_4),
                                               first_line(content::question_5), first_line(content::question_6),
                                               first_line(content::question_7)};
inline const std::string age_question_end = shown(last_placed(content::age_group_question).text);

}  // namespace support
