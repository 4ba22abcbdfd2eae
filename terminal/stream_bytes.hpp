// What a byte of the program's stream is, in one look-up, and the run of sequences
// before each piece of a frame's vertical edge: read by the parser and by the painter's
// runs of text alike, so that neither has to ask the other.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

namespace stream_bytes {

// What a byte of text is, in one look-up.
enum class ByteKind : std::uint8_t {
    shown,    // one column: printable ASCII, half-width katakana
    lead,     // the first byte of a two-byte code
    stray,    // not a character
    escape,   // starts a control sequence
    control,  // BEL, CR, LF: passed to the sink
    unshown,  // any other control byte: not shown
};
inline constexpr std::array<ByteKind, 256> byte_kinds = [] {
    std::array<ByteKind, 256> kinds{};
    Byte b = 0;
    do {
        ByteKind kind = ByteKind::stray;
        if (b == seq::ESC) kind = ByteKind::escape;
        else if (b == seq::BEL || b == seq::CR || b == seq::LF) kind = ByteKind::control;
        else if (seq::is_c0_or_del(b)) kind = ByteKind::unshown;
        else if (b < 0x80 || sjis::is_half_width_katakana(b)) kind = ByteKind::shown;
        else if (sjis::is_lead(b)) kind = ByteKind::lead;
        kinds[b] = kind;
    } while (++b != 0);  // up to 0xFF, where it wraps
    return kinds;
}();

// Cursor down by one then backward by a digit's count, whole at p, and a lead byte and
// another after them: what stands before each piece of a frame's vertical edge but the
// first. The backward count as a sequence() of it would take it (a 0 moves by one), or 0
// where p holds anything else. A run of text may take it and go on (the painter's
// two-byte runs do), as the sink would have taken each sequence in turn.
inline constexpr std::size_t down_and_back_length = 7;
inline int down_and_back(const Byte* p, const Byte* end) {
    if (end - p < static_cast<std::ptrdiff_t>(down_and_back_length + 2)) return 0;
    const bool shape = p[0] == seq::ESC && p[1] == seq::CSI_intro && p[2] == seq::CUD && p[3] == seq::ESC &&
                       p[4] == seq::CSI_intro && p[5] >= '0' && p[5] <= '9' && p[6] == seq::CUB &&
                       byte_kinds[p[7]] == ByteKind::lead;
    return shape ? std::max(p[5] - '0', 1) : 0;
}

}  // namespace stream_bytes
