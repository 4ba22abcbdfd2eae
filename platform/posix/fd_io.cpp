#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/posix.hpp"

namespace platform::posix {

void FdOutput::write(std::span<const std::uint8_t> bytes) {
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
        } else {
            throw OutputFailed{n == 0 ? EIO : errno, n < 0 && errno == EPIPE};
        }
    }
}

ReadResult FdInput::read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    const auto deadline = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
    bool waited = !wait;  // without a time limit, read at once and wait only when told to
    while (true) {
        if (!waited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd waiting{fd_, POLLIN, 0};
            int ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return {Arrival::timed_out};
        }
        ssize_t n = ::read(fd_, into.data(), into.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait) {
                pollfd waiting{fd_, POLLIN, 0};
                ::poll(&waiting, 1, -1);
            }
            waited = !wait;
            continue;
        }
        if (n <= 0) return {Arrival::ended};  // end of file, hang-up or read error
        return {Arrival::bytes, static_cast<std::size_t>(n)};
    }
}

void MonotonicSleeper::sleep_until(Clock::time_point deadline) {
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
