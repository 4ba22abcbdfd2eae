// Compound screen operations, built only from the console operations.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.hpp"

// Attribute, position, then the whole text at once.
void show_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text);

// Attribute, position, then the text two bytes at a time with a pause after each pair.
// Pairs are cut on bytes: a lone last byte of an odd-length text is not written.
void type_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text);

// A frame of two-column pieces with its top-left corner at pos; width counts two-column
// cells. Returns false, having written nothing, when height or width is 2 or less.
[[nodiscard]] bool draw_frame(Console& console, const AttrSpec& attr, ScreenPos pos,
                              std::int16_t height, std::int16_t width);

// Start of a question page: erase, the cursor to the page's place, then its attribute.
void fresh_page(Console& console, const Placement& page);

// Each text of a list with type_at, in order.
void type_lines(Console& console, std::span<const PlacedText> lines);

// A screen's layout table, step by step; its number steps write `number` (the score
// screen's search number; other layouts have none). Returns false, having stopped there,
// when a frame cannot be drawn.
[[nodiscard]] bool draw(Console& console, std::span<const Step> layout, std::int16_t number = 0);

void send_entry_control(Console& console);
void send_exit_control(Console& console);
