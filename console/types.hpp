// The values the console operations take (positions, display attributes, texts) and the
// shapes of the screen tables made of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Row first, both 1-based; columns count single-width cells.
struct ScreenPos {
    std::int16_t row;
    std::int16_t col;
};

// One SGR number, or an ordered list of them (the screens use at most two).
// The empty list is allowed and is sent as ESC "[m".
struct AttrSpec {
    std::array<std::int16_t, 3> numbers{};
    std::uint8_t count = 0;

    constexpr AttrSpec() = default;
    constexpr AttrSpec(std::int16_t n) : numbers{n}, count{1} {}
    constexpr AttrSpec(std::int16_t first, std::int16_t second) : numbers{first, second}, count{2} {}
};

// A Shift-JIS byte string, sent unchanged.
using Text = std::string_view;

// A text with the place and attribute it is written at.
struct PlacedText {
    ScreenPos pos;
    AttrSpec attr;
    Text text;
};

// A place and attribute for text chosen at run time (an echoed key, a message).
struct Placement {
    ScreenPos pos;
    AttrSpec attr;
};

// One step of drawing a screen, as its layout table lists them.
enum class StepKind : std::uint8_t {
    clear,          // erase the display
    attributes,     // set attr
    move,           // cursor to pos
    write,          // text at the cursor, at once
    new_line,       // CR LF
    number,         // the number the screen reports, in decimal, at the cursor
    bell,           // sound the bell
    entry_control,  // the control text sent before every drawing of the menu
    exit_control,   // the control text that leaves the terminal as a shell needs it
    frame,          // a frame at pos, height by width two-column cells, in attr
    show,           // text at pos in attr, at once
    type,           // text at pos in attr, two bytes at a time
};

struct Step {
    StepKind kind;
    ScreenPos pos{};
    AttrSpec attr{};
    std::int16_t height = 0;
    std::int16_t width = 0;
    Text text{};
};

// A key a screen accepts and what it chooses.
template <class Choice>
struct KeyChoice {
    std::uint8_t key;
    Choice choice;
};

template <class Choice, std::size_t N>
constexpr const Choice* find_choice(const std::array<KeyChoice<Choice>, N>& keys, std::uint8_t key) {
    for (const KeyChoice<Choice>& k : keys)
        if (k.key == key) return &k.choice;
    return nullptr;
}
