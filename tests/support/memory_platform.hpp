// The platform interfaces in memory: input that arrives in chosen pieces, a sleeper that
// only notes its deadlines, and a terminal whose answers the test chooses.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/seam.hpp"

// A clock that moves only when something waits on it: a scripted read whose wait runs out.
struct FakeClock final : platform::TimeSource {
    platform::Clock::time_point time{};
    platform::Clock::time_point now() const override { return time; }
};

// Hands out its chunks one per read (a chunk larger than the reader's room over several
// reads; an empty chunk is a read whose wait runs out); once they are gone every read
// comes back with `then`. A read that times out moves the clock, if it has one, on by its
// wait.
struct ScriptedInput final : platform::ByteInput {
    std::vector<std::string> chunks;
    platform::Arrival then = platform::Arrival::ended;
    std::vector<std::optional<std::chrono::milliseconds>> waits;  // what each read was given
    FakeClock* clock = nullptr;

    explicit ScriptedInput(std::vector<std::string> pieces = {}, platform::Arrival after = platform::Arrival::ended)
        : chunks(std::move(pieces)), then(after) {}

    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override {
        waits.push_back(wait);
        if (next_ == chunks.size()) return waited(then, wait);
        std::string& chunk = chunks[next_];
        if (chunk.empty()) {
            ++next_;
            return waited(platform::Arrival::timed_out, wait);
        }
        const std::size_t n = std::min(chunk.size(), into.size());
        std::copy_n(chunk.begin(), n, into.begin());
        if (n == chunk.size()) ++next_;
        else chunk.erase(0, n);
        return {platform::Arrival::bytes, n};
    }

private:
    platform::ReadResult waited(platform::Arrival arrival, std::optional<std::chrono::milliseconds> wait) {
        if (arrival == platform::Arrival::timed_out && clock != nullptr && wait) clock->time += *wait;
        return {arrival};
    }

    std::size_t next_ = 0;
};

struct RecordingSleeper final : platform::Sleeper {
    std::vector<platform::Clock::time_point> deadlines;
    void sleep_until(platform::Clock::time_point deadline) override { deadlines.push_back(deadline); }
};

struct ScriptedTerminal final : platform::Terminal {
    bool keyboard = false;  // standard input is the terminal
    bool watched = false;   // standard output is the terminal
    std::optional<platform::WindowSize> size;
    std::string charset = "UTF-8";
    bool one_terminal = true;  // input and output are the same terminal
    int take_error = 0;        // take_keyboard fails with this error, taking nothing
    int taken = 0;             // calls of take_keyboard that took it
    int given_back = 0;        // calls of give_back
    std::string farewell;      // the last bytes set for the way out
    std::vector<platform::TerminalEvents> events;  // handed out one per take_events

    bool input_is_terminal() const override { return keyboard; }
    bool output_is_terminal() const override { return watched; }
    std::optional<platform::WindowSize> window_size() const override { return size; }
    std::string codeset() const override { return charset; }
    bool same_terminal() const override { return keyboard && watched && one_terminal; }
    void take_keyboard() override {
        if (take_error != 0) throw platform::InputFailed{take_error};
        ++taken;
    }
    void give_back() override { ++given_back; }
    void set_farewell(std::span<const std::uint8_t> bytes) override { farewell.assign(bytes.begin(), bytes.end()); }
    platform::TerminalEvents take_events() override {
        if (events.empty()) return {};
        const platform::TerminalEvents next = events.front();
        events.erase(events.begin());
        return next;
    }
};

using platform::EnglishMessages;
