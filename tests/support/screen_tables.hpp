// Figures a test needs about a screen, read off the screen tables themselves (the headers
// the build makes from content/*.tbl) rather than counted by hand: where a screen's last
// text stands, how many pairs typing it takes. A text changed in a table changes them too.
// In Shift-JIS bytes; support/screen_ends.hpp has the texts as a terminal shows them.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>

#include "console/types.hpp"

namespace support {

// The last step of a layout that writes a text: what a screen waiting for its key ends with.
inline const Step& last_text_step(std::span<const Step> steps) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        if (!step->text.empty()) return *step;
    throw std::logic_error("a layout that writes no text");
}

// The first step of a kind: StepKind::type for the first text typed, ::move for where a
// text written at the cursor goes.
inline const Step& first_step(std::span<const Step> steps, StepKind kind) {
    for (const Step& step : steps)
        if (step.kind == kind) return step;
    throw std::logic_error("a layout without the step looked for");
}

inline const PlacedText& last_placed(std::span<const PlacedText> placed) {
    if (placed.empty()) throw std::logic_error("an empty list of placed texts");
    return placed.back();
}

// The pairs typing a text takes: two bytes at a time, a lone last byte (the blank that
// ends a text of odd length) left unwritten.
inline std::size_t typed_pairs(Text text) { return text.size() / 2; }
inline std::size_t typed_pairs(std::span<const PlacedText> placed) {
    std::size_t pairs = 0;
    for (const PlacedText& p : placed) pairs += typed_pairs(p.text);
    return pairs;
}
// Those of every text a layout types.
inline std::size_t typed_pairs(std::span<const Step> steps) {
    std::size_t pairs = 0;
    for (const Step& step : steps)
        if (step.kind == StepKind::type) pairs += typed_pairs(step.text);
    return pairs;
}

// The column the cursor stands at once a text typed from column col is done (one byte a
// column: a full-width character is two of each).
inline int column_after_typing(int col, Text text) { return col + static_cast<int>(typed_pairs(text) * 2); }

}  // namespace support
