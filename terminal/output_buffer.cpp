#include "terminal/output_buffer.hpp"

// Each written through a pointer of its own, so the compiler keeps it in a register.
void OutputBuffer::put_position(int row, int col) {
    Byte* o = next();
    *o++ = seq::ESC;
    *o++ = seq::CSI_intro;
    o = seq::put_decimal(o, row);
    *o++ = seq::separator;
    o = seq::put_decimal(o, col);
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
