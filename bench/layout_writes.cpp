// bench_layout_writes: the fewest write() calls the console design allows for the main
// menu and for reference page b, worked out from the screens' tables alone (the headers
// tblgen makes of content/*.tbl). No console code runs and none is linked: the figure is
// the independent reference bench/run holds the real binary's strace count against.
//
// The rule: every console operation hands its bytes over before it returns, so each one
// that writes bytes is one write; a text longer than the 128-byte buffer takes one write
// per full buffer and one for the rest; type_at hands each byte over by itself with
// write_byte, so a typed pair is two writes. Spelled out per step of a layout:
//   clear, attributes, move, bell           1 each
//   write TEXT                              ceil(bytes / 128)
//   show TEXT                               attributes + move + write TEXT
//   type TEXT                               attributes + move + 2 per pair (a lone last byte is not written)
//   entry_control, exit_control             the ESC byte, then the rest of the control text
//   frame HEIGHT WIDTH                      attributes + move, WIDTH pieces along the top,
//                                           down + back, 3 per side piece (the piece, down,
//                                           back) on each side with a move between the two,
//                                           WIDTH pieces along the bottom
//
//   bench_layout_writes      prints {"menu": N, "page_b": N}
#include <cstdio>
#include <span>

#include "console/sequences.hpp"
#include "console/types.hpp"
#include "content/menu.hpp"
#include "content/reading.hpp"

namespace {

constexpr long buffer_bytes = 128;

constexpr long text_writes(Text text) {
    return (static_cast<long>(text.size()) + buffer_bytes - 1) / buffer_bytes;
}

constexpr long typed_writes(Text text) { return 2 + 2 * (static_cast<long>(text.size()) / 2); }

constexpr long control_writes(const seq::Sequence& control) { return 1 + text_writes(control.after_escape()); }

constexpr long frame_writes(long height, long width) {
    const long side = 3 * (height - 2);
    return 2 + width + 2 + side + 1 + side + width;
}

constexpr long layout_writes(std::span<const Step> layout) {
    long writes = 0;
    for (const Step& step : layout) {
        switch (step.kind) {
        case StepKind::clear:
        case StepKind::attributes:
        case StepKind::move:
        case StepKind::bell:
            writes += 1;
            break;
        case StepKind::write:
            writes += text_writes(step.text);
            break;
        case StepKind::show:
            writes += 2 + text_writes(step.text);
            break;
        case StepKind::type:
            writes += typed_writes(step.text);
            break;
        case StepKind::entry_control:
            writes += control_writes(seq::entry_control);
            break;
        case StepKind::exit_control:
            writes += control_writes(seq::exit_control);
            break;
        case StepKind::frame:
            writes += frame_writes(step.height, step.width);
            break;
        }
    }
    return writes;
}

// Page b in drawing order: its frame, its title typed at the title's place, its lines
// typed each at its own place, the prompt typed at the prompt's place.
constexpr long page_b_writes() {
    long writes = layout_writes(content::reference_frame) + typed_writes(content::younger_title);
    for (const PlacedText& line : content::younger_lines) writes += typed_writes(line.text);
    return writes + typed_writes(content::reference_prompt);
}

}  // namespace

int main() {
    std::printf("{\"menu\": %ld, \"page_b\": %ld}\n", layout_writes(content::main_menu_layout), page_b_writes());
    return 0;
}
