// Keys from the platform's input: read in blocks, handed out one per call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "console/console.hpp"

class KeyReader final : public KeySource {
public:
    static constexpr std::size_t block_size = 128;

    explicit KeyReader(platform::ByteInput& input) : input_(input) {}
    std::optional<std::uint8_t> next() override;

    // Keys that arrived before the first read (while the terminal was being asked
    // something) come first, in the order they were typed.
    void put_back(std::span<const std::uint8_t> keys);

    // The terminal was asked for its cursor position and has not answered yet: an answer
    // that comes late (a slow link) is taken out of the keys instead of read as keys.
    void expect_late_position_report() { late_report_ = true; }

private:
    platform::ByteInput& input_;
    std::deque<std::uint8_t> early_;
    std::array<std::uint8_t, block_size> block_{};
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
    bool ended_ = false;
    bool late_report_ = false;
};
