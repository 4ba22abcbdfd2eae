// How the generated headers spell the tables' values in C++.
#pragma once

#include <cstddef>
#include <string>

#include "tools/tblgen/line.hpp"

namespace tblgen {

// Bytes as a string literal: printable ASCII as it is, everything else in octal.
std::string c_literal(const std::string& bytes);

// Text{"...", N}: the literal with its length, which may hold zero bytes.
std::string text_value(const std::string& bytes);

// {ROW, COL}
std::string pos_value(long row, long col);

// The attribute word at index ("37", "4;37") as AttrSpec{...}.
std::string attr_value(const Line& line, std::size_t index);

}  // namespace tblgen
