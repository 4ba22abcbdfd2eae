// Waiting for something a test cannot be told about directly (a thread blocked in a system
// call, a file a child process writes, a terminal's modes): polling, with a guard timeout.
// And waiting for a screen: given up as soon as the program has stopped drawing without
// showing it, with what it did show, rather than at the guard.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace support {

using Clock = std::chrono::steady_clock;

// Only a guard against hangs: no test depends on how long anything takes.
inline constexpr std::chrono::seconds guard_timeout{10};

// How long a wait for a text on a screen goes on once nothing more has come: by then the
// program has drawn what it will, and the text is not coming. Far longer than any pause in
// the program's typing, even on a loaded machine.
inline constexpr std::chrono::seconds still_limit{3};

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

// Polls a screen (what shown() returns) until holds() says it shows what is awaited (what,
// for the log): true; false once the screen has not changed for still_limit, or at the
// guard, and then what was awaited and the screen as it stood are printed, for the log.
inline bool wait_for_screen(const std::function<std::string()>& shown,
                            const std::function<bool(const std::string&)>& holds, std::string_view what,
                            Clock::duration guard = guard_timeout,
                            Clock::duration cadence = std::chrono::milliseconds(20)) {
    const auto started = Clock::now();
    auto still_since = started;
    std::string last = shown();
    while (!holds(last)) {
        const auto now = Clock::now();
        const bool still = now - still_since >= still_limit;
        if (still || now - started >= guard) {
            std::fprintf(stderr, "Waited %.1f s for %.*s; the screen %s:\n%s\n",
                         std::chrono::duration<double>(now - started).count(), static_cast<int>(what.size()),
                         what.data(), still ? "stopped changing without it" : "kept changing without it", last.c_str());
            return false;
        }
        std::this_thread::sleep_for(cadence);  // polling cadence only
        std::string now_shown = shown();
        if (now_shown != last) still_since = Clock::now();
        last = std::move(now_shown);
    }
    return true;
}

inline bool wait_for_text(const std::function<std::string()>& shown, std::string_view needle) {
    return wait_for_screen(
        shown, [&](const std::string& screen) { return screen.find(needle) != std::string::npos; },
        "\"" + std::string(needle) + "\"");
}

}  // namespace support
