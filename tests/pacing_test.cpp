// The typing pace: each pause ends one period after the one before, whatever the writes
// between them cost or a moment's delay, and starts afresh after a key or a long wait; and
// the POSIX sleeper behind it.
#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "console/typing_pacer.hpp"
#include "platform/posix/posix.hpp"
#include "support/memory_platform.hpp"

namespace {

using platform::Clock;
using std::chrono::microseconds;

// A clock that moves only when told, or when a sleep reaches a deadline ahead of it.
struct FakeClockSleeper final : platform::Sleeper {
    std::vector<Clock::time_point> deadlines;
    Clock::time_point time{std::chrono::hours(1)};
    void sleep_until(Clock::time_point deadline) override {
        deadlines.push_back(deadline);
        time = std::max(time, deadline);
    }
    Clock::time_point now() const override { return time; }
    void advance(Clock::duration by) { time += by; }
};

TEST(TypingPacer, PausesKeepOnePeriod) {
    FakeClockSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(4700));
    const auto before = sleeper.now();
    for (int i = 0; i < 50; ++i) pacer.pause();
    const auto after = before;  // the writes between pauses take no time here
    ASSERT_EQ(sleeper.deadlines.size(), 50u);
    // The first one period from the first pause; each later one exactly one period after
    // the one before.
    EXPECT_GE(sleeper.deadlines[0], before + microseconds(4700));
    EXPECT_LE(sleeper.deadlines[0], after + microseconds(4700));
    for (std::size_t i = 1; i < sleeper.deadlines.size(); ++i)
        EXPECT_EQ(sleeper.deadlines[i] - sleeper.deadlines[i - 1], microseconds(4700)) << i;
}

TEST(TypingPacer, AWaitRestartsThePace) {
    FakeClockSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(1));
    pacer.pause();
    sleeper.advance(std::chrono::milliseconds(2));  // far more than a period: as a key read would
    const auto resumed = sleeper.now();
    pacer.pause();
    ASSERT_EQ(sleeper.deadlines.size(), 2u);
    EXPECT_GE(sleeper.deadlines[1], resumed + microseconds(1)) << "not the old deadline plus a period";
}

TEST(TypingPacer, BehindCatchesUp) {
    FakeClockSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(10000));
    pacer.pause();
    sleeper.advance(std::chrono::milliseconds(25));  // two periods and more, far under ten
    pacer.pause();
    ASSERT_EQ(sleeper.deadlines.size(), 2u);
    EXPECT_EQ(sleeper.deadlines[1] - sleeper.deadlines[0], microseconds(10000)) << "the page lost the delay";
}

TEST(TypingPacer, AKeyRestartsThePace) {
    FakeClockSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(4700));
    pacer.pause();
    sleeper.advance(std::chrono::milliseconds(12));  // a key typed soon after the page
    pacer.key_taken();
    const auto taken = sleeper.now();
    pacer.pause();
    ASSERT_EQ(sleeper.deadlines.size(), 2u);
    EXPECT_GE(sleeper.deadlines[1], taken + microseconds(4700)) << "the next page catches up on the wait";
}

TEST(MonotonicSleeper, NeverWakesEarly) {
    platform::posix::MonotonicSleeper sleeper;
    for (const auto ahead : {microseconds(0), microseconds(300), microseconds(2000)}) {
        const auto deadline = Clock::now() + ahead;
        sleeper.sleep_until(deadline);
        EXPECT_GE(Clock::now(), deadline) << ahead.count() << " us ahead";
    }
    sleeper.sleep_until(Clock::now() - std::chrono::seconds(1));  // a deadline gone by returns
}

}  // namespace
