#include "terminal/output_buffer.hpp"

// Out of line: a position's numbers are below 100, and take the inline way.
Byte* OutputBuffer::put_large(Byte* o, int n) { return seq::put_decimal(o, n); }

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
