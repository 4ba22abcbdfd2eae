// Every way out of the real binary on a pseudo-terminal, run as a job-control shell runs
// it: in a process group of its own in the foreground of the terminal's session. For each
// way out: the terminal modes after the run are the modes before it, the process ends as
// it should (an exit status, or the signal that ended it, without a core dump), and
// nothing is written after the way out. Ctrl-Z stops it with the modes given back, and a
// resume puts the terminal back in single-key mode, still waiting for the same key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace {

using support::Clock;
using support::PrintTo;

// Only a guard against hangs: nothing here depends on how long anything takes. Longer than
// the others: each case starts a shell and the program on a new terminal.
constexpr std::chrono::seconds guard{15};

const std::string binary = SHINDAN_BINARY;

// What the program shows (through its renderer, in UTF-8) at the end of each screen that
// waits for a key. Nothing is written after these until a key comes.
const std::string menu_end = "慎重に入力して下さい。";
const std::string menu_first_item = "あなた";  // typed while the menu is being drawn
const std::string closing_prompt_end = "とキーイン";
const std::string question_1_end = "数値を入力";
const std::string confirmation_2_end = "ｷｰ入力";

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

// The test plays the user at the terminal's master side. Between it and the program stands
// a small shell: a forked process that leads the terminal's session, puts the program in a
// process group of its own in the foreground (so Ctrl-Z really stops it) and reports every
// change of the program's state (waitpid with WUNTRACED and WCONTINUED) over a pipe.
class ShellSession {
public:
    // keys_on_pipe: standard input is a pipe the test types into; output still goes to the
    // terminal.
    explicit ShellSession(bool keys_on_pipe) {
        if (dir_.path().empty()) return;

        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        master_ = master;
        slave_ = slave;
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        // The user's modes: the defaults with a few of a user's own choices, so a run that
        // put back some standard modes instead of these would show.
        termios user{};
        ::tcgetattr(slave_, &user);
        user.c_iflag |= IUTF8;
        user.c_cc[VERASE] = 0x08;
        user.c_cc[VKILL] = 0x0b;
        ::tcsetattr(slave_, TCSANOW, &user);
        ::tcgetattr(slave_, &before_);

        int status[2], go[2], input[2] = {-1, -1};
        if (::pipe2(status, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
        if (keys_on_pipe && ::pipe2(input, O_CLOEXEC) != 0) return;
        status_ = status[0];
        keys_ = keys_on_pipe ? input[1] : master_;

        // Everything the forked processes use is made before the fork.
        std::vector<std::string> env_strings;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string_view entry(*e);
            if (!entry.starts_with("LC_ALL=") && !entry.starts_with("TERM=")) env_strings.emplace_back(entry);
        }
        env_strings.emplace_back("LC_ALL=C.UTF-8");
        env_strings.emplace_back("TERM=xterm");
        std::vector<char*> envp;
        for (std::string& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = binary;
        char* argv[] = {program.data(), nullptr};
        const std::string cwd = dir_.path().string();
        const int stdin_fd = keys_on_pipe ? input[0] : slave_;

        // The test's own ends, which the shell and the program must not hold open: else
        // closing them would not end the input or hang the terminal up.
        const int tests_ends[] = {master_, status[0], input[1]};

        shell_ = ::fork();
        if (shell_ == 0) {
            for (int fd : tests_ends)
                if (fd >= 0) ::close(fd);
            run_shell(slave_, stdin_fd, status[1], go, cwd.c_str(), argv, envp.data());
        }
        ::close(status[1]);
        ::close(go[0]);
        ::close(go[1]);
        if (input[0] >= 0) ::close(input[0]);
        if (shell_ < 0) return;
        // The shell's first report is the program's process id.
        std::optional<int> pid = next_report();
        if (pid && *pid > 0) pid_ = *pid;
    }

    ~ShellSession() {
        if (pid_ > 0 && !ended_) ::kill(pid_, SIGKILL);
        if (shell_ > 0) {
            ::kill(shell_, SIGKILL);
            int st = 0;
            while (::waitpid(shell_, &st, 0) < 0 && errno == EINTR) {
            }
        }
        for (int fd : {master_, slave_, status_}) if (fd >= 0) ::close(fd);
        if (keys_ >= 0 && keys_ != master_) ::close(keys_);
    }

    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    bool started() const { return pid_ > 0; }
    const termios& before() const { return before_; }
    const std::string& output() const { return out_; }
    const std::filesystem::path& directory() const { return dir_.path(); }

    termios modes() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

    // Reads the program's output until needle appears at or after from; returns the
    // position just past it.
    std::optional<std::size_t> wait_for(std::string_view needle, std::size_t from) {
        std::optional<std::size_t> found;
        pump([&] {
            const std::size_t at = out_.find(needle, from);
            if (at != std::string::npos) found = at + needle.size();
            return found.has_value();
        });
        return found;
    }

    bool type(std::string_view keys) {
        return keys_ >= 0 && ::write(keys_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    void end_input() {
        if (keys_ >= 0 && keys_ != master_) ::close(keys_);
        keys_ = -1;
    }
    // The terminal closes: the master side goes away.
    void hang_up() {
        if (keys_ == master_) keys_ = -1;
        ::close(master_);
        master_ = -1;
    }
    bool signal(int sig) const { return ::kill(pid_, sig) == 0; }

    // The next change of the program's state, as waitpid reports it.
    std::optional<int> next_status() {
        std::optional<int> status = next_report();
        if (status && (WIFEXITED(*status) || WIFSIGNALED(*status))) ended_ = true;
        return status;
    }

    // Polls the terminal's modes until they satisfy done.
    bool wait_for_modes(const std::function<bool(const termios&)>& done) const {
        return support::wait_until([&] { return done(modes()); }, guard);
    }

    // After the program has ended: everything it wrote, to the end.
    std::string all_output() {
        ::close(slave_);
        slave_ = -1;
        pump([] { return false; });  // until the master side reports the slave side closed
        return out_;
    }

private:
    [[noreturn]] static void run_shell(int tty, int stdin_fd, int report, const int go[2], const char* cwd,
                                       char** argv, char** envp) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        ::ioctl(tty, TIOCSCTTY, 0);
        ::signal(SIGHUP, SIG_IGN);  // the shell outlives a hang-up, to report the program's end
        ::signal(SIGTTOU, SIG_IGN);
        const pid_t program = ::fork();
        if (program == 0) {
            ::setpgid(0, 0);
            char ready;
            while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
            }
            for (int sig : {SIGHUP, SIGTTOU, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE, SIGCHLD, SIGUSR1})
                ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // Cores allowed as far as the system lets: the program itself must prevent one.
            rlimit core{};
            ::getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            ::setrlimit(RLIMIT_CORE, &core);
            if (::chdir(cwd) != 0) ::_exit(126);
            ::dup2(stdin_fd, STDIN_FILENO);
            ::dup2(tty, STDOUT_FILENO);
            ::dup2(tty, STDERR_FILENO);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::setpgid(program, program);
        ::tcsetpgrp(tty, program);
        ::close(tty);
        int message = program;
        ::write(report, &message, sizeof message);
        ::write(go[1], "g", 1);
        while (program > 0) {
            int status = 0;
            if (::waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            ::write(report, &status, sizeof status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        }
        ::_exit(0);
    }

    std::optional<int> next_report() {
        pump([&] { return reports_.size() >= sizeof(int); });
        if (reports_.size() < sizeof(int)) return std::nullopt;
        int value;
        std::copy_n(reports_.begin(), sizeof value, reinterpret_cast<char*>(&value));
        reports_.erase(reports_.begin(), reports_.begin() + sizeof value);
        return value;
    }

    // Moves the program's output and the shell's reports in until done() holds, the guard
    // timeout strikes or both have ended.
    void pump(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + guard;
        while (!done()) {
            pollfd fds[2];
            nfds_t count = 0;
            if (master_ >= 0 && !output_ended_) fds[count++] = {master_, POLLIN, 0};
            if (status_ >= 0 && !reports_ended_) fds[count++] = {status_, POLLIN, 0};
            if (count == 0) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return;
            const int ready = ::poll(fds, count, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                char block[4096];
                const ssize_t n = ::read(fds[i].fd, block, sizeof block);
                const bool output = fds[i].fd == master_;
                if (n > 0) {
                    if (output) out_.append(block, static_cast<std::size_t>(n));
                    else reports_.insert(reports_.end(), block, block + n);
                } else if (n == 0 || errno != EINTR) {
                    // The master side reads EIO once every slave descriptor is closed.
                    (output ? output_ended_ : reports_ended_) = true;
                }
            }
        }
    }

    support::TempDir dir_{"shindan-exit"};
    int master_ = -1, slave_ = -1, status_ = -1, keys_ = -1;
    pid_t shell_ = -1, pid_ = -1;
    bool ended_ = false, output_ended_ = false, reports_ended_ = false;
    termios before_{};
    std::string out_;
    std::deque<char> reports_;
};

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
    // What follows the last step's awaited output up to the end (the echo of the last key,
    // or nothing); nullopt where the way out comes while a screen is still being drawn.
    std::optional<std::string> tail;
};

class ExitPath : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitPath, GivesTheTerminalBackAndEndsAsItShould) {
    const ExitCase& c = GetParam();
    ShellSession session(c.keys_on_pipe);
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
                EXPECT_TRUE(same_modes(session.modes(), session.before())) << describe(session.modes());
            else
                EXPECT_TRUE(single_key_mode(session.modes())) << describe(session.modes());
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

    EXPECT_TRUE(same_modes(session.modes(), session.before()))
        << "after:  " << describe(session.modes()) << "\nbefore: " << describe(session.before());
    const std::string out = session.all_output();
    if (c.tail) {
        EXPECT_EQ(out.substr(from), *c.tail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitPath,
    testing::Values(
        // "m" at the closing page: status 0; the echoed "m" is the last byte.
        ExitCase{"closing_page", false,
                 {Step::type(menu_end, "z"), Step::type(closing_prompt_end, "m")}, 0, 0, "m"},
        // Any key but Return at a Return confirmation: status 0; the echoed key is the last.
        ExitCase{"failed_return_confirmation", false,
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
    ShellSession session(false);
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
    const termios running = session.modes();
    ASSERT_TRUE(single_key_mode(running)) << describe(running);

    ASSERT_TRUE(session.type("\x1a"));
    std::optional<int> status = session.next_status();
    ASSERT_TRUE(status) << "no report after Ctrl-Z";
    ASSERT_TRUE(WIFSTOPPED(*status)) << "status " << *status;
    EXPECT_EQ(WSTOPSIG(*status), SIGTSTP);
    // Stopped with the user's modes back on the terminal.
    EXPECT_TRUE(same_modes(session.modes(), session.before()))
        << "stopped: " << describe(session.modes()) << "\nbefore:  " << describe(session.before());

    ASSERT_TRUE(session.signal(SIGCONT));
    status = session.next_status();
    ASSERT_TRUE(status) << "no report after SIGCONT";
    ASSERT_TRUE(WIFCONTINUED(*status)) << "status " << *status;
    // Single-key mode again, exactly as before the stop.
    ASSERT_TRUE(session.wait_for_modes([&](const termios& t) { return same_modes(t, running); }))
        << describe(session.modes());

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
    EXPECT_TRUE(same_modes(session.modes(), session.before())) << describe(session.modes());
    // Nothing was written for the stop or the resume, nor after the way out.
    const std::string out = session.all_output();
    EXPECT_EQ(out.substr(from), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Suspend,
    testing::Values(
        SuspendCase{"at_the_closing_page", {Step::type(menu_end, "z")}, closing_prompt_end, "m", {}, "m"},
        SuspendCase{"at_the_menu", {}, menu_end, "zm", {closing_prompt_end}, "m"},
        SuspendCase{"at_a_return_confirmation",
                    {Step::type(menu_end, "a"), Step::type(question_1_end, "1")},
                    confirmation_2_end,
                    "x",
                    {},
                    "x"}),
    support::case_name);

}  // namespace
