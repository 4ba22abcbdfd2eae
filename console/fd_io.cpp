/*
 * Moves bytes between the console and file descriptors, and sleeps for the typing pause. Output
 * loops until the whole span is written. Input hands out put-back keys first, then those of a
 * block that is refilled only once used up.
 */
#include "console/fd_io.hpp"

#include "console/terminal_probe.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#include <vector>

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
            // Waits without a time limit; a signal during the wait just leads to another write
            // attempt.
            if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) throw OutputFailed{errno};
        } else {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            throw OutputFailed{n == 0 ? EIO : errno};
        }
    }
}

void FdKeySource::put_back(std::span<const std::uint8_t> keys) {
    early_.insert(early_.end(), keys.begin(), keys.end());
}

std::optional<std::uint8_t> FdKeySource::next() {
    if (!early_.empty()) {
        std::uint8_t key = early_.front();
        early_.pop_front();
        return key;
    }
    // A loop, because a block that held only a position report is left empty and another read is
    // needed.
    while (taken_ == size_) {
        if (ended_) return std::nullopt;
        ssize_t n = ::read(fd_, block_.data(), block_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd_, POLLIN, 0};
            ::poll(&waiting, 1, -1);
            continue;
        }
        if (n <= 0) {
            ended_ = true;  // end of file, hang-up or read error: no more keys
            return std::nullopt;
        }
        size_ = static_cast<std::size_t>(n);
        taken_ = 0;
        if (late_report_) {
            std::vector<std::uint8_t> keys(block_.begin(), block_.begin() + n);
            if (take_position_report(keys) != 0) {
                late_report_ = false;
                std::copy(keys.begin(), keys.end(), block_.begin());
                size_ = keys.size();
            }
        }
    }
    return block_[taken_++];
}

void SleepPacer::pause() {
    // The nanosecond field must stay below one second, so the pause must too: 4700 microseconds
    // become 4,700,000.
    timespec left{0, static_cast<long>(per_pair_.count()) * 1000};
    // An interrupted sleep stores the remainder in left, so the retry sleeps only that.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
