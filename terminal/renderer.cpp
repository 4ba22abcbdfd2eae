/*
 * Feeds each piece of the stream through the parser into the painter, then flushes, and builds the
 * parting bytes from the model's lowest row.
 */
#include "terminal/renderer.hpp"

#include <algorithm>

#include "terminal/painter_text.hpp"

static_assert(OutputSink<Painter>);

void Renderer::write(std::span<const std::uint8_t> bytes) {
    parser_.feed(bytes.data(), bytes.data() + bytes.size(), painter_);
    painter_.flush();
}

seq::Sequence Renderer::farewell() const {
    seq::Sequence bytes = seq::csi(seq::SGR_reset, seq::SGR);
    bytes.add(seq::decset(seq::DECTCEM));
    // With nothing drawn the lowest row is 0, but terminal rows count from 1: the cursor goes to
    // row 1, and the line feed takes it to row 2.
    bytes.add(seq::csi(std::max(lowest_row_drawn(), 1), 1, seq::CUP));
    bytes.add(seq::CR).add(seq::LF);
    return bytes;
}
