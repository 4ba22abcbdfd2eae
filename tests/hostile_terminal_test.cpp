// The real binary on a pseudo-terminal, tried as a hostile user or a broken terminal would:
// Ctrl-C behind a long paste, an ending signal while the terminal has stopped reading,
// resumptions racing the way out, a hang-up while a screen is typed, the probe's answer
// arriving after the way out has begun, no controlling terminal, a background job and no
// descriptor left for the event pipe. After each: the modes as before, and nothing left in
// the terminal's input for the shell.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string binary = SHINDAN_BINARY;
using support::menu_first_item;
using support::menu_end;
using support::closing_end;
using support::question_1_end;
using support::confirmation_end;
constexpr auto promptly = std::chrono::seconds(1);

using pty_job::from_shell;
using pty_job::program;

// The job's next report: it ended as expected, with the user's modes back and no key left
// for the shell. A negative code is the signal that should have ended it.
void expect_end(Job& job, int code) {
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    if (code >= 0) {
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), code);
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        EXPECT_EQ(WTERMSIG(*status), -code);
    }
    EXPECT_EQ(job.modes(), job.modes_before());
    EXPECT_EQ(job.typed_unread(), 0) << "bytes were left for the shell";
}

// ---- Ctrl-C behind a paste ------------------------------------------------------------------

struct BreakCase {
    std::string name;
    std::size_t pasted;  // wrong keys first
    char key;            // Ctrl-C, Ctrl-\ or Ctrl-Z
    int end;             // as for expect_end; 0 for Ctrl-Z: it stops the job
    bool page_b = false;  // pasted while page b is typed (about three seconds); else at the menu
    char filler = 'x';    // what is pasted
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class PasteBreak : public testing::TestWithParam<BreakCase> {};

// More wrong keys than the terminal's queue holds, then Ctrl-C (or Ctrl-\, Ctrl-Z), sent as
// a terminal sends a paste and the key after it: the key acts within a second of the
// paste's start, however long, not after a redraw for every key, nor after the screen
// being typed.
TEST_P(PasteBreak, ActsWithinASecondLeavingNothing) {
    const BreakCase& c = GetParam();
    Job job(program());
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    if (c.page_b) {
        ASSERT_TRUE(job.type("b"));
        // Page b under way: its first half kilobyte typed.
        ASSERT_TRUE(job.wait_until([&] { return job.output().size() > *menu + 512; }));
    }
    const auto typed = Clock::now();
    ASSERT_TRUE(job.type_while_reading(std::string(c.pasted, c.filler) + c.key)) << "the paste was not taken";
    if (c.key == '\x1a') {
        const std::optional<int> status = job.next_status();
        ASSERT_TRUE(status && WIFSTOPPED(*status)) << "did not stop";
        EXPECT_EQ(job.modes(), job.modes_before());
    } else {
        ASSERT_NO_FATAL_FAILURE(expect_end(job, c.end));
    }
    EXPECT_LT(Clock::now() - typed, promptly);
}

std::vector<BreakCase> break_cases() {
    std::vector<BreakCase> cases = {{"ctrl_c_6000", 6000, '\x03', 0},
                                    {"ctrl_c_100_kb", 100 * 1024, '\x03', 0},
                                    {"ctrl_backslash_6000", 6000, '\x1c', -SIGQUIT},
                                    {"ctrl_z_6000", 6000, '\x1a', 0}};
    const struct {
        const char* name;
        char key;
        int end;
    } keys[] = {{"ctrl_c", '\x03', 0}, {"ctrl_z", '\x1a', 0}, {"ctrl_bs", '\x1c', -SIGQUIT}};
    const struct {
        const char* name;
        std::size_t bytes;
    } sizes[] = {{"64k", 64 * 1024}, {"256k", 256 * 1024}, {"1m", 1024 * 1024}};
    for (const bool page_b : {false, true})
        for (const auto& size : sizes)
            for (const auto& key : keys)
                cases.push_back({std::string(page_b ? "page_b_" : "menu_") + size.name + "_" + key.name, size.bytes,
                                 key.key, key.end, page_b});
    // Ctrl-L, each a repaint asked for: taken as one, and the reading goes on.
    cases.push_back({"menu_1m_of_ctrl_l", 1024 * 1024, '\x03', 0, false, '\x0c'});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, PasteBreak, testing::ValuesIn(break_cases()),
                         [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// At a Return confirmation the paste's first byte ends the run; all the rest, 100 KB, is
// taken and dropped: none of it reaches the shell.
TEST(Paste, Of100KBLeavesTheShellNothing) {
    Job job(program());
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end));
    ASSERT_TRUE(job.type("a"));
    ASSERT_TRUE(job.wait_for(question_1_end));
    ASSERT_TRUE(job.type("1"));
    ASSERT_TRUE(job.wait_for(confirmation_end));
    std::string paste;
    while (paste.size() < 100 * 1024) paste += "echo pasted; touch FILE\r";
    EXPECT_TRUE(job.type_while_reading(paste)) << "the shell's side was left a full queue";
    ASSERT_NO_FATAL_FAILURE(expect_end(job, 0));
}

// ---- Keys just after Ctrl-C -------------------------------------------------------------------

// Keys typed 25 ms after Ctrl-C, while the way out lets the input go quiet (50 ms without a
// byte), are read and dropped, never left for the shell. A trial whose keys went later than
// 35 ms (the test was held up) tells nothing and is not counted.
TEST(QuietWait, KeysAfterCtrlCDropped) {
    constexpr auto gap = milliseconds(25);
    int counted = 0;
    for (int trial = 0; trial < 12 && counted < 4; ++trial) {
        Job job(program());
        ASSERT_TRUE(job.started());
        ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
        ASSERT_TRUE(job.type("\x03"));
        const auto broken = Clock::now();
        std::this_thread::sleep_until(broken + gap);
        ASSERT_TRUE(job.type("zzz"));
        const bool in_time = Clock::now() - broken < milliseconds(35);
        const std::optional<int> status = job.next_status();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "did not end by Ctrl-C";
        if (!in_time) continue;
        ++counted;
        EXPECT_EQ(job.typed_unread(), 0) << "keys typed " << gap.count() << " ms after Ctrl-C reached the shell";
        EXPECT_EQ(job.modes(), job.modes_before());
    }
    EXPECT_GE(counted, 4) << "the keys could not be typed in time often enough";
}

// ---- A terminal that has stopped reading -----------------------------------------------------

class StalledTerminal : public testing::TestWithParam<int> {};

// The terminal takes no more output (a frozen window, a stalled link) and the program
// waits in a write: an ending signal still ends it promptly, modes given back.
TEST_P(StalledTerminal, AnEndingSignalStillEndsTheRunPromptly) {
    const int sig = GetParam();
    Job job(program());
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    job.stop_output();
    ASSERT_TRUE(job.type("x"));  // a wrong key: the bell and a redraw, which cannot be written
    ASSERT_TRUE(job.wait_until([&] {
        const std::string call = job.system_call();
        return job.typed_unread() == 0 && (call.empty() || call.starts_with("1 "));
    })) << "the program did not come to write";
    ASSERT_TRUE(job.signal(sig));
    const auto sent = Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_end(job, sig == SIGINT ? 0 : -sig));
    EXPECT_LT(Clock::now() - sent, promptly);
    job.stop_output(false);
}

