// A layout: the steps that draw a screen, each checked against the 80x24 screen.
#include <string>

#include "tools/tblgen/generator.hpp"
#include "tools/tblgen/spelling.hpp"

namespace tblgen {

// Writes the block as one std::array named after it. The array's size is the number of entries and
// each entry becomes one line, so step must return exactly one initializer per entry.
void Generator::layout() {
    out_ << "inline constexpr std::array<Step, " << entries_.size() << "> " << block_name_ << "{{\n";
    for (const Line& e : entries_) out_ << "    " << step(e) << ",\n";
    out_ << "}};\n";
}

// Turns one entry into a braced Step, choosing by its first word, so e must hold at least one
// word. The values are positional: kind, position, attribute, height, width, text. A step that
// skips a value in the middle still has to fill its place with {} or 0, and unused values at the
// end are dropped.
std::string Generator::step(const Line& e) {
    const std::string& kind = e.words[0];
    auto bare = [&](const char* what) {
        if (e.words.size() != 1 || e.has_text) fail(e.where, std::string("expected only ") + what);
        return "Step{StepKind::" + kind + "}";
    };
    // The table's word is pasted in as the enumerator's name, so each word accepted here must also
    // be spelled that way in StepKind.
    if (kind == "clear" || kind == "new_line" || kind == "number" || kind == "bell" || kind == "entry_control" ||
        kind == "exit_control")
        return bare(kind.c_str());
    if (kind == "attributes") {
        if (e.words.size() != 2 || e.has_text) fail(e.where, "expected attributes ATTR");
        return "Step{StepKind::attributes, {}, " + attr_value(e, 1) + "}";
    }
    if (kind == "move") {
        if (e.words.size() != 3 || e.has_text) fail(e.where, "expected move ROW COL");
        return "Step{StepKind::move, " +
               pos_value(number(e, 1, "a row", 1, screen_rows), number(e, 2, "a column", 1, screen_columns)) + "}";
    }
    // No position is given, so there is no column to check the text against.
    if (kind == "write") return "Step{StepKind::write, {}, {}, 0, 0, " + text_operand(e, 1).spelling + "}";
    if (kind == "frame") {
        if (e.words.size() != 6 || e.has_text) fail(e.where, "expected frame ROW COL HEIGHT WIDTH ATTR");
        long row = number(e, 1, "a row", 1, screen_rows);
        long col = number(e, 2, "a column", 1, screen_columns);
        long height = number(e, 3, "a height", 3, screen_rows);
        long width = number(e, 4, "a width in two-column cells", 3, screen_columns / 2);
        // Position and size can each be in range and still overrun together. Width counts cells of
        // two columns: at column 1 a width of 40 ends at 1 + 80 - 1 = 80 and fits, while at column
        // 2 it ends at 81 and fails.
        if (row + height - 1 > screen_rows || col + 2 * width - 1 > screen_columns)
            fail(e.where, "frame runs off the 80x24 screen");
        return "Step{StepKind::frame, " + pos_value(row, col) + ", " + attr_value(e, 5) + ", " +
               std::to_string(height) + ", " + std::to_string(width) + "}";
    }
    if (kind == "show" || kind == "type") {
        long row = number(e, 1, "a row", 1, screen_rows);
        long col = number(e, 2, "a column", 1, screen_columns);
        std::string attr = attr_value(e, 3);
        const Operand text = text_operand(e, 4);
        check_fits(e, col, text.bytes);
        return "Step{StepKind::" + kind + ", " + pos_value(row, col) + ", " + attr + ", 0, 0, " + text.spelling + "}";
    }
    // fail never returns, so no path leaves the function without a value.
    fail(e.where, "unknown step \"" + kind + "\"");
}

}  // namespace tblgen
