// tblgen: turns one screen table (UTF-8, see content/README.md) into a C++ header of
// Shift-JIS byte strings, screen layouts and key tables. Runs at build time only; the
// program never converts text.
//
//   tblgen INPUT.tbl OUTPUT.hpp
//
// Any mistake in a table (a length that does not match, a character code page 932
// cannot encode, a frame off the screen, a malformed line) stops the build with
// "file:line: reason" and status 1.
//
// line.cpp reads a table's lines, quoted_text.cpp their texts, spelling.cpp writes values
// as C++; generator.cpp takes a file's entries in turn, and texts.cpp, layout.cpp and
// key_tables.cpp write its blocks.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/tblgen/generator.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tblgen INPUT.tbl OUTPUT.hpp\n";
        return 2;
    }
    try {
        const std::string header = tblgen::Generator(argv[1]).run();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << header;
        if (!out) tblgen::fail(argv[2], "cannot write");
    } catch (const tblgen::TableError& error) {
        std::cerr << error.where << ": " << error.what << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
