#include "console/key_reader.hpp"

#include <algorithm>
#include <vector>

#include "console/terminal_probe.hpp"

void KeyReader::put_back(std::span<const std::uint8_t> keys) { early_.insert(early_.end(), keys.begin(), keys.end()); }

std::optional<std::uint8_t> KeyReader::next() {
    if (!early_.empty()) {
        std::uint8_t key = early_.front();
        early_.pop_front();
        return key;
    }
    while (taken_ == size_) {
        if (ended_) return std::nullopt;
        const platform::ReadResult got = input_.read(block_, std::nullopt);
        if (got.arrival == platform::Arrival::ended) {
            ended_ = true;
            return std::nullopt;
        }
        if (got.arrival != platform::Arrival::bytes || got.count == 0) continue;
        size_ = got.count;
        taken_ = 0;
        if (late_report_) {
            std::vector<std::uint8_t> keys(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(size_));
            if (take_position_report(keys) != 0) {
                late_report_ = false;
                std::copy(keys.begin(), keys.end(), block_.begin());
                size_ = keys.size();
            }
        }
    }
    return block_[taken_++];
}
