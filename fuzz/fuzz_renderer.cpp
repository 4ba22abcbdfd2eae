// Fuzz target: arbitrary bytes through the terminal renderer, in arbitrary pieces, for each
// terminal character set and each width of the ambiguous characters.
//
// Checked after every piece:
//  - the tracked cursor stays on the console: row 1-24, column 1-81 (81: past the last
//    column, before the wrap);
//  - what reaches the terminal holds no control byte other than ESC, BEL and CR, each ESC
//    starts a complete control sequence, ESC "[" parameters and a final byte the renderer
//    sends (H, J, m, h, l), and the text is well formed in the terminal's character set
//    (UTF-8, or Shift-JIS two-byte codes kept whole).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "console/renderer.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::size_t offset) {
    std::fprintf(stderr, "fuzz_renderer: %s (terminal byte %zu)\n", what, offset);
    std::abort();
}

// Follows what the renderer sends to the terminal.
class TerminalCheck final : public ByteOutput {
public:
    explicit TerminalCheck(TerminalCharset charset) : charset_(charset) {}

    void write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) fail("empty write", offset_);
        for (std::uint8_t b : bytes) {
            byte(b);
            ++offset_;
        }
    }

private:
    enum class State { text, after_esc, sequence };

    void byte(std::uint8_t b) {
        switch (state_) {
        case State::after_esc:
            if (b != '[') fail("ESC not followed by [", offset_);
            state_ = State::sequence;
            return;
        case State::sequence:
            if (b >= 0x20 && b <= 0x3F) return;
            if (b != 'H' && b != 'J' && b != 'm' && b != 'h' && b != 'l') fail("unexpected control sequence", offset_);
            state_ = State::text;
            return;
        case State::text:
            break;
        }
        if (b < 0x20 || b == 0x7F) {
            if (continuation_ != 0 || sjis_lead_) fail("control byte inside a character", offset_);
            if (b == 0x1B) state_ = State::after_esc;
            else if (b != 0x07 && b != '\r') fail("control byte other than ESC, BEL, CR", offset_);
            return;
        }
        if (charset_ == TerminalCharset::utf8) utf8(b);
        else shift_jis(b);
    }

    void utf8(std::uint8_t b) {
        if (continuation_ > 0) {
            if ((b & 0xC0) != 0x80) fail("broken UTF-8", offset_);
            --continuation_;
            return;
        }
        if (b < 0x80) return;
        if (b >= 0xC2 && b <= 0xDF) continuation_ = 1;
        else if (b >= 0xE0 && b <= 0xEF) continuation_ = 2;
        else if (b >= 0xF0 && b <= 0xF4) continuation_ = 3;
        else fail("byte that starts no UTF-8 character", offset_);
    }

    void shift_jis(std::uint8_t b) {
        if (sjis_lead_) {
            if (b < 0x40 || b > 0xFC || b == 0x7F) fail("Shift-JIS lead byte without its trail", offset_);
            sjis_lead_ = false;
            return;
        }
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) sjis_lead_ = true;
        else if (b >= 0x80 && !(b >= 0xA1 && b <= 0xDF)) fail("byte that is no Shift-JIS character", offset_);
    }

    TerminalCharset charset_;
    State state_ = State::text;
    int continuation_ = 0;
    bool sjis_lead_ = false;
    std::size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const TerminalCharset charset = input.ConsumeBool() ? TerminalCharset::shift_jis : TerminalCharset::utf8;
    const AmbiguousWidth ambiguous =
        input.PickValueInArray({AmbiguousWidth::narrow, AmbiguousWidth::wide, AmbiguousWidth::unknown});

    TerminalCheck terminal(charset);
    Renderer renderer(terminal, charset, ambiguous);
    while (input.remaining_bytes() > 0) {
        // Piece lengths come from the end of the input, piece bytes from the front.
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 200);
        const std::vector<std::uint8_t> piece = input.ConsumeBytes<std::uint8_t>(length);
        renderer.write(piece);
        const ScreenPos at = renderer.cursor();
        if (at.row < 1 || at.row > Renderer::rows || at.col < 1 || at.col > Renderer::columns + 1) {
            std::fprintf(stderr, "fuzz_renderer: cursor at row %d, column %d\n", at.row, at.col);
            std::abort();
        }
    }
    return 0;
}