INSTANTIATE_TEST_SUITE_P(Ways, StalledTerminal, testing::Values(SIGTERM, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// ---- Resumptions racing the way out ----------------------------------------------------------

// SIGCONT without pause while the program leaves by "m": a resumption must never take the
// terminal over again in the middle of giving it back. A hundred exits, in five parts that
// run side by side, each of four runners in a row of five.
class ResumeStorm : public testing::TestWithParam<int> {};

TEST_P(ResumeStorm, EveryExitRestoresModes) {
    std::atomic<int> ran{0};
    std::atomic<int> wrong{0};
    std::mutex first_lock;
    std::string first;  // what the first wrong exit left
    Options options = program();
    // Under AddressSanitizer: its leak check at exit stops the threads, which a storm of
    // SIGCONT keeps from ever stopping; it has nothing to do with this case.
    options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    const auto trials = [&](int count) {
        for (int i = 0; i < count; ++i) {
            Job job(options);
            if (!job.started() || !job.wait_for(menu_end) || !job.type("z") || !job.wait_for(closing_end)) continue;
            const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, job.pid(), 0));
            if (pidfd < 0) continue;
            std::atomic<bool> ended{false};
            std::thread storm([&] {
                while (!ended) ::syscall(SYS_pidfd_send_signal, pidfd, SIGCONT, nullptr, 0);
            });
            job.type("m");
            const std::optional<int> status = job.next_status();
            ended = true;
            storm.join();
            ::close(pidfd);
            ++ran;
            const std::string modes = job.modes();
            if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || modes != job.modes_before()) {
                if (wrong++ == 0) {
                    const std::lock_guard<std::mutex> lock(first_lock);
                    first = "status " + (status ? std::to_string(*status) : std::string("none")) + ", modes " + modes +
                            " (before: " + job.modes_before() + ")";
                }
            }
        }
    };
    std::vector<std::thread> runners;
    for (int i = 0; i < 4; ++i) runners.emplace_back(trials, 5);
    for (std::thread& runner : runners) runner.join();
    EXPECT_EQ(ran, 20);
    EXPECT_EQ(wrong, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Storm, ResumeStorm, testing::Range(0, 5), [](const testing::TestParamInfo<int>& info) {
    return "exits_" + std::to_string(info.param * 20 + 1) + "_to_" + std::to_string(info.param * 20 + 20);
});

