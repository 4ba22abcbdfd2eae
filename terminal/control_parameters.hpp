// The numbers of a control sequence, read the same way in both directions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "vocabulary/sequences.hpp"

// Numbers in a control sequence beyond this count as this.
inline constexpr int parameter_limit = 9999;

// The first parameters of a control sequence, each its digits up to the limit; 0 for one
// that is missing, empty or holds anything but digits: take(field, value) for each of the
// first count. One pass, most sequences having one or two.
template <std::size_t count, class Take>
constexpr void read_parameters(std::span<const Byte> parameters, Take take) {
    std::size_t field = 0;
    int value = 0;
    bool digits_only = true;
    for (Byte c : parameters) {
        if (c == seq::separator) {
            take(field, digits_only ? value : 0);
            if (++field == count) return;
            value = 0;
            digits_only = true;
        } else if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), parameter_limit);
        } else {
            digits_only = false;
        }
    }
    take(field, digits_only ? value : 0);
}

// The same as an array, the missing ones 0.
template <std::size_t count>
constexpr std::array<int, count> first_parameters(std::span<const Byte> parameters) {
    std::array<int, count> values{};
    read_parameters<count>(parameters, [&](std::size_t field, int value) { values[field] = value; });
    return values;
}

constexpr int first_parameter(std::span<const Byte> parameters) { return first_parameters<1>(parameters)[0]; }
