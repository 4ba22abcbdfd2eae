// What the program asks of the terminal before the first screen: its size, and how wide
// it shows East Asian ambiguous characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/seam.hpp"
#include "terminal/renderer.hpp"

// A terminal this size can show the 80x24 screens (one reporting no size, or 0x0, is
// trusted).
bool large_enough(std::optional<platform::WindowSize> size);

// Finds a cursor position report in bytes: CSI (ESC "[" or the 8-bit 0x9B), an optional
// "?", two or three numbers separated by ";", then "R". On a match takes it out and
// returns the column (at most 9999), otherwise returns 0.
int take_position_report(std::vector<std::uint8_t>& bytes);

// What the answer's column says: the corner took one column, or two.
std::optional<AmbiguousWidth> width_from_column(int column);

// Writes the corner piece (in the terminal's character set) after a carriage return and
// asks where the cursor went. The answer arrives on in (a terminal in single-key mode);
// keys typed meanwhile, before or after it, are kept in early_keys in order. Nothing when
// no answer came within wait: it may still come later, among the keys.
std::optional<AmbiguousWidth> probe_ambiguous_width(platform::ByteInput& in, platform::ByteOutput& out, TerminalCharset charset,
                                                    std::vector<std::uint8_t>& early_keys,
                                                    std::chrono::milliseconds wait = std::chrono::milliseconds(100));
