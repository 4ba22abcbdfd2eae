#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>

#include <cstdint>
#endif

#include "platform/posix/posix.hpp"

namespace platform::posix {

namespace {

// On a busy machine a task that wakes takes the processor from the running one only if its
// deadline, one slice after it became runnable, comes first; with the default slice (some
// 3 ms) the end of a pause can wait behind one busy program's slice and then another's,
// and two pairs come together. The work between two pauses is some 20 us, so the shortest
// slice Linux grants (0.1 ms, from 6.12 on; earlier kernels take the request and leave the
// slice as it was) costs nothing and puts each wake first in line. Only under the default
// policy, with its niceness as it was; a failure leaves things as they were.
void ask_for_short_slices() {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    // The attributes as sched_setattr(2) takes them, in their first form: the C library's
    // declaration and the kernel's header cannot both be included everywhere.
    struct Attributes {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
    };
    constexpr std::uint64_t reset_on_fork = 0x01;
    constexpr std::uint64_t shortest_slice_ns = 100'000;
    Attributes attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER) return;
    attr.size = sizeof attr;
    attr.flags &= reset_on_fork;
    attr.runtime = shortest_slice_ns;
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

}  // namespace

void FdOutput::write(std::span<const std::uint8_t> bytes) {
    reclaim_terminal();
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd_, POLLOUT, 0};
            if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) throw OutputFailed{errno};
        } else if (n < 0 && errno == EPIPE) {
            throw OutputFailed{EPIPE, closed_pipe_ends_quietly()};
        } else {
            throw OutputFailed{n == 0 ? EIO : errno};
        }
    }
}

namespace {

// Empties the event pipe: one wake-up stands for every event noted so far.
void drain(int fd) {
    std::uint8_t block[64];
    while (::read(fd, block, sizeof block) > 0) {
    }
}

}  // namespace

FdInput::FdInput(int fd) : fd_(fd), terminal_(::isatty(fd) != 0) {}

ReadResult FdInput::read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    const int events = terminal_event_descriptor();
    const auto deadline = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
    // With nothing else to wait for, a read without a time limit goes straight to read().
    const bool poll_first = wait.has_value() || events >= 0;
    while (true) {
        if (poll_first) {
            int timeout = -1;
            if (wait) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            pollfd waiting[2] = {{fd_, POLLIN, 0}, {events, POLLIN, 0}};
            const nfds_t count = events >= 0 ? 2 : 1;
            const int ready = ::poll(waiting, count, timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) throw InputFailed{errno};
            if (ready == 0) return {Arrival::timed_out};
            if (count == 2 && waiting[1].revents != 0) {
                drain(events);
                return {Arrival::event};
            }
            // Readable, or an error or hang-up that the read below reports.
        }
        const ssize_t n = ::read(fd_, into.data(), into.size());
        if (n > 0 && terminal_) act_on_break_keys(into.first(static_cast<std::size_t>(n)));
        if (n > 0) return {Arrival::bytes, static_cast<std::size_t>(n)};
        if (n == 0) return {Arrival::ended};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!poll_first) {
                pollfd waiting{fd_, POLLIN, 0};
                ::poll(&waiting, 1, -1);
            }
            continue;
        }
        // A terminal that has hung up reads EIO: the keys have ended, as with a closed
        // pipe. Every other error is a failure to read.
        if (errno == EIO && terminal_) return {Arrival::ended};
        throw InputFailed{errno};
    }
}

void MonotonicSleeper::sleep_until(Clock::time_point deadline) {
    if (!asked_for_short_slices_) {
        asked_for_short_slices_ = true;
        ask_for_short_slices();
    }
#if defined(__APPLE__)
    // No clock_nanosleep there: sleep for what is left.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec span{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
#else
    const auto since_epoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec when{static_cast<time_t>(seconds.count()),
                  static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count())};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
#endif
}

}  // namespace platform::posix