// ---- A hang-up where SIGHUP does not end it ------------------------------------------------

class HangUp : public testing::TestWithParam<bool> {};

// The terminal goes away while the menu is typed (or while it waits for its key), with
// SIGHUP ignored: the run ends with status 0 and nothing on standard error.
TEST_P(HangUp, EndsTheRunQuietlyWithStatus0) {
    const bool while_typing = GetParam();
    Options options = from_shell("exec \"$0\" 2>err");
    options.ignored = {SIGHUP};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(while_typing ? menu_first_item : menu_end)) << job.output();
    job.hang_up();
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    std::ifstream err(job.directory() / "err");
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_EQ(text.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, HangUp, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "while_typing" : "at_the_key_wait");
});

// ---- The probe's answer after the way out began -----------------------------------------------

struct LateAnswerCase {
    const char* name;
    std::function<bool(Job&)> leave;  // begins the way out, from the menu
    int end;                          // as for expect_end
};
void PrintTo(const LateAnswerCase& c, std::ostream* os) { *os << c.name; }

class LateAnswer : public testing::TestWithParam<LateAnswerCase> {};

// The terminal did not answer in time; its answer comes 300 ms after the way out began:
// it is waited for and dropped, not left in the shell's input.
TEST_P(LateAnswer, NeverReachesTheShell) {
    const LateAnswerCase& c = GetParam();
    Options options = program();
    options.answer = {};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(c.leave(job));
    job.read_for(milliseconds(300));
    ASSERT_TRUE(job.type("\x1b[1;3R"));
    ASSERT_NO_FATAL_FAILURE(expect_end(job, c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LateAnswer,
    testing::Values(LateAnswerCase{"closing_page_m",
                                   [](Job& job) { return job.type("z") && job.wait_for(closing_end) && job.type("m"); }, 0},
                    LateAnswerCase{"sigint", [](Job& job) { return job.signal(SIGINT); }, 0},
                    LateAnswerCase{"sigterm", [](Job& job) { return job.signal(SIGTERM); }, -SIGTERM}),
    [](const testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

// ---- No controlling terminal ------------------------------------------------------------------

// In a session of its own (setsid), the terminal sends no SIGINT for Ctrl-C: the key itself
// ends the run, as on a controlling terminal.
TEST(NoControllingTerminal, CtrlCEndsIt) {
    if (::access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid";
    Options options = program();
    options.argv = {"/usr/bin/setsid", "-w", binary};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(job.type("\x03"));
    ASSERT_NO_FATAL_FAILURE(expect_end(job, 0));
}

// ---- A background job ---------------------------------------------------------------------------

// Started in the background, the program stops as a job that reads its terminal does, and
// draws nothing over the shell meanwhile.
TEST(Background, StopsUntilForeground) {
    Options options = program();
    options.background = true;
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSTOPPED(*status)) << "status " << *status;
    EXPECT_EQ(WSTOPSIG(*status), SIGTTIN);
    EXPECT_EQ(job.output().find(menu_first_item), std::string::npos) << "drew over the shell";
}

// Where it cannot stop (SIGTTIN and SIGTTOU ignored), it says so in one line, status 1.
TEST(Background, CannotStopSaysSo) {
    Options options = program();
    options.background = true;
    options.ignored = {SIGTTIN, SIGTTOU};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_NO_FATAL_FAILURE(expect_end(job, 1));
    const std::string shown = job.all_output();
    EXPECT_NE(shown.find("foreground"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(menu_first_item), std::string::npos) << "drew over the shell";
}

// ---- No descriptor for the event pipe ----------------------------------------------------------

// Without it window changes and resumptions would go unseen: reported at start, status 1.
TEST(EventPipe, UnmadeIsReportedAtStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to check memory with)";
#endif
    Job job(from_shell("ulimit -n 4 && exec \"$0\""));
    ASSERT_TRUE(job.started());
    ASSERT_NO_FATAL_FAILURE(expect_end(job, 1));
    const std::string shown = job.all_output();
    EXPECT_NE(shown.find(std::strerror(EMFILE)), std::string::npos) << shown;
    EXPECT_EQ(shown.find(menu_first_item), std::string::npos) << "drew the screens";
}

}  // namespace
