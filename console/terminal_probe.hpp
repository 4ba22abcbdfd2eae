// What the program asks of the terminal before the first screen: its size, and how wide
// it shows East Asian ambiguous characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "console/renderer.hpp"

using platform::WindowSize;

// A terminal this size can show the 80x24 screens (one reporting no size, or 0x0, is
// trusted).
bool large_enough(std::optional<WindowSize> size);

// Finds a cursor position report, ESC "[" row ";" column "R", in bytes; on a match takes
// it out and returns the column, otherwise returns 0.
int take_position_report(std::vector<std::uint8_t>& bytes);

// Writes the corner piece after a carriage return and asks where the cursor went. The
// answer arrives on in (a terminal in single-key mode); keys typed meanwhile, before
// or after it, are kept in early_keys in order. No answer within wait: unknown.
AmbiguousWidth probe_ambiguous_width(platform::ByteInput& in, ByteOutput& out, std::vector<std::uint8_t>& early_keys,
                                     std::chrono::milliseconds wait = std::chrono::milliseconds(100));
