// The console's connection to the operating system: standard output, standard input and
// the typing pause.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/console.hpp"

// Writes to a file descriptor. Interrupted and short writes are completed, and a
// non-blocking descriptor is waited for; any other failure throws OutputFailed.
class FdOutput final : public ByteOutput {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    int fd_;
};

// Reads a file descriptor in blocks of up to 128 bytes and hands them out one per call.
// End of file, a hang-up or a read error end the input.
class FdKeySource final : public KeySource {
public:
    static constexpr std::size_t block_size = 128;

    explicit FdKeySource(int fd) : fd_(fd) {}
    std::optional<std::uint8_t> next() override;

    // Keys that arrived before the first read (while the terminal was being asked
    // something) come first, in the order they were typed.
    void put_back(std::span<const std::uint8_t> keys);

    // The terminal was asked for its cursor position and has not answered yet: an answer
    // that comes late (a slow link) is taken out of the keys instead of read as keys.
    void expect_late_position_report() { late_report_ = true; }

private:
    int fd_;
    std::deque<std::uint8_t> early_;
    std::array<std::uint8_t, block_size> block_{};
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
    bool ended_ = false;
    bool late_report_ = false;
};

// The pause after each typed pair. 641 pairs make the longest page (1,282 bytes), which at
// this pace types in about three seconds: slow enough to watch the text build up.
inline constexpr std::chrono::microseconds typing_pause_per_pair{4700};

class SleepPacer final : public Pacer {
public:
    explicit SleepPacer(std::chrono::microseconds per_pair) : per_pair_(per_pair) {}
    void pause() override;

private:
    std::chrono::microseconds per_pair_;
};

// Where no one watches (output to a file or pipe) typing costs no time.
class NoPause final : public Pacer {
public:
    void pause() override {}
};
