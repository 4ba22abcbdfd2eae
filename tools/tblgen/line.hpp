// A table's lines as tblgen reads them: the words before a line's quoted text, the text
// in code page 932, and the checks every kind of entry makes of them. A mistake throws
// TableError, which tblgen reports as "file:line: reason".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tblgen {

inline constexpr int screen_rows = 24;
inline constexpr int screen_columns = 80;

struct TableError {
    std::string where, what;
};

[[noreturn]] void fail(const std::string& where, const std::string& what);

struct Line {
    std::string where;  // "file:line"
    std::vector<std::string> words;
    bool has_text = false;
    std::string text;  // Shift-JIS
};

// One line of a table, not blank and not a comment.
Line split(const std::string& raw, const std::string& where);

bool is_identifier(const std::string& word);

// The word at index as a number from low to high.
long number(const Line& line, std::size_t index, const char* what, long low, long high);

// The word at index is the text's declared length, the last word before it.
void check_length(const Line& line, std::size_t index);

// A text of that many bytes from col stays on the screen.
void check_fits(const Line& line, long col, std::size_t bytes);

}  // namespace tblgen
