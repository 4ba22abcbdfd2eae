// The real binary on a pseudo-terminal, as a job-control shell runs it, where nothing
// typed, pasted or signalled may get past it: each signal that ends a process gives the
// user's modes back (as `stty -g` prints them) and discards keys typed ahead, and ends the
// process as the signal would; a signal the program was started with ignored stays
// ignored; a paste at a Return confirmation leaves nothing for the shell; the probe's
// answer, in every shape and at any time, is never a key; a keyboard on another terminal
// gets no probe and keeps its echo; read errors and a file-size limit are reported in one
// line with status 1; and a run completes under a tight address-space limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fd.hpp"
#include "support/process_child.hpp"
#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using std::chrono::milliseconds;

const std::string binary = SHINDAN_BINARY;

// What the program shows (in UTF-8) at the end of the screens that wait for a key, and
// the first text typed while the menu is drawn.
using support::menu_first_item;
using support::menu_end;
using support::closing_end;
using support::question_1_end;
using support::confirmation_end;
constexpr char bel = '\a';

using pty_job::from_shell;
using pty_job::program;

// The job's next report says it exited with status code, and the terminal has the user's
// modes back. Through ASSERT_NO_FATAL_FAILURE, the case ends where the job did not exit.
void expect_exit(Job& job, int code) {
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), code);
    EXPECT_EQ(job.modes(), job.modes_before());
}

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// ---- Signals -------------------------------------------------------------------------------

struct SignalCase {
    int sig;
    bool while_drawing;  // sent while the menu is still typed, with keys typed ahead unread
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << strsignal(c.sig) << (c.while_drawing ? " while drawing" : ""); }

class Signal : public testing::TestWithParam<SignalCase> {};

TEST_P(Signal, GivesTheModesBackDiscardsTypedKeysAndEndsAsTheSignalWould) {
    const SignalCase& c = GetParam();
    Options options = program();
    options.cores_allowed = c.sig == SIGQUIT;  // the program itself must keep from dumping one
    Job job(options);
    ASSERT_TRUE(job.started());

    if (c.while_drawing) {
        ASSERT_TRUE(job.wait_for(menu_first_item)) << job.output();
        // The program reads the keys at its next typing pause: held still (SIGSTOP) while
        // the menu is typed, it leaves them in the terminal's queue for the signal to find,
        // which comes with the SIGCONT.
        ASSERT_TRUE(job.signal(SIGSTOP));
        const std::optional<int> stopped = job.next_status();
        ASSERT_TRUE(stopped && WIFSTOPPED(*stopped)) << "did not stop";
        ASSERT_TRUE(job.type("zq"));
        ASSERT_TRUE(job.wait_typed_unread(2)) << "the keys did not come";
    } else {
        ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    }
    ASSERT_NE(job.modes(), job.modes_before()) << "the program never took the keyboard";
    ASSERT_TRUE(job.signal(c.sig));
    if (c.while_drawing) {
        ASSERT_TRUE(job.signal(SIGCONT));
    }

    std::optional<int> status = job.next_status();
    while (status && WIFCONTINUED(*status)) status = job.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    if (c.sig == SIGINT) {
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        EXPECT_EQ(WTERMSIG(*status), c.sig);
        if (c.sig == SIGQUIT) {
            EXPECT_FALSE(WCOREDUMP(*status));
        }
    }
    EXPECT_EQ(job.modes(), job.modes_before());
    EXPECT_EQ(job.typed_unread(), 0) << "keys typed for the program were left for the shell";
    EXPECT_TRUE(std::filesystem::is_empty(job.directory())) << "the program left a file (a core?)";
}

std::vector<SignalCase> signal_cases() {
    std::vector<SignalCase> cases;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGPWR)
                    SIGPWR,
#endif
                    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        for (bool drawing : {false, true}) cases.push_back({sig, drawing});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, Signal, testing::ValuesIn(signal_cases()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             std::string name = sigabbrev_np(info.param.sig);
                             return name + (info.param.while_drawing ? "_while_drawing" : "_at_the_menu");
                         });

