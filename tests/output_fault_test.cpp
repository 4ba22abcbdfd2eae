// Faults under the console's output, injected through its seams: real descriptors under
// the POSIX byte output that hold the bytes up the way terminals and pipes do (a full
// pipe, a non-blocking one, a signal in the middle of a write) or fail (a closed reading
// end, a full device, a terminal whose other side has gone), and a ByteOutput that fails
// at a chosen write of a whole run.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/posix.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/held_up_calls.hpp"
#include "support/memory_console.hpp"
#include "terminal/renderer.hpp"

namespace {

using platform::posix::FdOutput;
using support::blocked_in;
using support::FaultTest;
using support::Fd;
using support::guard_timeout;
using support::InterruptingSignal;
using support::Pipe;
using support::PrintTo;
using support::PtyPair;
using support::set_nonblocking;
using support::syscall_report_available;
using support::wait_calls;
using support::wait_until;
using support::Worker;
using support::write_calls;

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

// ---- Output: descriptors that hold the bytes up ----------------------------------------

struct HeldUpCase {
    const char* name;
    bool nonblocking;  // the writing end has O_NONBLOCK: a full pipe gives EAGAIN
    bool prefilled;    // the pipe is already full when the write starts
    bool interrupt;    // a signal arrives while the write is held up
    std::size_t extra; // bytes beyond two pipefuls
};

class HeldUpOutput : public FaultTest, public testing::WithParamInterface<HeldUpCase> {};

// Every byte arrives, in order, however the writes were held up.
TEST_P(HeldUpOutput, DeliversEveryByteInOrder) {
    const HeldUpCase& c = GetParam();
    if (!syscall_report_available()) GTEST_SKIP() << "/proc/self/task/*/syscall is not readable here";
    Pipe pipe(/*small=*/true);
    ASSERT_GE(pipe.write.fd, 0);
    ASSERT_GT(pipe.capacity, 0u);
    if (c.nonblocking) set_nonblocking(pipe.write.fd);
    InterruptingSignal signal;

    std::vector<std::uint8_t> expected;
    if (c.prefilled) {
        expected = pattern(pipe.capacity, 3);
        ASSERT_EQ(::write(pipe.write.fd, expected.data(), expected.size()), static_cast<ssize_t>(expected.size()));
    }
    const std::vector<std::uint8_t> data = pattern(2 * pipe.capacity + c.extra, 11);
    expected.insert(expected.end(), data.begin(), data.end());

    std::optional<int> error;
    FdOutput out(pipe.write.fd);
    Worker writer([&] {
        try {
            out.write(data);
        } catch (const OutputFailed& failure) {
            error = failure.error;
        }
    }, [&] { pipe.read.close(); });
    // Held up: the pipe is full, and the writer waits in write (blocking) or in poll (after
    // EAGAIN). A prefilled blocking pipe holds the first write before it moves a byte, so a
    // signal makes it fail with EINTR; an empty one lets it move a pipeful first, so the
    // signal makes it return short.
    const std::vector<long>& held_in = c.nonblocking ? wait_calls : write_calls;
    ASSERT_TRUE(wait_until([&] { return pipe.queued() == pipe.capacity && blocked_in(writer.tid(), held_in); }));
    if (c.interrupt) {
        ASSERT_TRUE(InterruptingSignal::interrupt(writer.thread()));
        // Retried, not given up: the writer is held up again.
        ASSERT_TRUE(wait_until([&] { return writer.done() || blocked_in(writer.tid(), held_in); }));
        EXPECT_FALSE(writer.done());
    }

    std::vector<std::uint8_t> received;
    std::uint8_t block[1024];
    while (received.size() < expected.size()) {
        pollfd ready{pipe.read.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(guard_timeout).count())), 1);
        const ssize_t n = ::read(pipe.read.fd, block, sizeof block);
        ASSERT_GT(n, 0);
        received.insert(received.end(), block, block + n);
    }
    writer.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HeldUpOutput,
    testing::Values(HeldUpCase{"short_write", false, false, true, 123},
                    HeldUpCase{"write_retried", false, true, true, 77},
                    HeldUpCase{"full_pipe_waited", true, false, false, 5},
                    HeldUpCase{"full_from_start", true, true, false, 1},
                    HeldUpCase{"wait_retried", true, true, true, 300}),
    support::case_name);

// ---- Output: descriptors that fail ---------------------------------------------------

