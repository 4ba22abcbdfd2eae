// Fuzz target: arbitrary bytes through the terminal's screen (the renderer with its model),
// in arbitrary pieces, for each terminal character set, each width of the ambiguous
// characters and with or without colour; between the pieces, what the terminal may do to
// it meanwhile: keys with cursor position reports of every shape mixed in (the probe's
// answer, late, split), window changes to sizes too small and back, resumptions, Ctrl-L.
//
// Beside the screen, two plain renderers in the same mode get the same pieces, one each
// piece whole (its text mostly in the fast runs), the other byte by byte (all of it on the
// general path): what they send, and a repaint at the end, must be the same bytes.
//
// Checked after every piece:
//  - the tracked cursor stays on the console: row 1-24, column 1-81 (81: past the last
//    column, before the wrap);
//  - what reaches the terminal holds no control byte other than ESC, BEL and CR, each ESC
//    starts a complete control sequence, ESC "[" parameters and a final byte the renderer
//    or the probe sends (H, J, m, h, l; n, K), and the text is well formed in the
//    terminal's character set (UTF-8, or Shift-JIS two-byte codes kept whole).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "terminal/key_reader.hpp"
#include "terminal/renderer.hpp"
#include "terminal/terminal_screen.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::size_t offset) {
    std::fprintf(stderr, "fuzz_renderer: %s (terminal byte %zu)\n", what, offset);
    std::abort();
}

// Follows what the renderer sends to the terminal.
class TerminalCheck final : public platform::ByteOutput {
public:
    explicit TerminalCheck(Charset charset) : charset_(charset) {}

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
            // The renderer's, and the probe's question and its erasing again (n, K).
            if (b != 'H' && b != 'J' && b != 'm' && b != 'h' && b != 'l' && b != 'n' && b != 'K')
                fail("unexpected control sequence", offset_);
            state_ = State::text;
            return;
        case State::text:
            break;
        }
        if (b < 0x20 || b == 0x7F) {
            if (continuation_ != 0 || sjis_lead_ || euc_left_ != 0) fail("control byte inside a character", offset_);
            if (b == 0x1B) state_ = State::after_esc;
            else if (b != 0x07 && b != '\r') fail("control byte other than ESC, BEL, CR", offset_);
            return;
        }
        if (charset_ == Charset::utf8) utf8(b);
        else if (charset_ == Charset::shift_jis) shift_jis(b);
        else euc_jp(b);
    }

    void euc_jp(std::uint8_t b) {
        if (euc_left_ > 0) {
            if (b < 0xA1 || b > 0xFE) fail("broken EUC-JP", offset_);
            --euc_left_;
            return;
        }
        if (b < 0x80) return;
        if (b == 0x8E) euc_left_ = 1;  // SS2: one half-width katakana
        else if (b >= 0xA1 && b <= 0xFE) euc_left_ = 1;
        else fail("byte that starts no EUC-JP character", offset_);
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

    Charset charset_;
    State state_ = State::text;
    int continuation_ = 0;
    bool sjis_lead_ = false;
    int euc_left_ = 0;
    std::size_t offset_ = 0;
};

// What a renderer sends, kept.
struct Kept final : platform::ByteOutput {
    std::string bytes;
    void write(std::span<const std::uint8_t> b) override { bytes.append(b.begin(), b.end()); }
};

// The terminal's side: its size and the events the fuzzer chooses.
struct FuzzedTerminal final : platform::Terminal {
    platform::WindowSize size{80, 24};
    platform::TerminalEvents pending;
    bool input_is_terminal() const override { return true; }
    bool output_is_terminal() const override { return true; }
    bool same_terminal() const override { return true; }
    std::optional<platform::WindowSize> window_size() const override { return size; }
    std::string codeset() const override { return "UTF-8"; }
    void take_keyboard() override {}
    void give_back() override {}
    void set_farewell(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > farewell_capacity) fail("farewell longer than the terminal keeps", bytes.size());
    }
    platform::TerminalEvents take_events() override {
        const platform::TerminalEvents events = pending;
        pending = {};
        return events;
    }
};

// Time passes only in a wait that runs out, so no case waits for real.
struct FuzzedClock final : platform::TimeSource {
    platform::Clock::time_point time{};
    platform::Clock::time_point now() const override { return time; }
};

// Keys the fuzzer types; when they run out, the wait is cut short.
struct NoMoreKeys {};

struct FuzzedKeys final : platform::ByteInput {
    std::vector<std::uint8_t> bytes;
    FuzzedClock clock;
    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override {
        if (bytes.empty()) {
            if (wait) {
                clock.time += *wait;
                return {platform::Arrival::timed_out};
            }
            throw NoMoreKeys{};
        }
        const std::size_t n = std::min(into.size(), bytes.size());
        std::copy_n(bytes.begin(), n, into.begin());
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return {platform::Arrival::bytes, n};
    }
};

