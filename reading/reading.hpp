// The three reference pages behind the menu keys "b", "c" and "d".
#pragma once

#include <span>

#include "console/types.hpp"
#include "flow/flow.hpp"

enum class ReferencePage { younger, middle_aged, older };

struct PageDescription {
    Text title;
    std::span<const PlacedText> lines;  // in ascending row order, each from column 3
    Placement prompt;
};

const PageDescription& page_description(ReferencePage page);

// Draws a page and waits for "m".
Next reference_page(Console& console, ReferencePage page);
