// The pause after each typed pair, kept to a steady pace.
#pragma once

#include <chrono>

#include "console/console.hpp"

// 641 pairs make the longest page (1,282 bytes), which at this pace types in about three
// seconds: slow enough to watch the text build up.
inline constexpr std::chrono::microseconds typing_pause_per_pair{4700};

// Each pause ends one period after the last one ended, not one period after the write
// before it, so the time the writes take does not add up over a page. A pause that finds
// the pace a little behind (the system was busy for a moment) ends at once, so the page
// catches up. The pace starts afresh, a period from the first pause, after a key is
// taken and after any other wait of more than catch_up_periods (a suspend).
class TypingPacer final : public Pacer {
public:
    TypingPacer(platform::Sleeper& sleeper, std::chrono::microseconds per_pair, PauseHook* hook = nullptr)
        : sleeper_(sleeper), per_pair_(per_pair), hook_(hook) {}
    void pause() override;
    void key_taken() override { afresh_ = true; }

    static constexpr int catch_up_periods = 10;

private:
    platform::Sleeper& sleeper_;
    std::chrono::microseconds per_pair_;
    PauseHook* hook_;
    platform::Clock::time_point deadline_{};
    bool afresh_ = true;
};

// Where no one watches (output to a file or pipe) typing costs no time.
class NoPause final : public Pacer {
public:
    void pause() override {}
};
