// What the tests of faults under the console share: a thread held up in a system call
// (and which call, as the kernel reports it), a signal that interrupts it, and the
// fixture that lets a write to a closed pipe fail as it does in the program.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/wait.hpp"

namespace support {

// The system call a thread is blocked in, as the kernel reports it; nullopt when the
// report cannot be read on this system or the thread is running.
inline std::optional<long> blocked_syscall(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    if (!(file >> first) || first.empty() || first[0] < '0' || first[0] > '9') return std::nullopt;
    return std::stol(first);
}

inline bool syscall_report_available() {
    std::ifstream file("/proc/self/task/" + std::to_string(::gettid()) + "/syscall");
    std::string first;
    return static_cast<bool>(file >> first);
}

inline const std::vector<long> write_calls{SYS_write};
inline const std::vector<long> read_calls{SYS_read};
inline const std::vector<long> wait_calls{
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

inline bool blocked_in(pid_t tid, const std::vector<long>& calls) {
    const std::optional<long> call = blocked_syscall(tid);
    if (!call) return false;
    for (long c : calls)
        if (*call == c) return true;
    return false;
}

inline std::atomic<int> interruptions{0};
static_assert(std::atomic<int>::is_always_lock_free);
inline void count_interruption(int) { interruptions.fetch_add(1); }

// SIGUSR1 with a handler installed without SA_RESTART: a blocking call it interrupts
// fails with EINTR, or returns short when it has already moved some bytes.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &old_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &old_, nullptr); }

    // Interrupts the thread and waits until its handler has run.
    static bool interrupt(std::thread& thread) {
        const int before = interruptions.load();
        if (::pthread_kill(thread.native_handle(), SIGUSR1) != 0) return false;
        return wait_until([&] { return interruptions.load() > before; });
    }

private:
    struct sigaction old_ {};
};

// A thread that runs a job and reports its id first. unblock ends a job still held up when
// a test stops early, so the thread can be joined.
class Worker {
public:
    Worker(std::function<void()> job, std::function<void()> unblock)
        : unblock_(std::move(unblock)), thread_([this, job = std::move(job)] {
              tid_.store(::gettid());
              job();
              done_.store(true);
          }) {}
    ~Worker() {
        if (!thread_.joinable()) return;
        if (!done_.load()) unblock_();
        thread_.join();
    }
    pid_t tid() {
        wait_until([&] { return tid_.load() != 0; });
        return tid_.load();
    }
    bool done() const { return done_.load(); }
    std::thread& thread() { return thread_; }
    void join() { thread_.join(); }

private:
    std::function<void()> unblock_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};


class FaultTest : public testing::Test {
protected:
    void SetUp() override {
        // A write to a pipe with no reader must fail with EPIPE here, as in the program.
        ::signal(SIGPIPE, SIG_IGN);
    }
};

}  // namespace support
