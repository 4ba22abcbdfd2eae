// Waiting for something a test cannot be told about directly (a thread blocked in a system
// call, a file a child process writes, a terminal's modes): polling, with a guard timeout.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace support {

using Clock = std::chrono::steady_clock;

// Only a guard against hangs: no test depends on how long anything takes.
inline constexpr std::chrono::seconds guard_timeout{10};

// Polls done() until it holds (true) or the guard timeout passes (false).
inline bool wait_until(const std::function<bool()>& done, Clock::duration guard = guard_timeout,
                       Clock::duration cadence = std::chrono::milliseconds(1)) {
    const auto deadline = Clock::now() + guard;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(cadence);  // polling cadence only
    }
    return true;
}

}  // namespace support