struct FailingSinkCase {
    const char* name;
    std::function<Fd()> open;  // the descriptor standard output would be
    int error;                 // errno the write reports
};

class FailingSink : public FaultTest, public testing::WithParamInterface<FailingSinkCase> {};

// The first write fails with the system's error, and a whole run over the descriptor ends
// with that error as soon as the first bytes are handed over.
TEST_P(FailingSink, FailsWithTheSystemErrorAndEndsTheRun) {
    const FailingSinkCase& c = GetParam();
    Fd fd = c.open();
    ASSERT_GE(fd.fd, 0) << std::strerror(errno);

    FdOutput out(fd.fd);
    const std::vector<std::uint8_t> bytes = pattern(10, 0);
    std::optional<int> error;
    try {
        out.write(bytes);
    } catch (const OutputFailed& failure) {
        error = failure.error;
    }
    EXPECT_EQ(error, c.error);

    ScriptedKeys keys("zm");
    NoPause no_pause;
    Console console(out, keys, no_pause, false);
    const RunOutcome outcome = run_session(console);
    EXPECT_EQ(outcome.ending, Ending::output_failed);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(keys.taken, 0u) << "keys were read after the output had failed";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingSink,
    testing::Values(
        FailingSinkCase{"closed_pipe",
                        [] {
                            Pipe pipe;
                            pipe.read.close();
                            return std::move(pipe.write);
                        },
                        EPIPE},
        FailingSinkCase{"full_device", [] { return Fd(::open("/dev/full", O_WRONLY | O_CLOEXEC)); }, ENOSPC},
        FailingSinkCase{"other_side_gone",
                        [] {
                            PtyPair terminal;
                            terminal.master.close();
                            return std::move(terminal.slave);
                        },
                        EIO},
        FailingSinkCase{"not_open_to_write",
                        [] { return Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }, EBADF}),
    support::case_name);

// ---- Output: a failure at any write of a whole run -------------------------------------

struct SeamCase {
    const char* name;
    std::string_view keys;
    bool renderer;  // the console's bytes go through the terminal renderer first
};

class Writes : public testing::TestWithParam<SeamCase> {};

struct SeamRun {
    ScriptedKeys keys;
    FailingOutput failing;
    Renderer renderer;
    NoPause no_pause;
    Console console;
    RunOutcome outcome{};

    SeamRun(const SeamCase& c, std::size_t fail_at, int error)
        : keys(c.keys), failing(fail_at, error, &keys),
          renderer(failing, Charset::utf8, AmbiguousWidth::unknown),
          console(c.renderer ? static_cast<ByteOutput&>(renderer) : failing, keys, no_pause, true) {
        outcome = run_session(console);
    }
};

// Wherever in the run the output fails, the run ends at once with that error: nothing is
// written after the failed write and no key is read after it.
TEST_P(Writes, EndsTheRunThereWithItsError) {
    const SeamCase& c = GetParam();
    const SeamRun whole(c, SIZE_MAX, 0);
    ASSERT_NE(whole.outcome.ending, Ending::output_failed);
    const std::size_t writes = whole.failing.writes;
    ASSERT_GT(writes, 100u);

    const int errors[] = {EIO, ENOSPC, EPIPE};
    for (std::size_t fail_at = 0; fail_at < writes; ++fail_at) {
        const int error = errors[fail_at % 3];
        const SeamRun run(c, fail_at, error);
        ASSERT_EQ(run.outcome.ending, Ending::output_failed) << "failing write " << fail_at;
        EXPECT_EQ(run.outcome.error, error) << "failing write " << fail_at;
        EXPECT_EQ(run.failing.writes, fail_at + 1) << "failing write " << fail_at;
        EXPECT_TRUE(run.failing.after_failure.empty()) << "failing write " << fail_at;
        EXPECT_EQ(run.keys.taken, run.failing.keys_at_failure) << "failing write " << fail_at;
        if (testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Writes,
                         testing::Values(SeamCase{"menu_closing", "zxm", false},
                                         SeamCase{"reference_page", "bxmzm", false},
                                         SeamCase{"diagnosis", "a2\r1\r2\r1\r1\r1\r1\r\r2w", false},
                                         SeamCase{"menu_closing_rendered", "zxm", true},
                                         SeamCase{"diagnosis_rendered", "a0\r0\r0\r0\r0\r0\r0\r1w", true}),
                         support::case_name);

}  // namespace
