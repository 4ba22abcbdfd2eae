// The quoted texts of a table: UTF-8 in the file, code page 932 in the program.
#pragma once

#include <cstddef>
#include <string>

namespace tblgen {

// The text starting at s[pos] == '"', in code page 932; pos ends after its closing quote.
// \" and \\ stand for themselves, and \xHH is one byte, passed through unconverted.
std::string parse_quoted(const std::string& s, std::size_t& pos, const std::string& where);

}  // namespace tblgen
