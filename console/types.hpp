// The values the console operations take: positions, display attributes, texts.
#pragma once

#include <array>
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
