// In-process replay for the benchmarks: the screens run on scripted keys, every write the
// console (or the renderer) hands over is recorded as one piece, and every typing pause
// notes how much output had been handed over by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"

namespace bench {

// The complete scripted session every figure replays: the menu; a full self-diagnosis
// (answers 2, 1, 1, 1, 1, 1, 1 with a Return before each after the first, so search number
// 8, which has a preliminary message and its second Return; age group 1; "w" back); each
// reference page and back with "m"; the closing page, left with "m".
inline constexpr std::string_view full_session_keys =
    "a2\r1\r1\r1\r1\r1\r1"
    "\r\r1w"
    "bm"
    "cm"
    "dm"
    "zm";

struct RecordingOutput final : ByteOutput {
    std::vector<std::string> writes;  // one entry per write call, as handed over
    std::size_t size = 0;             // bytes handed over so far

    void write(std::span<const std::uint8_t> chunk) override {
        writes.emplace_back(chunk.begin(), chunk.end());
        size += chunk.size();
    }
    std::string bytes() const {
        std::string all;
        all.reserve(size);
        for (const std::string& w : writes) all += w;
        return all;
    }
};

struct ScriptedKeys final : KeySource {
    std::string_view keys;
    std::size_t taken = 0;

    explicit ScriptedKeys(std::string_view script) : keys(script) {}
    std::optional<std::uint8_t> next() override {
        if (taken == keys.size()) return std::nullopt;
        return static_cast<std::uint8_t>(keys[taken++]);
    }
};

// Notes, at each pause, how many bytes the recorded output had received.
struct OffsetPacer final : Pacer {
    const RecordingOutput* out = nullptr;
    std::vector<std::size_t> offsets;

    void pause() override { offsets.push_back(out->size); }
};

}  // namespace bench
