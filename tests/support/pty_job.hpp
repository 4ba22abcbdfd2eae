// A job on a pseudo-terminal, run as a job-control shell runs one: a forked "shell" leads
// the terminal's session, starts the job in a process group of its own in the foreground
// and reports every change of its state (waitpid with WUNTRACED and WCONTINUED) over a
// pipe. The test plays the user at the terminal's master side: it types, reads what is
// shown, sends signals, and reads the modes the way `stty -g` prints them. The job is a
// program (exec'd) or a function of the test (run in the forked job process). The
// terminal answers the cursor position request as it is told to: at once, late, in
// pieces, in another shape, or not at all.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/fd.hpp"
#include "support/process_child.hpp"

namespace pty_job {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Only a guard against hangs: nothing waits for a time to pass unless a case is about time.
inline constexpr std::chrono::seconds guard{20};

// What a terminal sends after the request "ESC [ 6 n": pieces, each a delay after the
// request (or after the piece before it) and its bytes.
struct Piece {
    milliseconds after;
    std::string bytes;
};
using Answer = std::vector<Piece>;
// The answer of a terminal that shows the probe's corner one column wide, at once.
inline Answer prompt_answer() { return {{milliseconds(0), "\x1b[1;2R"}}; }

struct Options {
    std::vector<std::string> argv;  // the program and its arguments, when body is empty
    std::function<int()> body;      // run in the job's process instead; its result is the status
    enum class Input { terminal, pipe, other_terminal } input = Input::terminal;
    std::vector<std::string> environment{"LC_ALL=C.UTF-8", "TERM=xterm"};  // replaces these names
    bool cores_allowed = false;                  // RLIMIT_CORE as high as allowed, else 0
    std::optional<rlim_t> address_space;         // RLIMIT_AS for the job
    Answer answer = prompt_answer();             // to the cursor position request
    std::vector<int> ignored;                    // signals the job starts with ignored
    bool background = false;                     // the terminal's foreground stays the shell's
    std::function<void(std::string_view)> on_output;  // each piece of the output, as it is read
};

// What `stty -g` prints for a terminal: every mode and control character.
inline std::string stty_g(int fd) {
    if (fd < 0) return "(no terminal)";
    process::Child stty({"stty", "-g"}, process::Stream::descriptor(fd));
    if (stty.spawn_error() != 0) return "(no stty)";
    const process::Outcome outcome = stty.finish();
    return outcome.exited && outcome.status == 0 ? outcome.out : "(stty failed: " + outcome.err + ")";
}

class Job {
public:
    explicit Job(Options options) : options_(std::move(options)) {
        if (dir_.path().empty()) return;

        if (!open_terminal(master_, slave_)) return;
        if (options_.input == Options::Input::other_terminal && !open_terminal(other_master_, other_slave_)) return;
        before_ = stty_g(slave_);
        other_before_ = stty_g(other_slave_);
        termios_before_ = termios_now();

        int status[2], go[2], input[2] = {-1, -1};
        if (::pipe2(status, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
        if (options_.input == Options::Input::pipe && ::pipe2(input, O_CLOEXEC) != 0) return;
        status_ = status[0];
        keys_ = options_.input == Options::Input::pipe ? input[1]
                : options_.input == Options::Input::other_terminal ? other_master_
                                                                    : master_;

        // Everything the forked processes use is made before the fork.
        std::vector<std::string> env_strings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const std::string& mine : options_.environment)
                if (entry.substr(0, entry.find('=') + 1) == std::string_view(mine).substr(0, mine.find('=') + 1))
                    replaced = true;
            if (!replaced) env_strings.emplace_back(entry);
        }
        for (const std::string& mine : options_.environment) env_strings.push_back(mine);
        std::vector<char*> envp;
        for (std::string& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_strings = options_.argv;
        std::vector<char*> argv;
        for (std::string& a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string cwd = dir_.path().string();
        const int stdin_fd = options_.input == Options::Input::pipe ? input[0]
                             : options_.input == Options::Input::other_terminal ? other_slave_
                                                                                 : slave_;
        const int tests_ends[] = {master_, other_master_, status[0], input[1]};

        shell_ = ::fork();
        if (shell_ == 0) {
            for (int fd : tests_ends)
                if (fd >= 0) ::close(fd);
            run_shell(stdin_fd, status[1], go, cwd.c_str(), argv.data(), envp.data());
        }
        ::close(status[1]);
        ::close(go[0]);
        ::close(go[1]);
        if (input[0] >= 0) ::close(input[0]);
        if (shell_ < 0) return;
        const std::optional<int> pid = next_report();
        if (pid && *pid > 0) pid_ = *pid;
    }

    ~Job() {
        if (pid_ > 0 && !ended_) ::kill(pid_, SIGKILL);
        if (shell_ > 0) {
            ::kill(shell_, SIGKILL);
            int st = 0;
            while (::waitpid(shell_, &st, 0) < 0 && errno == EINTR) {
            }
        }
        for (int fd : {master_, slave_, other_master_, other_slave_, status_})
            if (fd >= 0) ::close(fd);
        if (keys_ >= 0 && keys_ != master_ && keys_ != other_master_) ::close(keys_);
    }

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& directory() const { return dir_.path(); }
    const std::string& output() const { return out_; }
    const std::string& other_output() const { return other_out_; }

    // The modes as `stty -g` shows them: before the job, now, and of the other terminal.
    const std::string& modes_before() const { return before_; }
    std::string modes() const { return stty_g(slave_); }
    const std::string& other_modes_before() const { return other_before_; }
    std::string other_modes() const { return stty_g(other_slave_); }
    // The same as termios structures: before the job and now.
    const termios& termios_before() const { return termios_before_; }
    termios termios_now(bool other = false) const {
        termios t{};
        ::tcgetattr(other ? other_slave_ : slave_, &t);
        return t;
    }
    // Bytes typed on the keyboard's terminal and not read by anyone. In canonical mode the
    // terminal counts only finished lines, so for the count it is out of that mode a moment.
    int typed_unread() const {
        const int fd = options_.input == Options::Input::other_terminal ? other_slave_ : slave_;
        termios modes{};
        const bool canonical = ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
        if (canonical) {
            termios raw = modes;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            ::tcsetattr(fd, TCSANOW, &raw);
        }
        int n = -1;
        ::ioctl(fd, FIONREAD, &n);
        if (canonical) ::tcsetattr(fd, TCSANOW, &modes);
        return n;
    }

    // Typed keys reach the terminal's input queue a moment after they are written: waits
    // (reading the output meanwhile) until n of them are there, unread.
    bool wait_typed_unread(int n) {
        return poll_until([&] { return typed_unread() == n; }, std::chrono::seconds(2));
    }
    // Polls the terminal's modes (reading the output meanwhile) until they satisfy done: a
    // job that resumes sets its own again a moment later.
    bool wait_for_modes(const std::function<bool(const termios&)>& done) {
        return poll_until([&] { return done(termios_now()); }, guard);
    }

    // Reads the output until needle appears at or after from; the position just past it.
    // Nothing once the output has stood still for support::still_limit without it (the
    // program has drawn what it will), or at the guard: then what was awaited and what
    // came are printed, for the test's log.
    std::optional<std::size_t> wait_for(std::string_view needle, std::size_t from = 0) {
        std::optional<std::size_t> found;
        const auto look = [&] {
            const std::size_t at = out_.find(needle, from);
            if (at != std::string::npos) found = at + needle.size();
            return found.has_value();
        };
        const auto started = Clock::now();
        auto still_since = started;
        std::size_t seen = out_.size();
        bool still = false;
        while (!look()) {
            const auto now = Clock::now();
            if (out_.size() != seen) {
                seen = out_.size();
                still_since = now;
            }
            still = now - still_since >= support::still_limit;
            if (still || now - started >= guard) break;
            const auto wake = std::min(started + guard, now + milliseconds(100));
            pump(look, wake);
            if (!found && Clock::now() < wake) break;  // nothing is left to read
        }
        if (!found)
            std::fprintf(stderr, "Waited %.1f s, and the output %s: %s",
                         std::chrono::duration<double>(Clock::now() - started).count(),
                         still ? "stood still" : Clock::now() - started >= guard ? "kept coming" : "ended",
                         support::missed(std::string_view(out_).substr(std::min(from, out_.size())), needle).c_str());
        return found;
    }
    // Reads on for a while, whatever comes.
    void read_for(milliseconds span) {
        const auto until = Clock::now() + span;
        pump([&] { return Clock::now() >= until; }, until);
    }

    bool type(std::string_view keys) {
        return keys_ >= 0 && ::write(keys_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    void end_input() {
        if (keys_ >= 0 && keys_ != master_ && keys_ != other_master_) ::close(keys_);
        keys_ = -1;
    }
    // Types keys of any length while reading the output, so that a program that draws
    // between its reads never waits on a test that waits on it.
    bool type_while_reading(std::string_view keys) {
        if (keys_ < 0) return false;
        const int flags = ::fcntl(keys_, F_GETFL);
        ::fcntl(keys_, F_SETFL, flags | O_NONBLOCK);
        const auto until = Clock::now() + guard;
        while (!keys.empty() && Clock::now() < until) {
            const ssize_t n = ::write(keys_, keys.data(), keys.size());
            if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            else read_for(milliseconds(1));  // polling cadence only
        }
        ::fcntl(keys_, F_SETFL, flags);
        return keys.empty();
    }
    bool signal(int sig) const { return ::kill(pid_, sig) == 0; }
    // The terminal stops taking output, as a frozen window or a stalled link does (or
    // takes it again).
    void stop_output(bool stopped = true) const { ::tcflow(slave_, stopped ? TCOOFF : TCOON); }
    // The window changes size; the job's group gets SIGWINCH.
    void resize(int columns, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }
    // The system call the job is in, as /proc shows it ("1 0x1 ..." for a write to
    // standard output); empty where there is no such file.
    std::string system_call() const {
        std::string call;
        if (FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/syscall").c_str(), "r")) {
            char line[256];
            if (std::fgets(line, sizeof line, f) != nullptr) call = line;
            std::fclose(f);
        }
        return call;
    }
    // Waits (reading the output meanwhile) until done holds.
    bool wait_until(const std::function<bool()>& done) { return poll_until(done, guard); }
    // The terminal closes: its master side goes away, and the output with it.
    void hang_up() {
        if (keys_ == master_) keys_ = -1;
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        due_.clear();
    }

    // The next change of the job's state, as waitpid reports it.
    std::optional<int> next_status() {
        const std::optional<int> status = next_report();
        if (status && (WIFEXITED(*status) || WIFSIGNALED(*status))) ended_ = true;
        return status;
    }

    // After the job has ended: everything it wrote, to the end.
    std::string all_output() {
        ::close(slave_);
        slave_ = -1;
        if (other_slave_ >= 0) ::close(other_slave_);
        other_slave_ = -1;
        pump([] { return false; });
        return out_;
    }

private:
    // Polls done(), reading the output meanwhile, until it holds or span has passed.
    bool poll_until(const std::function<bool()>& done, Clock::duration span) {
        const auto until = Clock::now() + span;
        while (!done() && Clock::now() < until) read_for(milliseconds(1));  // polling cadence only
        return done();
    }

    static bool open_terminal(int& master, int& slave) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        // The user's modes: the defaults with a few choices of a user's own, so a run that
        // put back some standard modes instead of these would show.
        termios user{};
        ::tcgetattr(slave, &user);
        user.c_iflag |= IUTF8;
        user.c_cc[VERASE] = 0x08;
        user.c_cc[VKILL] = 0x0b;
        ::tcsetattr(slave, TCSANOW, &user);
        return true;
    }

    [[noreturn]] void run_shell(int stdin_fd, int report, const int go[2], const char* cwd, char** argv, char** envp) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::signal(SIGHUP, SIG_IGN);  // the shell outlives a hang-up, to report the job's end
        ::signal(SIGTTOU, SIG_IGN);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            char ready;
            while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
            }
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            for (int sig : options_.ignored) ::signal(sig, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            rlimit core{};
            ::getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = options_.cores_allowed ? core.rlim_max : 0;
            ::setrlimit(RLIMIT_CORE, &core);
            if (options_.address_space) {
                const rlimit space{*options_.address_space, *options_.address_space};
                ::setrlimit(RLIMIT_AS, &space);
            }
            if (::chdir(cwd) != 0) ::_exit(126);
            ::dup2(stdin_fd, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(slave_, STDERR_FILENO);
            if (options_.body) ::_exit(options_.body());
            // Nothing the test's runner left open reaches the program (a descriptor limit
            // would count it).
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::setpgid(job, job);
        if (!options_.background) ::tcsetpgrp(slave_, job);
        // With no one to report to, the supervisor has nothing left to do.
        int message = job;
        if (::write(report, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) ::_exit(1);
        if (::write(go[1], "g", 1) != 1) ::_exit(1);
        while (job > 0) {
            int status = 0;
            if (::waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (::write(report, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) break;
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

    // Answers each cursor position request that has appeared in the output since the last.
    void schedule_answers() {
        static constexpr std::string_view request = "\x1b[6n";
        while (true) {
            const std::size_t at = out_.find(request, requests_seen_);
            if (at == std::string::npos) return;
            requests_seen_ = at + request.size();
            auto when = Clock::now();
            for (const Piece& piece : options_.answer) {
                when += piece.after;
                due_.push_back({when, piece.bytes});
            }
        }
    }

    void send_due_answers() {
        while (!due_.empty() && due_.front().first <= Clock::now()) {
            [[maybe_unused]] const ssize_t n = ::write(master_, due_.front().second.data(), due_.front().second.size());
            due_.pop_front();
        }
    }

    // Moves output, reports and answers until done() holds, the deadline or the guard comes,
    // or everything has ended.
    void pump(const std::function<bool()>& done, std::optional<Clock::time_point> until = std::nullopt) {
        const auto deadline = until.value_or(Clock::now() + guard);
        while (!done()) {
            send_due_answers();
            pollfd fds[3];
            int* ends[3];
            nfds_t count = 0;
            if (master_ >= 0 && !output_ended_) {
                fds[count] = {master_, POLLIN, 0};
                ends[count++] = &master_;
            }
            if (other_master_ >= 0 && !other_ended_) {
                fds[count] = {other_master_, POLLIN, 0};
                ends[count++] = &other_master_;
            }
            if (status_ >= 0 && !reports_ended_) {
                fds[count] = {status_, POLLIN, 0};
                ends[count++] = &status_;
            }
            if (count == 0) return;
            auto wake = deadline;
            if (!due_.empty()) wake = std::min(wake, due_.front().first);
            const auto left = std::chrono::ceil<milliseconds>(wake - Clock::now());
            if (Clock::now() >= deadline) return;
            const int ready = ::poll(fds, count, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                char block[4096];
                const ssize_t n = ::read(fds[i].fd, block, sizeof block);
                if (n > 0) {
                    if (ends[i] == &master_) {
                        out_.append(block, static_cast<std::size_t>(n));
                        if (options_.on_output) options_.on_output(std::string_view(block, static_cast<std::size_t>(n)));
                    }
                    else if (ends[i] == &other_master_) other_out_.append(block, static_cast<std::size_t>(n));
                    else reports_.insert(reports_.end(), block, block + n);
                } else if (n == 0 || errno != EINTR) {
                    // A master side reads EIO once every slave descriptor is closed.
                    (ends[i] == &master_ ? output_ended_ : ends[i] == &other_master_ ? other_ended_ : reports_ended_) = true;
                }
            }
            schedule_answers();
        }
    }

    Options options_;
    support::TempDir dir_{"shindan-job"};
    int master_ = -1, slave_ = -1, other_master_ = -1, other_slave_ = -1, status_ = -1, keys_ = -1;
    pid_t shell_ = -1, pid_ = -1;
    bool ended_ = false, output_ended_ = false, other_ended_ = false, reports_ended_ = false;
    std::string before_, other_before_;
    termios termios_before_{};
    std::string out_, other_out_;
    std::deque<char> reports_;
    std::size_t requests_seen_ = 0;
    std::deque<std::pair<Clock::time_point, std::string>> due_;
};

#ifdef SHINDAN_BINARY
// The program under test on the job's terminal; or started from `sh -c script`, where "$0"
// is the program.
inline Options program(Options options = {}) {
    options.argv = {SHINDAN_BINARY};
    return options;
}
inline Options from_shell(const std::string& script, Options options = {}) {
    options.argv = {"/bin/sh", "-c", script, SHINDAN_BINARY};
    return options;
}
#endif

}  // namespace pty_job
