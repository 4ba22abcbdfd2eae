// One table file read into one header: the entries of a line each (texts, places, keys) and
// the blocks, each kind written by the file named after it (texts.cpp, layout.cpp,
// key_tables.cpp).
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tblgen/line.hpp"

namespace tblgen {

class Generator {
public:
    explicit Generator(std::string path) : path_(std::move(path)) {}

    // The header's whole text; throws TableError at the first mistake.
    std::string run();

private:
    // A text operand as the header spells it, and its length in bytes.
    struct Operand {
        std::string spelling;
        std::size_t bytes;
    };

    void define(const Line& line, const std::string& name);
    // BYTES "..." at index, or the name of a text defined above.
    Operand text_operand(const Line& line, std::size_t index);
    void start(const Line& line);
    void finish(const Line& end);

    // Blocks of texts (texts.cpp).
    void joined();
    void lines();
    void placed();
    // Steps that draw a screen (layout.cpp).
    void layout();
    std::string step(const Line& entry);
    // Keys and what they choose, and results by number (key_tables.cpp).
    void keys();
    void key_values();
    void key_tables();
    void results();

    std::string path_;
    std::ostringstream out_;
    std::set<std::string> names_;
    std::map<std::string, std::size_t> texts_;  // texts a layout may name, with their lengths
    std::set<std::string> placed_;              // placed lists a key table may name
    bool uses_span_ = false;
    bool uses_shapes_ = false;
    std::string block_, block_name_;
    Line block_head_;
    std::vector<Line> entries_;
};

}  // namespace tblgen
