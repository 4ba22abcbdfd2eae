// Faults under the console's input, on real descriptors under the POSIX byte input: input
// that has ended (an end of file, a terminal hung up, a read error), the waits of the
// timed read, and a read held up, then interrupted by a signal, fed a key or ended.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/posix.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/held_up_calls.hpp"
#include "terminal/key_reader.hpp"

namespace {

using platform::Arrival;
using platform::posix::FdInput;
using support::blocked_in;
using support::FaultTest;
using support::Fd;
using support::guard_timeout;
using support::InterruptingSignal;
using support::Pipe;
using support::PrintTo;
using support::PtyPair;
using support::read_calls;
using support::set_nonblocking;
using support::syscall_report_available;
using support::wait_calls;
using support::wait_until;
using support::Worker;

// ---- Input: descriptors whose input has ended ------------------------------------------

struct EndedInputCase {
    const char* name;
    std::function<Fd()> open;  // the descriptor standard input would be
};

class EndedInput : public FaultTest, public testing::WithParamInterface<EndedInputCase> {};

// The read reports the end, with or without a wait, and the key reads give no key, nor on
// any later read.
TEST_P(EndedInput, EndsTheInputAndGivesNoKeyFromThenOn) {
    Fd fd = GetParam().open();
    ASSERT_GE(fd.fd, 0) << std::strerror(errno);
    FdInput input(fd.fd);
    std::uint8_t block[16];
    EXPECT_EQ(input.read(block, std::nullopt).arrival, Arrival::ended);
    EXPECT_EQ(input.read(block, std::chrono::milliseconds(guard_timeout)).arrival, Arrival::ended);
    KeyReader keys(input);
    EXPECT_EQ(keys.next(), std::nullopt);
    EXPECT_EQ(keys.next(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EndedInput,
    testing::Values(EndedInputCase{"end_of_file",
                                   [] {
                                       Pipe pipe;
                                       pipe.write.close();
                                       return std::move(pipe.read);
                                   }},
                    EndedInputCase{"terminal_hung_up",
                                   [] {
                                       PtyPair terminal;
                                       terminal.master.close();
                                       return std::move(terminal.slave);
                                   }},
                    // The master side of a terminal whose slave side is closed: EIO, which
                    // on a terminal is its hang-up. (Other read errors are failures; the
                    // tests of the POSIX backend have them.)
                    EndedInputCase{"read_error",
                                   [] {
                                       PtyPair terminal;
                                       terminal.slave.close();
                                       return std::move(terminal.master);
                                   }}),
    support::case_name);

// The read error above really is an I/O error, not an end of file.
TEST_F(FaultTest, ClosedTerminalIsAnIoError) {
    PtyPair terminal;
    ASSERT_GE(terminal.master.fd, 0);
    terminal.slave.close();
    std::uint8_t byte;
    EXPECT_EQ(::read(terminal.master.fd, &byte, 1), -1);
    EXPECT_EQ(errno, EIO);
}

// ---- Input: the timed read -------------------------------------------------------------

struct TimedReadCase {
    const char* name;
    bool nonblocking;
    std::string waiting;  // bytes already in the pipe
    bool writer_closed;
    Arrival arrival;
};

class TimedRead : public FaultTest, public testing::WithParamInterface<TimedReadCase> {};

// A read with a wait comes back with what is there, the end, or, when nothing comes, with
// the wait run out. Only the short wait of the empty pipe runs out; the others must come
// back long before it.
TEST_P(TimedRead, ComesBackWithTheBytesTheEndOrNothing) {
    const TimedReadCase& c = GetParam();
    Pipe pipe;
    ASSERT_GE(pipe.read.fd, 0);
    if (c.nonblocking) set_nonblocking(pipe.read.fd);
    ASSERT_TRUE(pipe.put(c.waiting));
    if (c.writer_closed) pipe.write.close();

    FdInput input(pipe.read.fd);
    std::uint8_t block[4];
    const auto wait = c.arrival == Arrival::timed_out ? std::chrono::milliseconds(20) : guard_timeout;
    const platform::ReadResult got = input.read(block, std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    EXPECT_EQ(got.arrival, c.arrival);
    const std::size_t expected = std::min(c.waiting.size(), sizeof block);
    EXPECT_EQ(got.count, c.arrival == Arrival::bytes ? expected : 0u);
    EXPECT_EQ(std::string(block, block + got.count), c.waiting.substr(0, got.count));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TimedRead,
    testing::Values(TimedReadCase{"nothing_comes", false, "", false, Arrival::timed_out},
                    TimedReadCase{"nothing_nonblocking", true, "", false, Arrival::timed_out},
                    TimedReadCase{"bytes_waiting", false, "ab", false, Arrival::bytes},
                    TimedReadCase{"more_than_room", true, "abcdef", false, Arrival::bytes},
                    TimedReadCase{"bytes_then_the_end", false, "k", true, Arrival::bytes},
                    TimedReadCase{"the_end", true, "", true, Arrival::ended}),
    support::case_name);

// ---- Input: a read held up, then interrupted, fed or ended ---------------------------

enum class InputSource { pipe, nonblocking_pipe, terminal };
enum class Then { key, interrupt_then_key, end };

struct WaitingInputCase {
    const char* name;
    InputSource source;
    Then then;
    std::optional<std::uint8_t> expected;
};

class WaitingInput : public FaultTest, public testing::WithParamInterface<WaitingInputCase> {};

TEST_P(WaitingInput, GivesTheKeyThatComesOrEnds) {
    const WaitingInputCase& c = GetParam();
    if (!syscall_report_available()) GTEST_SKIP() << "/proc/self/task/*/syscall is not readable here";
    Pipe pipe;
    PtyPair terminal;
    Fd* feeder = nullptr;  // where the test types
    int fd = -1;
    switch (c.source) {
    case InputSource::pipe:
    case InputSource::nonblocking_pipe:
        feeder = &pipe.write;
        fd = pipe.read.fd;
        if (c.source == InputSource::nonblocking_pipe) set_nonblocking(fd);
        break;
    case InputSource::terminal:
        feeder = &terminal.master;
        fd = terminal.slave.fd;
        break;
    }
    ASSERT_GE(fd, 0);
    ASSERT_GE(feeder->fd, 0);
    InterruptingSignal signal;

    FdInput input(fd);
    KeyReader keys(input);
    std::optional<std::uint8_t> key{0xEE};
    Worker reader([&] { key = keys.next(); }, [&] { feeder->close(); });
    const std::vector<long>& held_in = c.source == InputSource::nonblocking_pipe ? wait_calls : read_calls;
    ASSERT_TRUE(wait_until([&] { return blocked_in(reader.tid(), held_in); }));

    if (c.then == Then::interrupt_then_key) {
        ASSERT_TRUE(InterruptingSignal::interrupt(reader.thread()));
        ASSERT_TRUE(wait_until([&] { return reader.done() || blocked_in(reader.tid(), held_in); }));
        EXPECT_FALSE(reader.done()) << "an interrupted read ended the input";
    }
    if (c.then == Then::end) {
        feeder->close();
    } else {
        const std::uint8_t k = 'k';
        ASSERT_EQ(::write(feeder->fd, &k, 1), 1);
    }
    reader.join();
    EXPECT_EQ(key, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WaitingInput,
    testing::Values(
        WaitingInputCase{"read_retried", InputSource::pipe, Then::interrupt_then_key, 'k'},
        WaitingInputCase{"nonblocking", InputSource::nonblocking_pipe, Then::key, 'k'},
        WaitingInputCase{"wait_retried", InputSource::nonblocking_pipe, Then::interrupt_then_key,
                         'k'},
        WaitingInputCase{"terminal_retried", InputSource::terminal, Then::interrupt_then_key,
                         'k'},
        WaitingInputCase{"end_of_file", InputSource::pipe, Then::end, std::nullopt},
        WaitingInputCase{"end_nonblocking", InputSource::nonblocking_pipe, Then::end,
                         std::nullopt},
        WaitingInputCase{"hang_up", InputSource::terminal, Then::end, std::nullopt}),
    support::case_name);

}  // namespace
