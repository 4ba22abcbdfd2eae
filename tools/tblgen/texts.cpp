// The blocks of texts: lines joined into one text, lists of texts, and placed texts.
#include <string>

#include "tools/tblgen/generator.hpp"
#include "tools/tblgen/spelling.hpp"

namespace tblgen {

void Generator::joined() {
    // The declared total is the third word of the block's head and counts the line breaks added
    // below as well as the texts.
    long total = number(block_head_, 2, "a total byte length", 0, 100000);
    std::string joined;
    for (size_t i = 0; i < entries_.size(); ++i) {
        check_length(entries_[i], 0);
        // Breaks go between texts, not after the last: texts of 3 and 4 bytes make 3 + 2 + 4 = 9.
        if (i) joined += "\r\n";
        joined += entries_[i].text;
    }
    if (static_cast<long>(joined.size()) != total)
        fail(block_head_.where, block_name_ + " is " + std::to_string(joined.size()) + " bytes, the table says " +
                                    std::to_string(total));
    // The name is recorded with its byte count only after the total has matched.
    texts_[block_name_] = joined.size();
    out_ << "inline constexpr Text " << block_name_ << " = " << text_value(joined) << ";\n";
}

void Generator::lines() {
    out_ << "inline constexpr std::array<Text, " << entries_.size() << "> " << block_name_ << "{{\n";
    for (const Line& e : entries_) {
        // A mismatch throws partway through the array, but main opens the output file only after
        // the whole run has returned.
        check_length(e, 0);
        out_ << "    " << text_value(e.text) << ",\n";
    }
    out_ << "}};\n";
}

void Generator::placed() {
    placed_.insert(block_name_);
    out_ << "inline constexpr std::array<PlacedText, " << entries_.size() << "> " << block_name_ << "{{\n";
    for (const Line& e : entries_) {
        long row = number(e, 0, "a row", 1, screen_rows);
        long col = number(e, 1, "a column", 1, screen_columns);
        std::string attr = attr_value(e, 2);
        // The length is the fourth word and must be the last before the text. Checking it also
        // proves there is a text, before its size is used for the fit.
        check_length(e, 3);
        check_fits(e, col, e.text.size());
        out_ << "    {" << pos_value(row, col) << ", " << attr << ", " << text_value(e.text) << "},\n";
    }
    out_ << "}};\n";
}

}  // namespace tblgen
