// Keys held back by the terminal's screen while the window is too small, over a scripted
// input: read and decoded but none handed out, Ctrl-L drawing nothing, then handed out in
// the order typed once the window is large again; and a width answer that comes late and
// in pieces, which repaints only when it comes after the wait for it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_platform.hpp"
#include "support/stepped_input.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/terminal_screen.hpp"

namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using support::bytes;
using support::end;
using support::event;
using support::pause;
using support::pause_of;
using support::shown;
using support::Step;
using support::SteppedInput;
using support::W;

// ---- Keys held back by the terminal's screen ----------------------------------------------

// A terminal whose window has each size in turn, one per event.
struct ResizedTerminal final : platform::Terminal {
    explicit ResizedTerminal(std::vector<platform::WindowSize> s) : sizes(std::move(s)) {}
    bool input_is_terminal() const override { return true; }
    bool output_is_terminal() const override { return true; }
    bool same_terminal() const override { return true; }
    std::optional<platform::WindowSize> window_size() const override { return size; }
    std::string codeset() const override { return "UTF-8"; }
    void take_keyboard() override {}
    void give_back() override {}
    void set_farewell(std::span<const std::uint8_t>) override {}
    platform::TerminalEvents take_events() override {
        if (sizes.empty()) return {};
        size = sizes.front();
        sizes.erase(sizes.begin());
        return {true, false};
    }
    std::vector<platform::WindowSize> sizes;
    platform::WindowSize size{80, 24};
};

const platform::WindowSize small{60, 20}, large{80, 24};

struct RecordingOutput final : platform::ByteOutput {
    void write(std::span<const std::uint8_t> b) override { bytes.append(b.begin(), b.end()); }
    std::string bytes;
};

struct HeldScreen {
    explicit HeldScreen(std::vector<Step> steps)
        : input(std::move(steps)),
          screen(terminal, input, out, input.clock, messages, Charset::utf8, AmbiguousWidth::narrow, {}) {}
    std::string all_keys() {
        std::string keys;
        while (const std::optional<Byte> key = screen.next()) keys += static_cast<char>(*key);
        return keys;
    }
    SteppedInput input;
    ResizedTerminal terminal{{small, large}};
    RecordingOutput out;
    EnglishMessages messages;
    TerminalScreen screen;
};

// While the window is too small, keys are read and decoded but none is handed out, and
// Ctrl-L draws nothing; once it is large again, the screen is repainted and the keys come
// in the order typed.
TEST(HeldKeys, WaitForALargeWindow) {
    HeldScreen held({event, bytes("a\x1b[A"), bytes("\x1b[5;7R\x0c" "b"), event, bytes("c")});
    const std::optional<Byte> first = held.screen.next();
    EXPECT_TRUE(held.terminal.sizes.empty()) << "a key was handed out while held";
    EXPECT_NE(held.out.bytes.find("The window must be at least 80x24"), std::string::npos);
    EXPECT_EQ(held.out.bytes.find("\x1b[H\x1b[J", held.out.bytes.find("80x24")), held.out.bytes.rfind("\x1b[H\x1b[J"))
        << "one repaint, after the window grew; none for Ctrl-L";
    ASSERT_TRUE(first);
    EXPECT_EQ(shown(static_cast<char>(*first) + held.all_keys()), shown("a"s + W + "bc"));
}

TEST(HeldKeys, KeptByThePause) {
    HeldScreen held({event, bytes("xy"), event, bytes("z")});
    held.screen.after_pause();
    EXPECT_TRUE(held.terminal.sizes.empty());
    EXPECT_FALSE(held.input.all_read()) << "read on after the window grew";
    EXPECT_EQ(held.all_keys(), "xyz");
}

TEST(HeldKeys, EndWithTheInput) {
    HeldScreen held({event, bytes("xy"), end});
    EXPECT_EQ(held.screen.next(), std::nullopt);
    held.screen.after_pause();  // returns: nothing can let them go any more
}

// More keys than the reader keeps: the first ones are kept, and reading goes on, so the
// event that lets them go is still seen.
TEST(HeldKeys, BeyondTheCapacityAreDropped) {
    const std::string many(KeyReader::capacity + 100, 'k');
    HeldScreen held({event, bytes(many), event, pause, bytes("z")});
    EXPECT_EQ(held.all_keys(), std::string(KeyReader::capacity, 'k') + "z");
}

// An answer that comes late, after the probe gave up, still sets the width, even when its
// bytes come apart by more than the wait after a lone ESC. Until it comes the screens are
// drawn for either width; within the wait for it, what is drawn stays (no repaint); after
// it, the likely width has been taken meanwhile and the screen is repainted in the new one.
TEST(LateAnswer, InPiecesRepaints) {
    const struct {
        const char* what;
        milliseconds before;  // the answer's first byte comes this long after the question
        bool repainted;
    } cases[] = {
        {"within the wait for it", milliseconds(500), false},
        {"ending just within its two seconds", milliseconds(1399), false},
        {"beginning just after them", milliseconds(2001), true},
        {"long after it", std::chrono::hours(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldScreen late({pause_of(c.before), bytes("\x1b"), pause_of(milliseconds(300)), bytes("[1;3"),
                         pause_of(milliseconds(300)), bytes("R"), bytes("q")});
        late.terminal.sizes.clear();
        late.screen.probe_width(milliseconds(20));
        EXPECT_EQ(late.screen.renderer().ambiguous_width(), AmbiguousWidth::unknown) << "the answer came too late";
        late.out.bytes.clear();
        EXPECT_EQ(late.all_keys(), "q");
        EXPECT_EQ(late.screen.renderer().ambiguous_width(), AmbiguousWidth::wide);
        EXPECT_EQ(late.out.bytes.find("\x1b[H\x1b[J") != std::string::npos, c.repainted);
    }
}

}  // namespace
