// What the generated text tables are made of.
#pragma once

#include "console/types.hpp"

// A text with the place and attribute it is typed at.
struct PlacedText {
    ScreenPos pos;
    AttrSpec attr;
    Text text;
};
