// The shape of the screen tables that only the screens use; those the console draws
// itself (placed texts, layout steps, key choices) are in console/types.hpp.
#pragma once

#include "console/types.hpp"

namespace content {

// One row of a table by number: the message typed before the choice is shown (empty:
// none) and the choice.
template <class Category>
struct ResultRow {
    Text preliminary_message;
    Category category;
};

}  // namespace content
