// Faults under the console, injected through its seams: real descriptors under the POSIX
// byte output and input that fail or hold up the way terminals, pipes and disks do (a full
// pipe, a non-blocking one, a signal in the middle of a write or a read, a closed reading
// end, a full device, a terminal whose other side has gone), the waits of the timed read,
// and a ByteOutput that fails at a chosen write of a whole run.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/key_reader.hpp"
#include "terminal/renderer.hpp"
#include "platform/posix/posix.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/memory_console.hpp"
#include "support/wait.hpp"

namespace {

using platform::Arrival;
using platform::posix::FdInput;
using platform::posix::FdOutput;
using support::Fd;
using support::guard_timeout;
using support::Pipe;
using support::PrintTo;
using support::PtyPair;
using support::set_nonblocking;
using support::wait_until;

// ---- A thread held up in a system call, and a signal that interrupts it ----------------

// The system call a thread is blocked in, as the kernel reports it; nullopt when the
// report cannot be read on this system or the thread is running.
std::optional<long> blocked_syscall(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    if (!(file >> first) || first.empty() || first[0] < '0' || first[0] > '9') return std::nullopt;
    return std::stol(first);
}

bool syscall_report_available() {
    std::ifstream file("/proc/self/task/" + std::to_string(::gettid()) + "/syscall");
    std::string first;
    return static_cast<bool>(file >> first);
}

const std::vector<long> write_calls{SYS_write};
const std::vector<long> read_calls{SYS_read};
const std::vector<long> wait_calls{
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

bool blocked_in(pid_t tid, const std::vector<long>& calls) {
    const std::optional<long> call = blocked_syscall(tid);
    if (!call) return false;
    for (long c : calls)
        if (*call == c) return true;
    return false;
}

std::atomic<int> interruptions{0};
static_assert(std::atomic<int>::is_always_lock_free);
void count_interruption(int) { interruptions.fetch_add(1); }

// SIGUSR1 with a handler installed without SA_RESTART: a blocking call it interrupts
// fails with EINTR, or returns short when it has already moved some bytes.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &old_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &old_, nullptr); }

    // Interrupts the thread and waits until its handler has run.
    static bool interrupt(std::thread& thread) {
        const int before = interruptions.load();
        if (::pthread_kill(thread.native_handle(), SIGUSR1) != 0) return false;
        return wait_until([&] { return interruptions.load() > before; });
    }

private:
    struct sigaction old_ {};
};

// A thread that runs a job and reports its id first. unblock ends a job still held up when
// a test stops early, so the thread can be joined.
class Worker {
public:
    Worker(std::function<void()> job, std::function<void()> unblock)
        : unblock_(std::move(unblock)), thread_([this, job = std::move(job)] {
              tid_.store(::gettid());
              job();
              done_.store(true);
          }) {}
    ~Worker() {
        if (!thread_.joinable()) return;
        if (!done_.load()) unblock_();
        thread_.join();
    }
    pid_t tid() {
        wait_until([&] { return tid_.load() != 0; });
        return tid_.load();
    }
    bool done() const { return done_.load(); }
    std::thread& thread() { return thread_; }
    void join() { thread_.join(); }

private:
    std::function<void()> unblock_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

class FaultTest : public testing::Test {
protected:
    void SetUp() override {
        // A write to a pipe with no reader must fail with EPIPE here, as in the program.
        ::signal(SIGPIPE, SIG_IGN);
    }
};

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
