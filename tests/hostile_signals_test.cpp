// The real binary on a pseudo-terminal against signals from outside: storms of SIGTSTP,
// with and without SIGCONT, with and without a job-control shell; a job stopped and then
// killed, by bash's kill (which sends SIGCONT too) and from a shell that leaves it the
// terminal; signals the parent left blocked; a fault inside a signal handler. After each:
// the run goes on or ends as asked, with the user's modes back where the terminal is the
// program's, and the terminal untouched where it is not.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string binary = SHINDAN_BINARY;
using support::closing_end;
using support::menu_end;

// What /proc says of a process: 'T' stopped, 'S' or 'R' running, '?' gone.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

// Waits, reading the output meanwhile, until the process is or is not stopped.
bool settles(Job& job, pid_t pid, bool stopped) {
    return job.wait_until([&] { return (process_state(pid) == 'T') == stopped; });
}

// The job's reports up to its end, passing over its stops and resumptions.
std::optional<int> end_status(Job& job) {
    while (const std::optional<int> status = job.next_status())
        if (WIFEXITED(*status) || WIFSIGNALED(*status)) return status;
    return std::nullopt;
}

// The run goes on from the menu to the closing page and ends there with status 0, the
// user's modes back.
void expect_goes_on_and_ends(Job& job) {
    const std::size_t from = job.output().size();
    ASSERT_TRUE(job.type("z"));
    ASSERT_TRUE(job.wait_for(closing_end, from)) << "the run did not go on";
    ASSERT_TRUE(job.type("m"));
    const std::optional<int> status = end_status(job);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(job.modes(), job.modes_before());
}

// ---- Storms of SIGTSTP ----------------------------------------------------------------------

struct StormCase {
    const char* name;
    bool job_control;  // a job-control shell; else a session of its own (setsid): no stops
    int count;         // SIGTSTPs sent as fast as they go
    bool with_continue;  // each followed by SIGCONT
};
void PrintTo(const StormCase& c, std::ostream* os) { *os << c.name; }

class Storm : public testing::TestWithParam<StormCase> {};

