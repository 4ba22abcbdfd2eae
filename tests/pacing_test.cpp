// The typing pace: each pause ends one period after the one before, whatever the writes
// between them cost, and starts afresh after a wait; and the POSIX sleeper behind it.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "console/typing_pacer.hpp"
#include "platform/posix/posix.hpp"
#include "support/memory_platform.hpp"

namespace {

using platform::Clock;
using std::chrono::microseconds;

TEST(TypingPacer, PausesInARowKeepOnePeriodApart) {
    RecordingSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(4700));
    const auto before = Clock::now();
    for (int i = 0; i < 50; ++i) pacer.pause();
    const auto after = Clock::now();
    ASSERT_EQ(sleeper.deadlines.size(), 50u);
    // The first one period from the first pause; the sleeper here returns at once, so
    // every later one is exactly one period after the one before.
    EXPECT_GE(sleeper.deadlines[0], before + microseconds(4700));
    EXPECT_LE(sleeper.deadlines[0], after + microseconds(4700));
    for (std::size_t i = 1; i < sleeper.deadlines.size(); ++i)
        EXPECT_EQ(sleeper.deadlines[i] - sleeper.deadlines[i - 1], microseconds(4700)) << i;
}

TEST(TypingPacer, AfterAWaitThePaceStartsAfresh) {
    RecordingSleeper sleeper;
    TypingPacer pacer(sleeper, microseconds(1));
    pacer.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // far more than a period: as a key read would
    const auto resumed = Clock::now();
    pacer.pause();
    ASSERT_EQ(sleeper.deadlines.size(), 2u);
    EXPECT_GE(sleeper.deadlines[1], resumed + microseconds(1)) << "not the old deadline plus a period";
}

TEST(MonotonicSleeper, ReturnsNoEarlierThanTheDeadline) {
    platform::posix::MonotonicSleeper sleeper;
    for (const auto ahead : {microseconds(0), microseconds(300), microseconds(2000)}) {
        const auto deadline = Clock::now() + ahead;
        sleeper.sleep_until(deadline);
        EXPECT_GE(Clock::now(), deadline) << ahead.count() << " us ahead";
    }
    sleeper.sleep_until(Clock::now() - std::chrono::seconds(1));  // a deadline gone by returns
}

}  // namespace