// A signal ignored by whoever started the program (nohup, a script's trap '' HUP) stays
// ignored: the run goes on and ends as the user ends it.
struct IgnoredCase {
    const char* name;
    Options options;
    int sig;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class Ignored : public testing::TestWithParam<IgnoredCase> {};

TEST_P(Ignored, StaysIgnored) {
    const IgnoredCase& c = GetParam();
    Job job(c.options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    ASSERT_TRUE(job.signal(c.sig));
    ASSERT_TRUE(job.type("z"));
    ASSERT_TRUE(job.wait_for(closing_end, *menu)) << "the run did not go on";
    ASSERT_TRUE(job.type("m"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
}

Options ignoring(int sig) {
    Options options = program();
    options.ignored = {sig};
    return options;
}

INSTANTIATE_TEST_SUITE_P(Ways, Ignored,
                         testing::Values(IgnoredCase{"hup_trapped_by_a_script", from_shell("trap '' HUP; exec \"$0\""), SIGHUP},
                                         IgnoredCase{"hup_under_nohup", ignoring(SIGHUP), SIGHUP},
                                         IgnoredCase{"int_in_background", ignoring(SIGINT), SIGINT},
                                         IgnoredCase{"term_ignored", ignoring(SIGTERM), SIGTERM}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

// ---- A paste at a Return confirmation --------------------------------------------------------

// The first byte ends the run; the rest of the paste, longer than one read, is discarded
// with the modes given back, so the shell never reads it.
TEST(Paste, AtConfirmationLeavesNothing) {
    Job job(program());
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end));
    ASSERT_TRUE(job.type("a"));
    ASSERT_TRUE(job.wait_for(question_1_end));
    ASSERT_TRUE(job.type("1"));
    const std::optional<std::size_t> confirmation = job.wait_for(confirmation_end);
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(job.type("x" + std::string(130, 'y') + "; touch FILE\r"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
    EXPECT_EQ(job.typed_unread(), 0);
    // The key that ended the run is shown, then only what leaves the screen to the shell.
    const std::string after = job.all_output().substr(*confirmation);
    EXPECT_TRUE(after.starts_with("x")) << after;
    EXPECT_EQ(after.find('y'), std::string::npos) << "the paste was shown: " << after;
}

// ---- The probe's answer ----------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    pty_job::Answer answer;             // sent by the terminal after the request
    std::vector<std::string> at_menu{};  // typed once the menu waits, gap apart
    milliseconds gap{20};
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ProbeAnswer : public testing::TestWithParam<AnswerCase> {};

// Whatever its shape and whenever it comes, the answer is no key: the menu still waits
// for its key, no bell sounds, and "z" then shows the closing page.
TEST_P(ProbeAnswer, IsNeverAKey) {
    const AnswerCase& c = GetParam();
    Options options = program();
    options.answer = c.answer;
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    for (const std::string& piece : c.at_menu) {
        ASSERT_TRUE(job.type(piece));
        job.read_for(c.gap);
    }
    // Keys are taken in the order typed: a bell or redraw for the answer would come before
    // the closing page.
    ASSERT_TRUE(job.type("z"));
    const std::optional<std::size_t> closing = job.wait_for(closing_end, *menu);
    ASSERT_TRUE(closing) << job.output().substr(*menu);
    const std::string between = job.output().substr(*menu, *closing - *menu);
    EXPECT_EQ(count(between, std::string(1, bel)), 1u) << "a bell besides the closing page's own";
    EXPECT_EQ(between.find(question_1_end), std::string::npos) << "the questionnaire started";
    ASSERT_TRUE(job.type("m"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
}

using pty_job::Piece;
INSTANTIATE_TEST_SUITE_P(
    Ways, ProbeAnswer,
    testing::Values(
        AnswerCase{"narrow", {{milliseconds(0), "\x1b[1;2R"}}},
        AnswerCase{"wide", {{milliseconds(0), "\x1b[1;3R"}}},
        AnswerCase{"private", {{milliseconds(0), "\x1b[?1;3R"}}},
        AnswerCase{"with_a_page", {{milliseconds(0), "\x1b[1;3;1R"}}},
        AnswerCase{"eight_bit", {{milliseconds(0), "\x9b" "1;3R"}}},
        AnswerCase{"huge_numbers", {{milliseconds(0), "\x1b[123456;1234567R"}}},
        AnswerCase{"split", {{milliseconds(0), "\x1b[1"}, {milliseconds(30), ";3R"}}},
        AnswerCase{"late_while_drawing", {{milliseconds(300), "\x1b[1;"}, {milliseconds(30), "3R"}}},
        AnswerCase{"late_at_key_wait", {}, {"\x1b[", "1;3", "R"}},
        // A byte at a time, slower than a lone Esc's wait, while the answer is owed.
        AnswerCase{"bytes_60_ms_apart", {}, {"\x1b", "[", "1", ";", "3", "R"}, milliseconds(60)},
        AnswerCase{"bytes_120_ms_apart", {}, {"\x1b", "[", "1", ";", "3", "R"}, milliseconds(120)},
        AnswerCase{"none", {}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// An answer of two columns 300 ms after the probe asked, long after it gave up: the
// frame is drawn meanwhile for either width (each piece, then the cursor put after the
// pair), never for one column; what is drawn stays as it is, and the menu drawn again
// (after a wrong key) has its two-column pieces as they are.
TEST(LateAnswer, OfTwoRedrawsTheFrame) {
    // One column: the corner, its padding, then the edge put after it; either width: the
    // corner, the cursor after it; two: as they are.
    const std::string padded_corner = "♂ \x1b[";
    const std::string either_corner = "\x1b[1;1H♂\x1b[1;3H";
    const std::string plain_corner = "♂━━━";
    Options options = program();
    options.answer = {{milliseconds(300), "\x1b[1;3R"}};
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    // The answer went 300 ms after the question, so before the menu's end: it is read
    // before the key.
    ASSERT_TRUE(job.type("x"));
    const std::optional<std::size_t> wide = job.wait_for(plain_corner, *menu);
    ASSERT_TRUE(wide) << "never drawn again in two columns: " << job.output().substr(*menu);
    const std::string first = job.output().substr(0, *menu);
    EXPECT_NE(first.find(either_corner), std::string::npos) << "not drawn for either width first";
    EXPECT_EQ(first.find(padded_corner), std::string::npos) << "drawn for one column";
    EXPECT_EQ(first.find("\x1b[H\x1b[J"), first.rfind("\x1b[H\x1b[J")) << "erased again: it showed right already";
    const std::optional<std::size_t> again = job.wait_for(menu_end, *wide);
    ASSERT_TRUE(again) << job.output().substr(*wide);
    EXPECT_EQ(job.output().substr(*menu, *again - *menu).find(padded_corner), std::string::npos);
    ASSERT_TRUE(job.type("z"));
    ASSERT_TRUE(job.wait_for(closing_end, *again));
    ASSERT_TRUE(job.type("m"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
}

// ---- A keyboard on another terminal ----------------------------------------------------------

// The program draws on one terminal and reads keys from another: it asks nothing (the
// answer would land on the keyboard's terminal), and that terminal keeps the user's echo.
TEST(TwoTerminals, KeyboardKeepsItsEcho) {
    Options options = program();
    options.input = Options::Input::other_terminal;
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    EXPECT_EQ(job.output().find("\x1b[6n"), std::string::npos) << "a probe went to the screen's terminal";
    const termios keyboard = job.termios_now(true);
    EXPECT_EQ(keyboard.c_lflag & ICANON, 0u) << "not one key at a time";
    EXPECT_NE(keyboard.c_lflag & ECHO, 0u) << "the keyboard's terminal lost the user's echo";
    ASSERT_TRUE(job.type("z"));
    ASSERT_TRUE(job.wait_for(closing_end));
    ASSERT_TRUE(job.type("m"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
    EXPECT_EQ(job.other_modes(), job.other_modes_before());
    job.all_output();
    EXPECT_EQ(job.other_output(), "zm") << "the keyboard's terminal shows what was typed, and nothing else";
}

// ---- Read errors and a file-size limit --------------------------------------------------------

std::vector<std::string> english() {
    std::vector<std::string> env = process::environment_without({"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES"});
    env.emplace_back("LC_ALL=C");
    return env;
}

struct FailureCase {
    const char* name;
    std::string script;  // for sh -c, in a fresh directory, with the program as "$0"
    std::string keys;    // on standard input, where the script leaves it a pipe
    int error;           // named by the message
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, IsReportedInOneLineWithStatus1) {
    const FailureCase& c = GetParam();
    support::TempDir dir("shindan-ways");
    ASSERT_FALSE(dir.path().empty());
    const std::vector<std::string> env = english();
    const process::Outcome outcome =
        process::run({"/bin/sh", "-c", "cd '" + dir.path().string() + "' && " + c.script, binary}, c.keys,
                     process::Stream::pipe(), &env);
    ASSERT_FALSE(outcome.timed_out);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(count(outcome.err, "\n"), 1u) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(c.error)), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Failure,
    testing::Values(FailureCase{"input_a_directory", "mkdir d && exec \"$0\" < d", "", EISDIR},
                    FailureCase{"input_closed", "exec \"$0\" <&-", "", EBADF},
                    FailureCase{"input_write_only", "exec \"$0\" 0>file", "", EBADF},
                    // The reference page is longer than the one block the limit allows.
                    FailureCase{"file_size_limit", "ulimit -f 1 && exec \"$0\" > out", "bm", EFBIG},
                    // Past the limit from the first byte, before any terminal is looked at.
                    FailureCase{"help_past_size_limit", "ulimit -f 0 && exec \"$0\" --help > out", "", EFBIG},
                    FailureCase{"version_past_size_limit", "ulimit -f 0 && exec \"$0\" --version > out", "",
                                EFBIG}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// On a terminal too: the screens' terminal gets its modes back (input is the failing
// descriptor, output the terminal), the line comes and the status is 1.
TEST(Failure, OfInputIsShownOnTheTerminal) {
    Job job(from_shell("exec \"$0\" < /"));
    ASSERT_TRUE(job.started());
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 1));
    EXPECT_NE(job.all_output().find(std::strerror(EISDIR)), std::string::npos) << job.output();
}

// ---- Memory --------------------------------------------------------------------------------

// Once started, the run needs no more memory: with the address space limited to what it
// had at the first key read and a little more, a whole tour of the screens completes.
TEST(Memory, RunsUnderATightLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any tight limit";
#else
    // Without the typing pauses (support/no_pause.cpp), which have nothing to do with memory.
    Options options = program();
    options.environment.push_back("LD_PRELOAD=" SHINDAN_NO_PAUSE);
    rlim_t peak = 0;
    {
        Job probe(options);
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(probe.wait_for(menu_end));
        std::ifstream status("/proc/" + std::to_string(probe.pid()) + "/status");
        if (!status) GTEST_SKIP() << "no /proc to measure with";
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmPeak:")) peak = std::stoull(line.substr(7)) * 1024;
        ASSERT_GT(peak, 0u);
    }
    options.address_space = peak + 256 * 1024;
    Job job(options);
    ASSERT_TRUE(job.started());
    struct Step {
        std::string wait_for, keys;
    };
    const Step tour[] = {
        // The questionnaire with every answer 0, the score, an age table, back to the menu.
        {menu_end, "a"},
        {question_1_end, "0"}, {support::shown(content::confirmation_2), "\r"},
        {question_1_end, "0"}, {support::shown(content::confirmation_3), "\r"},
        {question_1_end, "0"}, {support::shown(content::confirmation_4), "\r"},
        {question_1_end, "0"}, {support::shown(content::confirmation_5), "\r"},
        {question_1_end, "0"}, {support::shown(content::confirmation_6), "\r"},
        {question_1_end, "0"}, {support::shown(content::confirmation_7), "\r"},
        {question_1_end, "0"}, {support::score_end, "\r"},
        {support::age_question_end, "1"}, {support::work_finished_end, "w"},
        // The three reference pages, the longest screens, and the way out.
        {menu_end, "b"}, {support::reference_end, "m"}, {menu_end, "c"}, {support::reference_end, "m"},
        {menu_end, "d"}, {support::reference_end, "m"}, {menu_end, "z"}, {closing_end, "m"},
    };
    std::size_t from = 0;
    for (const Step& step : tour) {
        const std::optional<std::size_t> at = job.wait_for(step.wait_for, from);
        ASSERT_TRUE(at) << "never showed " << step.wait_for << "\n" << job.output().substr(from);
        from = *at;
        ASSERT_TRUE(job.type(step.keys));
    }
    ASSERT_NO_FATAL_FAILURE(expect_exit(job, 0));
#endif
}

}  // namespace