// The storm at the menu, then a moment: stopped where the last signal asked for a stop
// (with the user's modes), running where it asked the run to go on or no stop can be
// (no job control); after a SIGCONT where stopped, the run goes on and ends as usual.
TEST_P(Storm, EndsGoingOnOrStoppedAsAsked) {
    const StormCase& c = GetParam();
    Options options = pty_job::program();
    if (!c.job_control) {
        if (::access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid";
        options.argv = {"/usr/bin/setsid", "-w", binary};
    }
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    pid_t pid = job.pid();
    if (!c.job_control) {
        // setsid runs the program as its child.
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        if (!(children >> pid)) GTEST_SKIP() << "no /proc to find the program in";
    }
    for (int i = 0; i < c.count; ++i) {
        ASSERT_EQ(::kill(pid, SIGTSTP), 0) << "gone after " << i << " signals";
        if (c.with_continue) {
            ASSERT_EQ(::kill(pid, SIGCONT), 0) << "gone after " << i << " pairs";
        }
    }
    const bool stop_asked = c.job_control && !c.with_continue;
    job.read_for(milliseconds(200));
    ASSERT_TRUE(settles(job, pid, stop_asked)) << "state " << process_state(pid);
    if (stop_asked) {
        EXPECT_EQ(job.modes(), job.modes_before()) << "stopped in the program's modes";
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        ASSERT_TRUE(settles(job, pid, false)) << "state " << process_state(pid);
    }
    ASSERT_NO_FATAL_FAILURE(expect_goes_on_and_ends(job));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Storm,
                         testing::Values(StormCase{"pairs_100000", true, 100000, true},
                                         StormCase{"tstp_10000_alone", true, 10000, false},
                                         StormCase{"tstp_10000_setsid", false, 10000, false}),
                         [](const testing::TestParamInfo<StormCase>& info) { return std::string(info.param.name); });

// ---- A stopped job killed --------------------------------------------------------------------

struct KilledCase {
    const char* name;
    bool bash;  // bash with job control, which takes the terminal back; else the terminal stays the job's
    int sig;
};
void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class Killed : public testing::TestWithParam<KilledCase> {};

constexpr auto within = milliseconds(500);

// Ctrl-Z, then SIGTERM or SIGHUP with SIGCONT (as bash's kill sends them to a stopped job):
// the program ends by that signal at once. Where the shell has the terminal (bash), it is
// left as the shell has it: the modes and what was typed for the shell stay; where the
// terminal is still the program's, the modes come back and what was typed is discarded.
TEST_P(Killed, EndsByTheSignalAtOnce) {
    const KilledCase& c = GetParam();
    Options options = pty_job::program();
    if (c.bash) {
        if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
        const std::string how = c.sig == SIGHUP ? "-HUP" : "-TERM";
        // How the program ended is said by a shell of the same job that catches the signals
        // (a trap, not an ignore, so the program gets them as the user's kill sends them):
        // bash may take a job that ended by a signal off its list before its own wait asks.
        options.argv = {"/bin/bash", "-c",
                        "set -m; sh -c 'trap : HUP TERM; \"$0\"; echo \"ended $?\"' \"$0\"; echo \"stopped $?\"; "
                        "IFS= read -r go; kill " + how + " %1; wait %1 2>/dev/null; wait -f %1 2>/dev/null; :",
                        binary};
    }
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(job.type("\x1a"));
    if (c.bash) {
        const std::optional<std::size_t> stopped = job.wait_for("stopped " + std::to_string(128 + SIGTSTP) + "\r\n");
        ASSERT_TRUE(stopped) << job.output();
        const auto sent = Clock::now();
        ASSERT_TRUE(job.type("go\nleft"));  // a line for bash's read, and keys typed for the shell
        const std::optional<std::size_t> ended = job.wait_for("ended ", *stopped);
        ASSERT_TRUE(ended) << job.output().substr(*stopped);
        EXPECT_LT(Clock::now() - sent, within);
        ASSERT_TRUE(job.wait_for("\r\n", *ended));
        EXPECT_EQ(job.output().substr(*ended, job.output().find('\r', *ended) - *ended), std::to_string(128 + c.sig));
        EXPECT_EQ(job.output().find('\x1b', *stopped), std::string::npos) << "the program wrote to the shell's terminal";
        EXPECT_EQ(job.modes(), job.modes_before());
        EXPECT_EQ(job.typed_unread(), 4) << "what was typed for the shell was taken away";
        return;
    }
    const std::optional<int> stopped = job.next_status();
    ASSERT_TRUE(stopped && WIFSTOPPED(*stopped)) << "did not stop";
    ASSERT_TRUE(job.type("zz"));
    ASSERT_TRUE(job.wait_typed_unread(2));
    const auto sent = Clock::now();
    ASSERT_TRUE(job.signal(c.sig));
    ASSERT_TRUE(job.signal(SIGCONT));
    const std::optional<int> status = end_status(job);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_LT(Clock::now() - sent, within);
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), c.sig);
    EXPECT_EQ(job.modes(), job.modes_before());
    EXPECT_EQ(job.typed_unread(), 0) << "keys typed for the program were left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Hostile, Killed,
                         testing::Values(KilledCase{"bash_term", true, SIGTERM},
                                         KilledCase{"bash_hup", true, SIGHUP},
                                         KilledCase{"still_its_term", false, SIGTERM},
                                         KilledCase{"still_its_hup", false, SIGHUP}),
                         [](const testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

// Stopped with Ctrl-Z and resumed in the background (bash's bg): the program stops again
// before it draws anything over the shell, as a job that reads does, and after fg the
// screen is drawn again and the run goes on.
TEST(ResumedInBg, WaitsForFg) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    Options options = pty_job::program();
    options.argv = {"/bin/bash", "-c",
                    "set -m; \"$0\"; echo \"stopped $?\"; bg %1; sleep 0.3; jobs -l; echo now fg; fg %1; echo \"ended $?\"",
                    binary};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(job.type("\x1a"));
    const std::optional<std::size_t> stopped = job.wait_for("stopped ");
    ASSERT_TRUE(stopped) << job.output();
    const std::optional<std::size_t> fg = job.wait_for("now fg", *stopped);
    ASSERT_TRUE(fg) << job.output().substr(*stopped);
    const std::string meanwhile = job.output().substr(*stopped, *fg - *stopped);
    EXPECT_EQ(meanwhile.find('\x1b'), std::string::npos) << "drew over the shell: " << meanwhile;
    EXPECT_NE(meanwhile.find("Stopped (tty"), std::string::npos) << "did not stop again: " << meanwhile;
    ASSERT_TRUE(job.wait_for(menu_end, *fg)) << "not drawn again after fg";
    ASSERT_TRUE(job.type("z"));
    ASSERT_TRUE(job.wait_for(closing_end, *fg));
    ASSERT_TRUE(job.type("m"));
    const std::optional<std::size_t> ended = job.wait_for("ended ", *fg);
    ASSERT_TRUE(ended) << job.output().substr(*fg);
    ASSERT_TRUE(job.wait_for("\r\n", *ended));
    EXPECT_EQ(job.output().substr(*ended, 1), "0");
    EXPECT_EQ(job.modes(), job.modes_before());
}

