// The typing pace: each pause ends one period after the one before, whatever the writes
// between them cost or a moment's delay, and starts afresh after a key or a long wait; and
// the POSIX sleeper behind it.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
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

// The scheduler's slice for this thread in nanoseconds, from /proc (-1: not shown here).
long long own_slice_ns() {
    std::ifstream sched("/proc/self/sched");
    for (std::string line; std::getline(sched, line);) {
        if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    }
    return -1;
}

bool kernel_takes_slice_requests() {
    utsname name{};
    int major = 0, minor = 0;
    return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 12));
}

// The kernel's default slice again for this thread: a test before this one in the same
// process may have slept through a sleeper already, and a child keeps its parent's slice.
void take_default_slice() {
    struct Attributes {  // sched_setattr(2)'s first form
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
    };
    Attributes attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = 0;  // 0: the default slice
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

// Once it has slept, the sleeper runs in short slices, so that under load the end of a pause
// comes first in line; a niceness the user gave the program stays as it was.
TEST(MonotonicSleeper, ShortSlicesKeepNice) {
    if (!kernel_takes_slice_requests() || own_slice_ns() < 0) GTEST_SKIP() << "no slice requests on this kernel";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // a process of its own, so the test's own niceness and slice stay
        const int nice_before = getpriority(PRIO_PROCESS, 0) + 3;
        if (setpriority(PRIO_PROCESS, 0, nice_before) != 0) _exit(2);
        take_default_slice();
        const long long slice_before = own_slice_ns();
        platform::posix::MonotonicSleeper sleeper;
        sleeper.sleep_until(Clock::now() + microseconds(100));
        const bool short_now = own_slice_ns() < 1'000'000 && slice_before >= 1'000'000;
        _exit(getpriority(PRIO_PROCESS, 0) != nice_before ? 3 : short_now ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "the niceness changed";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the slice is not short";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
