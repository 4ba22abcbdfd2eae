// Every way out of the real binary on a pseudo-terminal, run as a job-control shell runs
// it: in a process group of its own in the foreground of the terminal's session. For each
// way out: the terminal modes after the run are the modes before it, the process ends as
// it should (an exit status, or the signal that ended it, without a core dump), and
// nothing is written after the way out. Ctrl-Z stops it with the modes given back, and a
// resume puts the terminal back in single-key mode, still waiting for the same key.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/case_names.hpp"
#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using support::PrintTo;

const std::string binary = SHINDAN_BINARY;

// What the program shows (through its renderer, in UTF-8) at the end of each screen that
// waits for a key. Nothing is written after these until a key comes.
using support::menu_end;
using support::menu_first_item;  // typed while the menu is being drawn
using support::question_1_end;
const std::string& closing_prompt_end = support::closing_end;
const std::string& confirmation_2_end = support::confirmation_end;

// ---- Terminal modes ----------------------------------------------------------------------

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_line == b.c_line && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const termios& t) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag %#x oflag %#x cflag %#x lflag %#x", t.c_iflag, t.c_oflag, t.c_cflag,
                  t.c_lflag);
    std::string s = text;
    s += " cc";
    for (cc_t c : t.c_cc) s += " " + std::to_string(c);
    return s;
}

bool single_key_mode(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0; }

// ---- A session on a pseudo-terminal ------------------------------------------------------

// The program as a job on a terminal of its own, in a fresh directory; keys_on_pipe:
// standard input is a pipe the test types into, and output still goes to the terminal.
// Cores are allowed as far as the system lets: the program itself must prevent one. The
// terminal leaves the probe unanswered, so the program goes on after its wait.
pty_job::Options program(bool keys_on_pipe) {
    pty_job::Options options;
    options.argv = {binary};
    options.input = keys_on_pipe ? pty_job::Options::Input::pipe : pty_job::Options::Input::terminal;
    options.cores_allowed = true;
    options.answer = {};
    return options;
}

// ---- The ways out ------------------------------------------------------------------------

struct Step {
    enum class Action { keys, signal, hang_up, end_input };
    std::string wait_for;  // output to wait for first, after the previous step's
    Action action;
    std::string keys{};
    int sig = 0;

    static Step type(std::string wait, std::string keys) { return {std::move(wait), Action::keys, std::move(keys)}; }
    static Step send(std::string wait, int sig) { return {std::move(wait), Action::signal, {}, sig}; }
    static Step hang_up(std::string wait) { return {std::move(wait), Action::hang_up}; }
    static Step end_input(std::string wait) { return {std::move(wait), Action::end_input}; }
};

struct ExitCase {
    const char* name;
    bool keys_on_pipe;
    std::vector<Step> steps;
    int exit_status;  // -1: ended by a signal
    int end_signal;
    // What follows the last step's awaited output up to the farewell (the echo of the last
    // key, or nothing); nullopt where the way out comes while a screen is still being drawn.
    std::optional<std::string> tail;
};

// What a run leaves after its last screen on every way out but a hang-up: rendition
// reset, cursor visible, and the cursor at column 1 below the lowest row drawn (the
// terminal turns the final LF into CR LF).
bool is_farewell(std::string_view bytes) {
    constexpr std::string_view start = "\x1b[0m\x1b[?25h\x1b[";
    constexpr std::string_view end = ";1H\r\r\n";
    if (!bytes.starts_with(start) || !bytes.ends_with(end) || bytes.size() <= start.size() + end.size()) return false;
    const std::string_view row = bytes.substr(start.size(), bytes.size() - start.size() - end.size());
    return row.find_first_not_of("0123456789") == std::string_view::npos;
}

class ExitPath : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitPath, GivesTheTerminalBackAndEndsAsItShould) {
    const ExitCase& c = GetParam();
    pty_job::Job session(program(c.keys_on_pipe));
    ASSERT_TRUE(session.started());