// ---- Signals the parent left blocked ------------------------------------------------------

struct BlockedCase {
    const char* name;
    std::function<bool(Job&)> act;  // from the menu
    int end;  // exit status; a negative one the signal that ends it; 0 with stop: it stops
    bool stop = false;
};
void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class Blocked : public testing::TestWithParam<BlockedCase> {};

// Started with INT, TERM, TSTP, WINCH, CONT and QUIT blocked, as a careless parent leaves
// them: each still acts.
TEST_P(Blocked, SignalsStillAct) {
    const BlockedCase& c = GetParam();
    Options options;
    options.body = [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int sig : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH, SIGCONT, SIGQUIT}) sigaddset(&blocked, sig);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        char* envp[] = {const_cast<char*>("LC_ALL=C.UTF-8"), const_cast<char*>("TERM=xterm"), nullptr};
        ::execve(argv[0], argv, envp);
        return 127;
    };
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    ASSERT_TRUE(c.act(job));
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status) << "nothing happened";
    if (c.stop) {
        ASSERT_TRUE(WIFSTOPPED(*status)) << "status " << *status;
        EXPECT_EQ(job.modes(), job.modes_before());
        ASSERT_TRUE(job.signal(SIGCONT));
        ASSERT_TRUE(job.wait_for(menu_end, *menu)) << "not drawn again after SIGCONT";
        ASSERT_NO_FATAL_FAILURE(expect_goes_on_and_ends(job));
        return;
    }
    if (c.end >= 0) {
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), c.end);
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        EXPECT_EQ(WTERMSIG(*status), -c.end);
    }
    EXPECT_EQ(job.modes(), job.modes_before());
}

// A window change shows the notice, which names the size found.
bool notice_for_60x20(Job& job) {
    const std::size_t from = job.output().size();
    job.resize(60, 20);
    return job.wait_for("60x20", from).has_value() && job.type("\x03");
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Blocked,
    testing::Values(BlockedCase{"ctrl_c", [](Job& job) { return job.type("\x03"); }, 0},
                    BlockedCase{"ctrl_backslash", [](Job& job) { return job.type("\x1c"); }, -SIGQUIT},
                    BlockedCase{"sigterm", [](Job& job) { return job.signal(SIGTERM); }, -SIGTERM},
                    BlockedCase{"window_change", notice_for_60x20, 0},
                    BlockedCase{"ctrl_z_then_sigcont", [](Job& job) { return job.type("\x1a"); }, 0, true}),
    [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

// ---- A fault inside a handler ----------------------------------------------------------------

struct FaultCase {
    const char* name;
    std::function<bool(Job&)> act;  // from the menu: what runs a handler
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultInHandler : public testing::TestWithParam<FaultCase> {};

// The first tcsetattr inside a handler faults (support/fault_in_handler.cpp): the fault
// ends the run as a fault does, and still the user's modes come back.
TEST_P(FaultInHandler, StillGivesTheModesBack) {
    Options options = pty_job::program();
    options.environment.push_back("LD_PRELOAD=" SHINDAN_FAULT_IN_HANDLER);
    // The sanitizer's runtime would refuse a library preloaded before it.
    options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(GetParam().act(job));
    const std::optional<int> status = end_status(job);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status << ": the fault was not planted";
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    EXPECT_EQ(job.modes(), job.modes_before());
    EXPECT_EQ(job.typed_unread(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(job.directory())) << "the program left a file (a core?)";
}

INSTANTIATE_TEST_SUITE_P(Hostile, FaultInHandler,
                         testing::Values(FaultCase{"ctrl_c", [](Job& job) { return job.type("\x03"); }},
                                         FaultCase{"ctrl_z", [](Job& job) { return job.type("\x1a"); }},
                                         FaultCase{"sigterm", [](Job& job) { return job.signal(SIGTERM); }}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
