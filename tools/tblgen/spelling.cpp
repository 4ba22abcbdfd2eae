/*
 * Builds the C++ source for single values as strings, which the block writers paste into their
 * output. Only attr_value reads a table word and can reject it; the others format values they are
 * given.
 */
#include "tools/tblgen/spelling.hpp"

#include <cstdio>
#include <sstream>
#include <vector>

namespace tblgen {

std::string c_literal(const std::string& bytes) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : bytes) {
        // A question mark is escaped too, so that two in a row can't begin a trigraph.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            // An octal escape takes at most three digits, so writing all three keeps a following
            // digit apart: 0x81 and then '1' become \2011.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string text_value(const std::string& bytes) {
    return "Text{" + c_literal(bytes) + ", " + std::to_string(bytes.size()) + "}";
}

std::string pos_value(long row, long col) {
    // Appended rather than added up: GCC 12 at -O3 warns, wrongly, of "{" + std::string.
    std::string out = "{";
    out += std::to_string(row);
    out += ", ";
    out += std::to_string(col);
    return out + "}";
}

std::string attr_value(const Line& line, size_t index) {
    if (index >= line.words.size()) fail(line.where, "expected an attribute");
    const std::string& word = line.words[index];
    std::vector<std::string> numbers;
    std::stringstream ss(word);
    for (std::string part; std::getline(ss, part, ';');) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            fail(line.where, "bad attribute \"" + word + "\"");
        // Going through a number drops leading zeros, which C++ would read as octal: "08" becomes
        // 8.
        numbers.push_back(std::to_string(std::stoi(part)));
    }
    // getline yields no empty part after a final ';', so that case is tested here. An empty word
    // leaves numbers empty and stops the test before back() is called on it.
    if (numbers.empty() || numbers.size() > 3 || word.back() == ';') fail(line.where, "bad attribute \"" + word + "\"");
    std::string out = "AttrSpec{";
    for (size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + numbers[i];
    return out + "}";
}

}  // namespace tblgen
