// The shapes of the screen tables that only the screens use; those the console draws
// itself (placed texts, layout steps, key choices) are in console/types.hpp.
#pragma once

#include <cstdint>

#include "console/types.hpp"

namespace content {

// One step of a screen written from where the cursor stands, with no position of its own.
enum class ReportStepKind : std::uint8_t {
    clear,     // erase the display; the cursor goes to the top-left cell
    bell,      // sound the bell
    new_line,  // CR LF
    write,     // text at the cursor, at once
    number,    // the number the screen reports, in decimal
};

struct ReportStep {
    ReportStepKind kind;
    Text text{};
};

// One row of a table by number: the message typed before the choice is shown (empty:
// none) and the choice.
template <class Category>
struct ResultRow {
    Text preliminary_message;
    Category category;
};

}  // namespace content
