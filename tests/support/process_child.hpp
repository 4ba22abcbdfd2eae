// A child process for tests of a real binary: started with posix_spawn, its standard input,
// output and error on pipes (or on descriptors the test hands over), read and written from
// one poll loop so no pipe can fill up and stall either side. Every wait has a guard
// timeout; a child that outlives it is killed and reported as timed out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/readable.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace process {

using support::Clock;
using support::guard_timeout;

struct Outcome {
    bool exited = false;     // ended by exit (WIFEXITED)
    int status = -1;         // its exit status, when exited
    int signal = 0;          // the signal that ended it, when not exited
    bool timed_out = false;  // killed by the guard timeout
    std::string out;         // everything read from its standard output pipe
    std::string err;         // everything read from its standard error pipe
};

// Where a standard stream of the child goes: a fresh pipe to the test, or a descriptor.
struct Stream {
    int fd = -1;  // -1: a pipe
    static Stream pipe() { return {}; }
    static Stream descriptor(int fd) { return {fd}; }
};

// The environment of the test process without the variables named.
inline std::vector<std::string> environment_without(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view item(*entry);
        bool dropped = false;
        for (const std::string& name : names)
            if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
                dropped = true;
        if (!dropped) env.emplace_back(item);
    }
    return env;
}

class Child {
public:
    // argv[0] is looked up in PATH when it has no slash. spawn_error() tells whether the
    // start failed (for instance, no such program).
    explicit Child(const std::vector<std::string>& argv, Stream in = Stream::pipe(),
                   Stream out = Stream::pipe(), const std::vector<std::string>* env = nullptr) {
        // A write to the stdin of a child that is gone must be an error here, not a death.
        ::signal(SIGPIPE, SIG_IGN);

        int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
        if ((in.fd < 0 && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
            (out.fd < 0 && ::pipe2(out_pipe, O_CLOEXEC) != 0) || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
            spawn_error_ = errno;
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close_fd(fd);
            return;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in.fd < 0 ? in_pipe[0] : in.fd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out.fd < 0 ? out_pipe[1] : out.fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

        // The child starts as from a shell: the signals that matter at their default
        // actions (the test process ignores SIGPIPE) and nothing blocked.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&defaults, sig);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        if (env != nullptr) {
            for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
        }
        spawn_error_ = ::posix_spawnp(&pid_, args[0], &actions, &attr, args.data(),
                                      env != nullptr ? envp.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (spawn_error_ != 0) pid_ = -1;

        close_fd(in_pipe[0]);
        close_fd(out_pipe[1]);
        close_fd(err_pipe[1]);
        in_ = in_pipe[1];
        out_ = out_pipe[0];
        err_ = err_pipe[0];
        if (pid_ < 0) close_all();
    }

    ~Child() {
        close_all();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int spawn_error() const { return spawn_error_; }
    const std::string& out() const { return outcome_.out; }

    // Queues bytes for the child's standard input; they are written as the child reads.
    void send(std::string_view bytes) {
        if (in_ < 0) return;
        pending_.append(bytes);
        pump([this] { return pending_.empty(); });
    }

    // Reads standard output until it contains needle; false when the end of the output, the
    // guard timeout, or still_limit without a byte came first (what came is then printed).
    bool read_until(std::string_view needle) {
        auto still_since = Clock::now();
        std::size_t seen = outcome_.out.size();
        bool still = false;
        const bool found = pump(
            [&] {
                if (outcome_.out.find(needle) != std::string::npos) return true;
                if (outcome_.out.size() != seen) {
                    seen = outcome_.out.size();
                    still_since = Clock::now();
                }
                still = Clock::now() - still_since >= support::still_limit;
                return still;
            },
            std::chrono::milliseconds(100));
        if (found && !still) return true;
        std::fprintf(stderr, "Read %zu bytes, %s: %s", outcome_.out.size(),
                     (still ? "then nothing more for " + std::to_string(support::still_limit.count()) + " s"
                            : std::string("to the output's end"))
                         .c_str(),
                     support::missed(outcome_.out, needle).c_str());
        return false;
    }

    bool send_signal(int sig) { return pid_ > 0 && ::kill(pid_, sig) == 0; }

    // Closes the test's end of the child's standard output pipe.
    void close_output() { close_fd(out_); }

    // Ends the input, reads both outputs to their end and waits for the child to end.
    Outcome finish() {
        pump([this] { return pending_.empty(); });
        close_fd(in_);
        pending_.clear();
        pump([] { return false; });
        outcome_.timed_out = out_ >= 0 || err_ >= 0;  // still open: the guard timeout struck
        close_all();
        wait_for_end();
        return std::move(outcome_);
    }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void close_all() {
        close_fd(in_);
        close_fd(out_);
        close_fd(err_);
    }

    // Moves bytes between the test and the child until done() holds (true), or until the
    // guard timeout or the end of every open stream (false, unless done() holds then);
    // done() is asked again at least every wake.
    bool pump(const std::function<bool()>& done, Clock::duration wake = guard_timeout) {
        const auto deadline = Clock::now() + guard_timeout;
        while (!done()) {
            pollfd fds[3];
            nfds_t count = 0;
            if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
            if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
            if (in_ >= 0 && !pending_.empty()) fds[count++] = {in_, POLLOUT, 0};
            if (count == 0) return done();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            const auto until_wake = std::chrono::duration_cast<std::chrono::milliseconds>(wake);
            const int ready = ::poll(fds, count, static_cast<int>(std::min(left, until_wake).count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            if (ready == 0) continue;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                if (fds[i].fd == in_) {
                    const ssize_t n = ::write(in_, pending_.data(), pending_.size());
                    if (n > 0) {
                        pending_.erase(0, static_cast<std::size_t>(n));
                    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                        pending_.clear();  // the child no longer reads: its input is over
                        close_fd(in_);
                    }
                } else {
                    int& fd = fds[i].fd == out_ ? out_ : err_;
                    std::string& sink = fds[i].fd == out_ ? outcome_.out : outcome_.err;
                    char block[4096];
                    const ssize_t n = ::read(fd, block, sizeof block);
                    if (n > 0) sink.append(block, static_cast<std::size_t>(n));
                    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) close_fd(fd);
                }
            }
        }
        return true;
    }

    void wait_for_end() {
        if (pid_ <= 0) return;
        const auto deadline = outcome_.timed_out ? Clock::now() : Clock::now() + guard_timeout;
        int status = 0;
        while (true) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) return;
            if (Clock::now() >= deadline) {
                outcome_.timed_out = true;
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            ::usleep(1000);  // polling cadence only
        }
        pid_ = -1;
        outcome_.exited = WIFEXITED(status);
        if (outcome_.exited) outcome_.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int spawn_error_ = 0;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pending_;
    Outcome outcome_;
};

// Runs argv to its end with input on a pipe as its standard input.
inline Outcome run(const std::vector<std::string>& argv, std::string_view input,
                   Stream out = Stream::pipe(), const std::vector<std::string>* env = nullptr) {
    Child child(argv, Stream::pipe(), out, env);
    if (child.spawn_error() != 0) return {};
    child.send(input);
    return child.finish();
}

}  // namespace process
