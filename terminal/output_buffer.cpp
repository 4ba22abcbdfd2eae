#include "terminal/output_buffer.hpp"

#include <array>

namespace {

// The digits of the numbers below 100, which every row and column is: a position is sent
// before nearly every edge piece of a frame, so its digits are looked up, not worked out.
constexpr int looked_up = 100;
constexpr auto small_decimals = [] {
    std::array<std::array<Byte, 2>, looked_up> digits{};
    digits[0] = {seq::digit(0), 0};
    for (int n = 1; n < looked_up; ++n)
        digits[static_cast<std::size_t>(n)] = n < 10 ? std::array<Byte, 2>{seq::digit(n), 0}
                                                      : std::array<Byte, 2>{seq::digit(n / 10), seq::digit(n % 10)};
    return digits;
}();

Byte* put_number(Byte* o, int n) {
    if (n < 0 || n >= looked_up) return seq::put_decimal(o, n);
    std::memcpy(o, small_decimals[static_cast<std::size_t>(n)].data(), 2);  // both, then only what counts
    return o + (n < 10 ? 1 : 2);
}

}  // namespace

// Each written through a pointer of its own, so the compiler keeps it in a register.
void OutputBuffer::put_position(int row, int col) {
    Byte* o = next();
    *o++ = seq::ESC;
    *o++ = seq::CSI_intro;
    o = put_number(o, row);
    *o++ = seq::separator;
    o = put_number(o, col);
    *o++ = seq::CUP;
    written_to(o);
}

void OutputBuffer::put_rendition(std::span<const Byte> parameters) {
    Byte* o = next();
    *o++ = seq::ESC;
    *o++ = seq::CSI_intro;
    o = seq::put_decimal(o, seq::SGR_reset);
    if (!parameters.empty()) {
        *o++ = seq::separator;
        std::memcpy(o, parameters.data(), parameters.size());
        o += parameters.size();
    }
    *o++ = seq::SGR;
    written_to(o);
}