using platform::EnglishMessages;

// A cursor position report in one of the shapes terminals send, with the fuzzer's numbers.
std::vector<std::uint8_t> position_report(FuzzedDataProvider& input) {
    char text[48];
    const int row = input.ConsumeIntegralInRange<int>(0, 100000);
    const int column = input.ConsumeIntegralInRange<int>(0, 5);
    int n = 0;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        n = std::snprintf(text, sizeof text, "\x1b[%d;%dR", row, column);
        break;
    case 1:
        n = std::snprintf(text, sizeof text, "\x1b[?%d;%dR", row, column);
        break;
    case 2:
        n = std::snprintf(text, sizeof text, "\x1b[%d;%d;1R", row, column);
        break;
    default:
        n = std::snprintf(text, sizeof text, "\x9b%d;%dR", row, column);
        break;
    }
    return std::vector<std::uint8_t>(text, text + std::max(n, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Charset charset =
        input.PickValueInArray({Charset::utf8, Charset::shift_jis, Charset::euc_jp});
    const AmbiguousWidth ambiguous =
        input.PickValueInArray({AmbiguousWidth::narrow, AmbiguousWidth::wide, AmbiguousWidth::unknown});
    RenderOptions options;
    options.colour = input.ConsumeBool();

    TerminalCheck check(charset);
    FuzzedTerminal terminal;
    FuzzedKeys keys_typed;
    EnglishMessages messages;
    TerminalScreen screen(terminal, keys_typed, check, keys_typed.clock, messages, charset, ambiguous, options);
    Kept whole_out, bytewise_out;
    Renderer whole(whole_out, charset, ambiguous, options), bytewise(bytewise_out, charset, ambiguous, options);
    // The probe's question: its answer comes now, later among the keys, or never.
    if (input.ConsumeBool()) {
        const std::vector<std::uint8_t> report = position_report(input);
        keys_typed.bytes.assign(report.begin(), report.end());
        screen.probe_width(std::chrono::milliseconds(5));
        keys_typed.bytes.clear();
    }

    while (input.remaining_bytes() > 0) {
        try {
            switch (input.ConsumeIntegralInRange<int>(0, 7)) {
            case 0:  // keys, with a report somewhere among them
            case 1: {
                std::vector<std::uint8_t> typed = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 8));
                const std::vector<std::uint8_t> report = position_report(input);
                typed.insert(typed.begin() + static_cast<std::ptrdiff_t>(input.ConsumeIntegralInRange<std::size_t>(0, typed.size())),
                             report.begin(), report.end());
                keys_typed.bytes.insert(keys_typed.bytes.end(), typed.begin(), typed.end());
                while (!keys_typed.bytes.empty()) screen.next();
                break;
            }
            case 2:  // the window changes
                terminal.size = {input.ConsumeIntegralInRange<int>(0, 120), input.ConsumeIntegralInRange<int>(0, 40)};
                terminal.pending.resized = true;
                screen.after_pause();
                break;
            case 3:  // fg after Ctrl-Z
                terminal.pending.resumed = true;
                screen.after_pause();
                break;
            case 4:  // Ctrl-L
                keys_typed.bytes.push_back(seq::FF);
                screen.after_pause();
                break;
            default: {  // the stream; piece lengths come from the end of the input, bytes from the front
                const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 200);
                const std::vector<std::uint8_t> piece = input.ConsumeBytes<std::uint8_t>(length);
                screen.write(piece);
                whole.write(piece);
                for (const std::uint8_t& b : piece) bytewise.write(std::span(&b, 1));
                if (whole_out.bytes != bytewise_out.bytes) fail("a piece whole and byte by byte rendered differently", 0);
                if (whole.cursor().row != bytewise.cursor().row || whole.cursor().col != bytewise.cursor().col)
                    fail("a piece whole and byte by byte left the cursor apart", 0);
                break;
            }
            }
        } catch (const NoMoreKeys&) {
            // a wait for keys that will not come (a window still too small): on to the next step
        }
        const auto at = screen.renderer().cursor();
        if (at.row < 1 || at.row > Renderer::rows || at.col < 1 || at.col > Renderer::columns + 1) {
            std::fprintf(stderr, "fuzz_renderer: cursor at row %d, column %d\n", at.row, at.col);
            std::abort();
        }
    }
    whole_out.bytes.clear();
    bytewise_out.bytes.clear();
    whole.repaint();
    bytewise.repaint();
    if (whole_out.bytes != bytewise_out.bytes) fail("the screens drawn whole and byte by byte repaint differently", 0);
    return 0;
}
