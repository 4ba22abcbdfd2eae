// The program from start to end over the platform interfaces in memory: what it asks of
// the terminal, whether it renders and paces its output, the probe before the first
// screen, and the exit status and message of every way out.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/typing_pacer.hpp"
#include "shell/program.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/memory_platform.hpp"
#include "support/screen_ends.hpp"

namespace {

using support::PrintTo;

// Standard error, caught for the length of the object.
class CaughtStderr {
public:
    CaughtStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_.write.fd, STDERR_FILENO);
    }
    ~CaughtStderr() { restore(); }
    CaughtStderr(const CaughtStderr&) = delete;
    CaughtStderr& operator=(const CaughtStderr&) = delete;

    // Everything written to it; standard error is given back first.
    std::string text() {
        restore();
        pipe_.write.close();
        std::string text;
        char block[256];
        for (ssize_t n; (n = ::read(pipe_.read.fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
        return text;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    support::Pipe pipe_;
    int saved_ = -1;
};

struct ProgramRun {
    ScriptedTerminal terminal;
    ScriptedInput input;
    RecordingSleeper sleeper;
    EnglishMessages messages;
    int status = -1;
    bool reader_gone = false;
    std::string err;

    ProgramRun(ScriptedTerminal t, std::vector<std::string> keys) : terminal(std::move(t)), input(std::move(keys)) {}

    void run(platform::ByteOutput& out) {
        CaughtStderr caught;
        const ProgramExit exit = run_program({terminal, out, input, sleeper, messages});
        status = exit.status;
        reader_gone = exit.reader_gone;
        err = caught.text();
    }
};

ScriptedTerminal pipes() { return {}; }
ScriptedTerminal terminal(std::string charset = "UTF-8", bool keyboard = true) {
    ScriptedTerminal t;
    t.keyboard = keyboard;
    t.watched = true;
    t.size = platform::WindowSize{80, 24};
    t.charset = std::move(charset);
    return t;
}

// CR, "♂", where is the cursor; CR, erase the line.
const std::string probe = "\r\xe2\x99\x82\x1b[6n\r\x1b[K";
const std::string sjis_probe = "\r\x81\x89\x1b[6n\r\x1b[K";
// After the closing page: the default rendition, the cursor shown, and the cursor on a
// line of its own below row 23, the lowest one drawn.
const std::string farewell = "\x1b[0m\x1b[?25h\x1b[23;1H\r\n";
const std::string utf8_closing_prompt = support::utf8(content::closing_prompt);

// ---------------------------------------------------------------------------------------

TEST(Program, OnPipesSendsTheStreamAsIs) {
    ProgramRun run(pipes(), {"zm"});
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(golden::same_bytes(out.bytes, golden::stream("shell", "menu") + golden::stream("shell", "closing_page")));
    EXPECT_TRUE(run.sleeper.deadlines.empty());
    for (const auto& wait : run.input.waits) EXPECT_EQ(wait, std::nullopt) << "key reads wait without a limit";
}

struct WayOutCase {
    const char* name;
    ScriptedTerminal terminal;
    std::vector<std::string> keys;
    std::optional<std::size_t> failing_write;  // the output fails at this write, with error
    int error;
    int status;
    std::string message;  // on standard error
    bool keyboard_taken;
    bool reader_gone = false;
};

const WayOutCase way_out_cases[] = {
    {"closing_page", pipes(), {"zm"}, std::nullopt, 0, 0, "", true},
    {"end_of_input", pipes(), {}, std::nullopt, 0, 0, "", true},
    {"failed_confirmation", pipes(), {"a1x"}, std::nullopt, 0, 0, "", true},
    {"closing_page_terminal", terminal(), {"\x1b[1;2R", "zm"}, std::nullopt, 0, 0, "", true},
    {"full_disk_first_write", pipes(), {"zm"}, 0, ENOSPC, 1,
     "shindan: cannot write to standard output: No space left on device\n", true},
    // A filter whose reader went away ends quietly, as the others do.
    {"closed_pipe_reading", pipes(), {"bm"}, 500, EPIPE, 0, "", true, true},
    {"gone_while_probing", terminal(), {"zm"}, 0, EIO, 1,
     "shindan: cannot write to standard output: Input/output error\n", true},
    // The terminal's modes cannot be read: nothing is drawn.
    {"modes_unreadable", [] {
         ScriptedTerminal t = terminal();
         t.take_error = EIO;
         return t;
     }(),
     {"\x1b[1;2R", "zm"}, std::nullopt, 0, 1, "shindan: cannot read standard input: Input/output error\n", false},
    {"terminal_too_narrow", [] {
         ScriptedTerminal t = terminal();
         t.size = platform::WindowSize{79, 24};
         return t;
     }(),
     {"zm"}, std::nullopt, 0, 1, "shindan: the terminal must be at least 80x24 (columns x rows); it is 79x24\n", false},
    {"terminal_too_short", [] {
         ScriptedTerminal t = terminal();
         t.size = platform::WindowSize{80, 23};
         return t;
     }(),
     {"zm"}, std::nullopt, 0, 1, "shindan: the terminal must be at least 80x24 (columns x rows); it is 80x23\n", false},
};

class WayOut : public testing::TestWithParam<WayOutCase> {};

// The status and the one message of each way out, and the keyboard given back on every
// one that took it.
TEST_P(WayOut, EndsWithItsStatusAndGivesTheKeyboardBack) {
    const WayOutCase& c = GetParam();
    ProgramRun run(c.terminal, c.keys);
    RecordingOutput recorded;
    FailingOutput failing(c.failing_write.value_or(0), c.error);
    run.run(c.failing_write ? static_cast<platform::ByteOutput&>(failing) : recorded);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.reader_gone, c.reader_gone);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.terminal.taken, c.keyboard_taken ? 1 : 0);
    EXPECT_EQ(run.terminal.given_back, run.terminal.taken);
    if (c.failing_write) {
        EXPECT_EQ(failing.writes, *c.failing_write + 1);
        EXPECT_TRUE(failing.after_failure.empty());
    }
    if (!c.keyboard_taken) {
        EXPECT_EQ(recorded.bytes, "") << "nothing is drawn on a terminal too small";
        EXPECT_TRUE(run.input.waits.empty()) << "no key is read";
    }
}

INSTANTIATE_TEST_SUITE_P(Program, WayOut, testing::ValuesIn(way_out_cases), support::case_name);

// ---------------------------------------------------------------------------------------
// On a terminal

const std::string sjis_closing_prompt(content::closing_prompt);

// The menu's title at its place, by its first character: in UTF-8, or as it stands.
std::string title_start(bool utf8) {
    const Step& title = support::first_step(content::main_menu_layout, StepKind::show);
    const std::string first(title.text.substr(0, 2));
    return "\x1b[" + std::to_string(title.pos.row) + ";" + std::to_string(title.pos.col) + "H" +
           (utf8 ? support::utf8(first) : first);
}
const std::string utf8_title = title_start(true);
const std::string sjis_title = title_start(false);

struct TerminalCase {
    const char* name;
    ScriptedTerminal terminal;
    std::vector<std::string> input;  // the terminal's answer to the probe and the keys
    std::string probe;   // "" when the terminal is not asked
    std::string corner;  // how the top-left corner of the menu's frame is drawn
    std::string title;   // how the menu's title begins: its first character at its place
    std::string end;     // the last bytes: the closing prompt, and the echo of "m" on a keyboard
};

const TerminalCase terminal_cases[] = {
    // The answer: column 2, so the corner is one column wide; UTF-8, padded to two.
    {"utf8_keyboard", terminal(), {"\x1b[1;2R", "zm"}, probe, "\x1b[1;1H\xe2\x99\x82 ", utf8_title,
     utf8_closing_prompt + "m" + farewell},
    // The answer: column 3, the corner two columns wide as it is.
    {"utf8_wide", terminal(), {"\x1b[1;3R", "zm"}, probe, "\x1b[1;1H\xe2\x99\x82\xe2\x94\x81",
     utf8_title, utf8_closing_prompt + "m" + farewell},
    // Keys from elsewhere: no probe, and the likely width, one column.
    {"utf8_piped_keys", terminal("UTF-8", /*keyboard=*/false), {"zm"}, "", "\x1b[1;1H\xe2\x99\x82 ",
     utf8_title, utf8_closing_prompt + farewell},
    // The probe's read runs out; the answer comes with the first keys and is not read as
    // keys: "z" and "m" are. Till it comes the frame is drawn for either width: each
    // corner, then the cursor put after the pair.
    {"utf8_late_report", terminal(), {"", "\x1b[1;2Rzm"}, probe,
     "\x1b[1;1H\xe2\x99\x82\x1b[1;3H",
     utf8_title, utf8_closing_prompt + "m" + farewell},
    // The text unchanged; the console's own frame pieces become code page 932 box lines.
    {"shift_jis", terminal("SHIFT_JIS"), {"\x1b[1;3R", "zm"}, sjis_probe, "\x1b[1;1H\x81\x89\x84\xaa",
     sjis_title, sjis_closing_prompt + "m" + farewell},
    // A Shift-JIS terminal with one-column ambiguous characters: padded as in UTF-8, the
    // padding a piece of the edge that follows.
    {"shift_jis_narrow", terminal("SHIFT_JIS"), {"\x1b[1;2R", "zm"}, sjis_probe,
     "\x1b[1;1H\x81\x89 \x1b[1;2H\x84\xaa\x84\xaa", sjis_title, sjis_closing_prompt + "m" + farewell},
};

class OnATerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(OnATerminal, ProbesWhereItCanRendersAndTypesAtItsPace) {
    const TerminalCase& c = GetParam();
    ProgramRun run(c.terminal, c.input);
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The probe first, where input and output are one terminal; it waits up to a tenth of
    // a second, the key reads without a limit (and the looks at what has already come
    // without any wait).
    const bool probed = !c.probe.empty();
    EXPECT_TRUE(out.bytes.starts_with(c.probe + "\x1b[?7h")) << golden::escaped(out.bytes.substr(0, 40));
    ASSERT_FALSE(run.input.waits.empty());
    if (probed) {
        ASSERT_TRUE(run.input.waits[0].has_value());
        EXPECT_GT(run.input.waits[0]->count(), 0);
        EXPECT_LE(run.input.waits[0]->count(), 100);
    }
    // Past the probe, only the looks into the terminal's queue (which do not wait) have
    // a limit.
    for (std::size_t i = probed ? 1 : 0; i < run.input.waits.size(); ++i) {
        if (run.input.waits[i] == std::chrono::milliseconds(0)) continue;
        EXPECT_EQ(run.input.waits[i], std::nullopt) << "read " << i;
    }
    EXPECT_NE(out.bytes.find(c.corner), std::string::npos) << golden::escaped(out.bytes.substr(0, 120));
    EXPECT_NE(out.bytes.find(c.title), std::string::npos);
    EXPECT_TRUE(golden::ends_with_bytes(out.bytes, c.end));
    EXPECT_EQ(run.terminal.farewell, farewell) << "the farewell kept for a keyboard break";
    // One pause per typed pair of the menu (the closing page is not typed), each one
    // period or more after the one before.
    ASSERT_EQ(run.sleeper.deadlines.size(), support::typed_pairs(content::main_menu_layout));
    for (std::size_t i = 1; i < run.sleeper.deadlines.size(); ++i)
        EXPECT_GE(run.sleeper.deadlines[i] - run.sleeper.deadlines[i - 1], typing_pause_per_pair) << i;
}

// A Japanese character typed at the menu is one key, in the terminal's character set: one
// wrong key, so one bell before the closing page's own, and the menu drawn once more.
TEST(Program, TakesJapaneseAsOneKey) {
    const struct {
        const char* charset;
        std::string answer;
        std::string key;  // "あ"
    } cases[] = {
        {"UTF-8", "\x1b[1;2R", "\xe3\x81\x82"},
        {"SHIFT_JIS", "\x1b[1;3R", "\x82\xa0"},
        {"EUC-JP", "\x1b[1;3R", "\xa4\xa2"},
    };
    for (const auto& c : cases) {
        ProgramRun run(terminal(c.charset), {c.answer, c.key, "zm"});
        RecordingOutput out;
        run.run(out);
        EXPECT_EQ(run.status, 0) << c.charset;
        EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), '\a'), 2) << c.charset;
    }
}

// The pace the program types at: 4.7 ms per pair, so the menu's pairs take one period
// fewer than there are pairs, from the first pause's end to the last's. The sleeper only
// notes each deadline, and the pace never falls behind, so the span is the periods exactly.
TEST(Program, TypesAPairEvery4Point7Ms) {
    ProgramRun run(terminal(), {"\x1b[1;2R", "zm"});
    RecordingOutput out;
    run.run(out);
    ASSERT_EQ(run.status, 0);
    const std::size_t pairs = support::typed_pairs(content::main_menu_layout);
    ASSERT_EQ(run.sleeper.deadlines.size(), pairs);
    EXPECT_EQ(run.sleeper.deadlines.back() - run.sleeper.deadlines.front(),
              static_cast<long>(pairs - 1) * std::chrono::microseconds(4700));
}

INSTANTIATE_TEST_SUITE_P(Program, OnATerminal, testing::ValuesIn(terminal_cases), support::case_name);

}  // namespace