    std::size_t from = 0;
    bool hung_up = false;
    for (const Step& step : c.steps) {
        const std::optional<std::size_t> end = session.wait_for(step.wait_for, from);
        ASSERT_TRUE(end) << "never showed " << step.wait_for << "\noutput:\n" << session.output();
        from = *end;
        if (step.wait_for == menu_end) {
            // The modes the run set: single-key mode for keys from the terminal; none for
            // keys from a pipe.
            if (c.keys_on_pipe)
                EXPECT_TRUE(same_modes(session.termios_now(), session.termios_before())) << describe(session.termios_now());
            else
                EXPECT_TRUE(single_key_mode(session.termios_now())) << describe(session.termios_now());
        }
        switch (step.action) {
        case Step::Action::keys:
            ASSERT_TRUE(session.type(step.keys));
            break;
        case Step::Action::signal:
            ASSERT_TRUE(session.signal(step.sig));
            break;
        case Step::Action::hang_up:
            session.hang_up();
            hung_up = true;
            break;
        case Step::Action::end_input:
            session.end_input();
            break;
        }
    }

    const std::optional<int> status = session.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    if (c.exit_status >= 0) {
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), c.exit_status);
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        EXPECT_EQ(WTERMSIG(*status), c.end_signal);
        EXPECT_FALSE(WCOREDUMP(*status));
    }
    EXPECT_TRUE(std::filesystem::is_empty(session.directory())) << "the program left a file (a core?)";
    if (hung_up) return;  // the terminal is gone, with its modes and whatever it showed

    EXPECT_TRUE(same_modes(session.termios_now(), session.termios_before()))
        << "after:  " << describe(session.termios_now()) << "\nbefore: " << describe(session.termios_before());
    const std::string out = session.all_output();
    if (c.tail) {
        const std::string rest = out.substr(from);
        EXPECT_TRUE(rest.starts_with(*c.tail)) << rest;
        // After a hang-up there is no terminal left to say farewell to.
        const bool hang_up_signal = c.exit_status < 0 && c.end_signal == SIGHUP;
        const std::string farewell = rest.substr(std::min(c.tail->size(), rest.size()));
        if (hang_up_signal) {
            EXPECT_EQ(farewell, "");
        } else {
            EXPECT_TRUE(is_farewell(farewell)) << "not the farewell: " << farewell;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitPath,
    testing::Values(
        // "m" at the closing page: status 0; the echoed "m" is the last byte.
        ExitCase{"closing_page", false,
                 {Step::type(menu_end, "z"), Step::type(closing_prompt_end, "m")}, 0, 0, "m"},
        // Any key but Return at a Return confirmation: status 0; the echoed key is the last.
        ExitCase{"failed_confirmation", false,
                 {Step::type(menu_end, "a"), Step::type(question_1_end, "1"), Step::type(confirmation_2_end, "x")}, 0,
                 0, "x"},
        // Ctrl-C: status 0 and nothing written, waiting for a key or still drawing.
        ExitCase{"ctrl_c", false, {Step::type(menu_end, "\x03")}, 0, 0, ""},
        ExitCase{"ctrl_c_while_drawing", false, {Step::type(menu_first_item, "\x03")}, 0, 0, std::nullopt},
        // SIGTERM, SIGHUP, Ctrl-\ (SIGQUIT): ended by that signal, without a core.
        ExitCase{"sigterm", false, {Step::send(menu_end, SIGTERM)}, -1, SIGTERM, ""},
        ExitCase{"sigterm_while_drawing", false, {Step::send(menu_first_item, SIGTERM)}, -1, SIGTERM, std::nullopt},
        ExitCase{"sighup", false, {Step::send(menu_end, SIGHUP)}, -1, SIGHUP, ""},
        ExitCase{"ctrl_backslash", false, {Step::type(menu_end, "\x1c")}, -1, SIGQUIT, ""},
        // The terminal closes (the master side goes; the hang-up signal goes to the session
        // leader, the shell, which here passes it on to nobody): the read of the next key
        // ends the input, and the run ends as at the end of input, with status 0.
        ExitCase{"terminal_closed", false, {Step::hang_up(menu_end)}, 0, 0, std::nullopt},
        // End of input (keys from a pipe, screens on the terminal): status 0, nothing more.
        ExitCase{"end_of_input", true, {Step::type(menu_end, "z"), Step::end_input(closing_prompt_end)}, 0, 0, ""}),
    support::case_name);

// ---- Ctrl-Z and resuming ------------------------------------------------------------------

struct SuspendCase {
    const char* name;
    std::vector<Step> before;  // the steps up to the screen where Ctrl-Z is typed
    std::string waiting_end;   // that screen's last output
    std::string after;         // the keys typed after the resume; they end the run
    std::vector<std::string> then_shows;  // what the keys after the resume bring up, in order
    std::string tail;
};

class Suspend : public testing::TestWithParam<SuspendCase> {};

TEST_P(Suspend, StopsWithTheTerminalGivenBackAndResumesWaitingForTheSameKey) {
    const SuspendCase& c = GetParam();
    pty_job::Job session(program(false));
    ASSERT_TRUE(session.started());

    std::size_t from = 0;
    for (const Step& step : c.before) {
        const std::optional<std::size_t> end = session.wait_for(step.wait_for, from);
        ASSERT_TRUE(end) << "never showed " << step.wait_for;
        from = *end;
        ASSERT_TRUE(session.type(step.keys));
    }
    const std::optional<std::size_t> waiting = session.wait_for(c.waiting_end, from);
    ASSERT_TRUE(waiting) << "never showed " << c.waiting_end;
    from = *waiting;
    const termios running = session.termios_now();
    ASSERT_TRUE(single_key_mode(running)) << describe(running);

    ASSERT_TRUE(session.type("\x1a"));
    std::optional<int> status = session.next_status();
    ASSERT_TRUE(status) << "no report after Ctrl-Z";
    ASSERT_TRUE(WIFSTOPPED(*status)) << "status " << *status;
    EXPECT_EQ(WSTOPSIG(*status), SIGTSTP);
    // Stopped with the user's modes back on the terminal.
    EXPECT_TRUE(same_modes(session.termios_now(), session.termios_before()))
        << "stopped: " << describe(session.termios_now()) << "\nbefore:  " << describe(session.termios_before());

    ASSERT_TRUE(session.signal(SIGCONT));
    status = session.next_status();
    ASSERT_TRUE(status) << "no report after SIGCONT";
    ASSERT_TRUE(WIFCONTINUED(*status)) << "status " << *status;
    // Single-key mode again, exactly as before the stop.
    ASSERT_TRUE(session.wait_for_modes([&](const termios& t) { return same_modes(t, running); }))
        << describe(session.termios_now());

    // Still waiting for the same key: the keys go on from that screen.
    ASSERT_TRUE(session.type(c.after));
    for (const std::string& shown : c.then_shows) {
        const std::optional<std::size_t> end = session.wait_for(shown, from);
        ASSERT_TRUE(end) << "never showed " << shown << "\noutput:\n" << session.output().substr(from);
        from = *end;
    }
    status = session.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(same_modes(session.termios_now(), session.termios_before())) << describe(session.termios_now());
    // After the way out: the echo of its key, then the farewell.
    const std::string out = session.all_output();
    const std::string rest = out.substr(from);
    const std::size_t farewell = rest.rfind("\x1b[0m\x1b[?25h");
    ASSERT_NE(farewell, std::string::npos) << rest;
    EXPECT_TRUE(is_farewell(rest.substr(farewell))) << rest;
    EXPECT_TRUE(rest.substr(0, farewell).ends_with(c.tail)) << rest;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Suspend,
    testing::Values(
        SuspendCase{"at_the_closing_page", {Step::type(menu_end, "z")}, closing_prompt_end, "m", {}, "m"},
        SuspendCase{"at_the_menu", {}, menu_end, "zm", {closing_prompt_end}, "m"},
        SuspendCase{"at_a_confirmation",
                    {Step::type(menu_end, "a"), Step::type(question_1_end, "1")},
                    confirmation_2_end,
                    "x",
                    {},
                    "x"}),
    support::case_name);

}  // namespace
