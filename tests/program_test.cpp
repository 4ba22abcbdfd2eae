// The program from start to end over the platform interfaces in memory: what it asks of
// the terminal, whether it renders and paces its output, the probe before the first
// screen, and the exit status and message of every way out.
#include <unistd.h>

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
    int status = -1;
    std::string err;

    ProgramRun(ScriptedTerminal t, std::vector<std::string> keys) : terminal(std::move(t)), input(std::move(keys)) {}

    void run(platform::ByteOutput& out) {
        CaughtStderr caught;
        status = run_program({terminal, out, input, sleeper});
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

const std::string probe = "\r\xe2\x99\x82\x1b[6n\r\x1b[K";  // CR, "♂", where is the cursor; CR, erase the line
const std::string utf8_title = "性 機 能 の 診 断 ";
const std::string utf8_closing_prompt = "インポ診断終了, m とキーイン";

// ---------------------------------------------------------------------------------------

TEST(Program, OnPipesSendsTheConsoleStreamAsItIsAndNeverPauses) {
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
};

const WayOutCase way_out_cases[] = {
    {"closing_page", pipes(), {"zm"}, std::nullopt, 0, 0, "", true},
    {"end_of_input", pipes(), {}, std::nullopt, 0, 0, "", true},
    {"failed_return_confirmation", pipes(), {"a1x"}, std::nullopt, 0, 0, "", true},
    {"closing_page_on_a_terminal", terminal(), {"\x1b[1;2R", "zm"}, std::nullopt, 0, 0, "", true},
    {"full_disk_at_the_first_write", pipes(), {"zm"}, 0, ENOSPC, 1,
     "shindan: cannot write to standard output: No space left on device\n", true},
    {"closed_pipe_on_a_reference_page", pipes(), {"bm"}, 500, EPIPE, 1,
     "shindan: cannot write to standard output: Broken pipe\n", true},
    {"terminal_gone_while_probing", terminal(), {"zm"}, 0, EIO, 1,
     "shindan: cannot write to standard output: Input/output error\n", true},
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

TEST(Program, OnAUtf8TerminalProbesFirstThenRendersAndTypesAtItsPace) {
    ProgramRun run(terminal(), {"\x1b[1;2R", "zm"});
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(out.bytes.starts_with(probe));
    // The probe waits up to a tenth of a second; the key reads wait without a limit.
    ASSERT_GE(run.input.waits.size(), 2u);
    ASSERT_TRUE(run.input.waits[0].has_value());
    EXPECT_GT(run.input.waits[0]->count(), 0);
    EXPECT_LE(run.input.waits[0]->count(), 100);
    for (std::size_t i = 1; i < run.input.waits.size(); ++i) EXPECT_EQ(run.input.waits[i], std::nullopt);
    // UTF-8, the corner one column wide and padded (the probe's answer: column 2), the
    // keys echoed: the closing prompt ends with the "m".
    EXPECT_NE(out.bytes.find("\x1b[1;1H\xe2\x99\x82 "), std::string::npos);
    EXPECT_NE(out.bytes.find(utf8_title), std::string::npos);
    EXPECT_TRUE(out.bytes.ends_with(utf8_closing_prompt + "m"));
    // One pause per typed pair of the menu (the closing page is not typed), each one
    // period or more after the one before.
    ASSERT_EQ(run.sleeper.deadlines.size(), 98u);
    for (std::size_t i = 1; i < run.sleeper.deadlines.size(); ++i)
        EXPECT_GE(run.sleeper.deadlines[i] - run.sleeper.deadlines[i - 1], typing_pause_per_pair) << i;
}

TEST(Program, WithKeysFromAPipeNothingIsProbedOrEchoed) {
    ProgramRun run(terminal("UTF-8", /*keyboard=*/false), {"zm"});
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(out.bytes.starts_with("\x1b[?7h")) << "the entry control comes first";
    // No answer about the width: each ambiguous piece is placed explicitly.
    EXPECT_NE(out.bytes.find("\x1b[1;1H\x1b[1;2H \x1b[1;1H\xe2\x99\x82\x1b[1;3H"), std::string::npos);
    EXPECT_TRUE(out.bytes.ends_with(utf8_closing_prompt));
    EXPECT_EQ(run.sleeper.deadlines.size(), 98u);
}

TEST(Program, AReportTooLateForTheProbeIsNotTakenForKeys) {
    // The probe's read runs out; the answer comes with the first keys.
    ProgramRun run(terminal(), {"", "\x1b[1;2Rzm"});
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(out.bytes.starts_with(probe));
    EXPECT_NE(out.bytes.find("\x1b[1;1H\x1b[1;2H \x1b[1;1H\xe2\x99\x82\x1b[1;3H"), std::string::npos);
    EXPECT_TRUE(out.bytes.ends_with(utf8_closing_prompt + "m")) << "z and m were the keys";
}

TEST(Program, AShiftJisTerminalGetsTheTextUnchanged) {
    ProgramRun run(terminal("SHIFT_JIS"), {"zm"});
    RecordingOutput out;
    run.run(out);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(out.bytes.starts_with("\r")) << "no width to ask about";
    EXPECT_NE(out.bytes.find("\x1b[0;37m\x1b[1;15H\x90\xab"), std::string::npos);  // the title begins "性"
    EXPECT_NE(out.bytes.find("\x1b[20;20H\x90\x54\x8f\x64"), std::string::npos);  // the last item "慎重"
    // The console's own frame pieces become code page 932 box lines.
    EXPECT_NE(out.bytes.find("\x84\xaa"), std::string::npos);
    EXPECT_EQ(out.bytes.find("\x86\xa3"), std::string::npos);
    EXPECT_EQ(run.sleeper.deadlines.size(), 98u);
}

}  // namespace
