/*
 * Splits a raw table line into the bare words before its first double quote and the converted text
 * after it, then lets callers check those words by index. The checks build on one another:
 * check_length reads its number through number, which first makes sure that the word exists. Every
 * failed check goes through fail, whose exception ends the work on the table, so code after a
 * check can rely on it.
 */
#include "tools/tblgen/line.hpp"

#include <cctype>
#include <sstream>

#include "tools/tblgen/quoted_text.hpp"

namespace tblgen {

void fail(const std::string& where, const std::string& what) { throw TableError{where, what}; }

Line split(const std::string& raw, const std::string& where) {
    Line line;
    line.where = where;
    size_t quote = raw.find('"');
    // Without a quote, find gives npos and substr takes the whole line, leaving text empty and
    // has_text false.
    std::istringstream head(raw.substr(0, quote));
    for (std::string w; head >> w;) line.words.push_back(w);
    if (quote != std::string::npos) {
        // parse_quoted moves pos past the closing quote, which is where the search for trailing
        // characters starts.
        size_t pos = quote;
        line.text = parse_quoted(raw, pos, where);
        line.has_text = true;
        if (raw.find_first_not_of(" \t", pos) != std::string::npos) fail(where, "text after the closing quote");
    }
    return line;
}

bool is_identifier(const std::string& word) {
    // The casts matter because isalpha and isalnum are undefined for negative values, which a
    // plain char above 0x7F can be.
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

long number(const Line& line, size_t index, const char* what, long low, long high) {
    if (index >= line.words.size()) fail(line.where, std::string("expected ") + what);
    const std::string& w = line.words[index];
    // Six digits at most keep stol from overflowing. Signs are refused, but leading zeros pass:
    // "007" is 7.
    if (w.empty() || w.size() > 6 || w.find_first_not_of("0123456789") != std::string::npos)
        fail(line.where, std::string("expected ") + what + ", not \"" + w + "\"");
    long n = std::stol(w);
    if (n < low || n > high)
        fail(line.where, std::string(what) + " " + w + " is outside " + std::to_string(low) + "-" + std::to_string(high));
    return n;
}

void check_length(const Line& line, size_t index) {
    if (!line.has_text) fail(line.where, "expected a quoted text");
    long declared = number(line, index, "a byte length", 0, 100000);
    // number has already shown that words reaches past index, so a differing size means an extra
    // word and words[index + 1] exists.
    if (line.words.size() != index + 1) fail(line.where, "unexpected \"" + line.words[index + 1] + "\" before the text");
    if (static_cast<long>(line.text.size()) != declared)
        fail(line.where, "text is " + std::to_string(line.text.size()) + " bytes, the table says " +
                             std::to_string(declared));
}

void check_fits(const Line& line, long col, size_t bytes) {
    // Counts one column per byte: two bytes at column 79 end at column 80 and fit, three end at 81
    // and fail.
    if (col + static_cast<long>(bytes) - 1 > screen_columns)
        fail(line.where, "text runs past column " + std::to_string(screen_columns));
}

}  // namespace tblgen
