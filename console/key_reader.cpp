#include "console/key_reader.hpp"

void KeyReader::put_back(std::span<const std::uint8_t> keys) {
    for (std::uint8_t key : keys) {
        if (pending_size_ == pending_.size()) return;
        pending_[(pending_start_ + pending_size_++) % pending_.size()] = key;
    }
}

void KeyReader::wait_while_held() {
    // TODO(decoder): read ahead while the attendant holds keys.
}

std::optional<std::uint8_t> KeyReader::next() {
    while (pending_size_ == 0) {
        if (ended_) return std::nullopt;
        std::array<std::uint8_t, block_size> block{};
        const platform::ReadResult got = input_.read(block, std::nullopt);
        if (got.arrival == platform::Arrival::ended) {
            ended_ = true;
            return std::nullopt;
        }
        if (got.arrival == platform::Arrival::event) {
            if (attendant_ != nullptr) attendant_->events_arrived();
            continue;
        }
        put_back(std::span<const std::uint8_t>(block.data(), got.count));
    }
    const std::uint8_t key = pending_[pending_start_];
    pending_start_ = (pending_start_ + 1) % pending_.size();
    --pending_size_;
    return key;
}
