// The POSIX backend on its own: FdInput's read errors and ends, FdOutput's closed pipe and
// file-size limit, and StandardTerminal in a job on a pseudo-terminal: events through its
// pipe, the pipe kept off the standard descriptors, the farewell written by the signal
// handlers, typed keys discarded on give_back, and the quiet end of a filter whose reader
// went away.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/posix.hpp"
#include "support/pty_job.hpp"

namespace {

using platform::Arrival;
using platform::posix::FdInput;
using platform::posix::FdOutput;
using platform::posix::StandardTerminal;
using std::chrono::milliseconds;

// ---- Reading: errors are failures, ends are ends ----------------------------------------------

// A descriptor opened for the case, closed with it.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// One side of a pseudo-terminal, the other side closed.
void open_terminal_side(Descriptor& d, bool master) {
    int ends[2] = {-1, -1};  // master, slave
    ASSERT_EQ(::openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr), 0);
    d.fd = ends[master ? 0 : 1];
    ::close(ends[master ? 1 : 0]);
}

struct ReadCase {
    const char* name;
    std::function<void(Descriptor&)> open;
    int error;  // 0: the input ends
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Reading, FailsOnAnErrorAndEndsOnAnEnd) {
    const ReadCase& c = GetParam();
    Descriptor d;
    c.open(d);
    FdInput input(d.fd);
    std::uint8_t block[16];
    for (const std::optional<milliseconds> wait : {std::optional<milliseconds>(), std::optional(milliseconds(500))}) {
        if (c.error == 0) {
            EXPECT_EQ(input.read(block, wait).arrival, Arrival::ended);
            continue;
        }
        try {
            input.read(block, wait);
            ADD_FAILURE() << "no failure";
        } catch (const platform::InputFailed& failure) {
            EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Reading,
    testing::Values(
        ReadCase{"directory", [](Descriptor& d) { d.fd = ::open("/", O_RDONLY | O_CLOEXEC); }, EISDIR},
        ReadCase{"open_only_for_writing", [](Descriptor& d) { d.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC); }, EBADF},
        ReadCase{"closed",
                 [](Descriptor& d) {
                     d.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                     ::close(d.fd);  // the number stays, nothing is open there
                 },
                 EBADF},
        ReadCase{"end_of_file", [](Descriptor& d) { d.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); }, 0},
        ReadCase{"pipe_without_writer",
                 [](Descriptor& d) {
                     int ends[2];
                     ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                     ::close(ends[1]);
                     d.fd = ends[0];
                 },
                 0},
        // A terminal that hung up reads EIO (or nothing): the quiet end, not a failure.
        ReadCase{"terminal_hung_up", [](Descriptor& d) { open_terminal_side(d, /*master=*/false); }, 0},
        ReadCase{"other_side_closed", [](Descriptor& d) { open_terminal_side(d, /*master=*/true); }, 0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// ---- Writing: a reader gone is told apart -----------------------------------------------------

// A byte written to fd fails with error, and says whether the reader went away.
void expect_write_failure(int fd, int error, bool reader_gone) {
    FdOutput out(fd);
    const std::uint8_t byte = 'x';
    try {
        out.write(std::span(&byte, 1));
        ADD_FAILURE() << "no failure";
    } catch (const platform::OutputFailed& failure) {
        EXPECT_EQ(failure.error, error);
        EXPECT_EQ(failure.reader_gone, reader_gone);
    }
}

TEST(Writing, ToAPipeWithoutReader) {
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    expect_write_failure(ends[1], EPIPE, true);
    ::close(ends[1]);
}

TEST(Writing, ToAFullDeviceFails) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    expect_write_failure(fd, ENOSPC, false);
    ::close(fd);
}

// Past a file-size limit a write fails with EFBIG, as any other failed write, once the
// signal it would bring is ignored; the process is not ended by SIGXFSZ. In a child, so
// that the limit and the signal's disposition stay there.
TEST(Writing, PastTheSizeLimitFails) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("shindan-size-limit-" + std::to_string(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::posix::ignore_file_size_limit_signal();
        const rlimit limit{10, RLIM_INFINITY};
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        FdOutput out(fd);
        const std::uint8_t bytes[20] = {};
        try {
            out.write(std::span(bytes));
        } catch (const platform::OutputFailed& failure) {
            ::_exit(failure.error == EFBIG && !failure.reader_gone ? 0 : 3);
        }
        ::_exit(4);  // no failure
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no file or limit, 3: another failure, 4: none";
}

// ---- The terminal, in a job on a pseudo-terminal ---------------------------------------------

void say(std::string_view text) { [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size()); }

// Runs body as the job and returns its wait status, with the job for a look afterwards.
struct Ran {
    std::optional<int> status;
    std::string output;
};

Ran run_job(std::function<int()> body) {
    pty_job::Options options;
    options.body = std::move(body);
    options.answer = {};
    pty_job::Job job(options);
    if (!job.started()) return {};
    const std::optional<int> status = job.next_status();
    return {status, job.all_output()};
}

void expect_exit_0(const Ran& ran) {
    ASSERT_TRUE(ran.status);
    ASSERT_TRUE(WIFEXITED(*ran.status)) << "status " << *ran.status;
    EXPECT_EQ(WEXITSTATUS(*ran.status), 0) << ran.output;
}

// A window change and a resumption end the wait for keys, and are each reported once.
TEST(Terminal, ReportsEventsInTheWait) {
    expect_exit_0(run_job([] {
        StandardTerminal terminal;
        FdInput input(STDIN_FILENO);
        std::uint8_t block[8];
        ::raise(SIGWINCH);
        if (input.read(block, std::nullopt).arrival != Arrival::event) return say("no event after SIGWINCH"), 1;
        platform::TerminalEvents events = terminal.take_events();
        if (!events.resized || events.resumed) return say("not a resize"), 1;
        if (terminal.take_events().any()) return say("reported twice"), 1;
        ::raise(SIGCONT);
        if (input.read(block, milliseconds(2000)).arrival != Arrival::event) return say("no event after SIGCONT"), 1;
        events = terminal.take_events();
        if (events.resized || !events.resumed) return say("not a resumption"), 1;
        if (input.read(block, milliseconds(50)).arrival != Arrival::timed_out) return say("no time-out"), 1;
        return 0;
    }));
}

// With standard output and error closed, the event pipe does not take their numbers, so
// a write to standard output fails instead of landing in the pipe.
TEST(Terminal, PipeIsOffTheStandardFds) {
    expect_exit_0(run_job([] {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        StandardTerminal terminal;
        if (platform::posix::terminal_event_descriptor() <= STDERR_FILENO) return 1;
        if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || ::fcntl(STDERR_FILENO, F_GETFD) != -1) return 2;
        return 0;
    }));
}

TEST(Terminal, NoPipeWithoutATerminal) {
    expect_exit_0(run_job([] {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        StandardTerminal terminal;
        return platform::posix::terminal_event_descriptor() == -1 ? 0 : 1;
    }));
}

// Modes that cannot be read are a failure to read the input, not a keyboard taken as it is.
TEST(Terminal, TakeKeyboardNeedsModes) {
    expect_exit_0(run_job([] {
        StandardTerminal terminal;  // input a terminal when it looks
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        try {
            terminal.take_keyboard();
        } catch (const platform::InputFailed& failure) {
            return failure.error == ENOTTY ? 0 : (say(std::strerror(failure.error)), 1);
        }
        return say("taken"), 1;
    }));
}

// give_back() discards what was typed and not read, so the shell never reads it.
TEST(Terminal, GiveBackDropsTypedAhead) {
    pty_job::Options options;
    options.answer = {};
    options.body = [] {
        StandardTerminal terminal;
        terminal.take_keyboard();
        say("READY");
        FdInput input(STDIN_FILENO);
        std::uint8_t one[1];
        if (input.read(one, std::nullopt).arrival != Arrival::bytes) return 1;  // one of three
        terminal.give_back();
        return 0;
    };
    pty_job::Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for("READY"));
    ASSERT_TRUE(job.type("abc"));
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(job.typed_unread(), 0);
    EXPECT_EQ(job.modes(), job.modes_before());
}

// The farewell the program set last is written by the handler of each signal that leaves
// the screen to the shell, before the modes are given back; not after a hang-up.
struct FarewellCase {
    int sig;
    bool written;
};
void PrintTo(const FarewellCase& c, std::ostream* os) { *os << sigabbrev_np(c.sig); }

class Farewell : public testing::TestWithParam<FarewellCase> {};

TEST_P(Farewell, IsWrittenBeforeTheModesComeBack) {
    const FarewellCase& c = GetParam();
    pty_job::Options options;
    options.answer = {};
    options.body = [] {
        StandardTerminal terminal;
        terminal.take_keyboard();
        const std::string_view first = "<first>", last = "<farewell>";
        terminal.set_farewell(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
        terminal.set_farewell(std::span(reinterpret_cast<const std::uint8_t*>(last.data()), last.size()));
        say("READY");
        FdInput input(STDIN_FILENO);
        std::uint8_t block[8];
        while (true) {
            const platform::ReadResult got = input.read(block, std::nullopt);
            if (got.arrival == Arrival::event && terminal.take_events().resumed) say("RESUMED");
            if (got.arrival == Arrival::bytes) return 0;
            if (got.arrival == Arrival::ended) return 1;
        }
    };
    pty_job::Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> ready = job.wait_for("READY");
    ASSERT_TRUE(ready);
    const std::string single_key = job.modes();
    ASSERT_NE(single_key, job.modes_before());
    ASSERT_TRUE(job.signal(c.sig));

    std::optional<int> status = job.next_status();
    ASSERT_TRUE(status);
    if (c.sig == SIGTSTP) {
        ASSERT_TRUE(WIFSTOPPED(*status)) << "status " << *status;
        EXPECT_EQ(job.modes(), job.modes_before()) << "stopped with the program's modes";
        ASSERT_TRUE(job.signal(SIGCONT));
        status = job.next_status();
        ASSERT_TRUE(status && WIFCONTINUED(*status));
        ASSERT_TRUE(job.wait_for("RESUMED", *ready)) << "no resumption reported";
        EXPECT_EQ(job.modes(), single_key) << "the modes were not taken over again";
        ASSERT_TRUE(job.type("k"));
        status = job.next_status();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    } else if (c.sig == SIGINT) {
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.sig) << "status " << *status;
    }
    EXPECT_EQ(job.modes(), job.modes_before());
    const std::string after = job.all_output().substr(*ready);
    EXPECT_EQ(after.find("<first>"), std::string::npos) << after;
    EXPECT_EQ(after.find("<farewell>") != std::string::npos, c.written) << after;
}

INSTANTIATE_TEST_SUITE_P(Signals, Farewell,
                         testing::Values(FarewellCase{SIGINT, true}, FarewellCase{SIGTERM, true},
                                         FarewellCase{SIGUSR1, true}, FarewellCase{SIGSEGV, true},
                                         FarewellCase{SIGTSTP, true}, FarewellCase{SIGHUP, false}),
                         [](const testing::TestParamInfo<FarewellCase>& info) {
                             return std::string(sigabbrev_np(info.param.sig));
                         });

// After a write found the reader gone, the process ends by SIGPIPE, as filters do.
TEST(Terminal, EndsAsAClosedPipeDoes) {
    const Ran ran = run_job([] {
        StandardTerminal terminal;
        platform::posix::report_closed_pipes_as_errors();
        int ends[2];
        if (::pipe(ends) != 0) return 1;
        ::close(ends[0]);
        FdOutput out(ends[1]);
        const std::uint8_t byte = 'x';
        try {
            out.write(std::span(&byte, 1));
        } catch (const platform::OutputFailed& failure) {
            if (failure.reader_gone) platform::posix::end_as_closed_pipe();
        }
        return 2;
    });
    ASSERT_TRUE(ran.status);
    ASSERT_TRUE(WIFSIGNALED(*ran.status)) << "status " << *ran.status;
    EXPECT_EQ(WTERMSIG(*ran.status), SIGPIPE);
}

}  // namespace
