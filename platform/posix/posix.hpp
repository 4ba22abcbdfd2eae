// The POSIX implementation of the platform interfaces: file descriptors, termios, signals.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/seam.hpp"

namespace platform::posix {

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;

// Writes to a file descriptor. Interrupted and short writes are completed, and a
// non-blocking descriptor is waited for; any other failure throws OutputFailed.
class FdOutput final : public ByteOutput {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    int fd_;
};

// Reads a file descriptor, waiting with poll(). End of file and a terminal's hang-up end
// the input; any other read error throws InputFailed. While a StandardTerminal exists and
// its input is a terminal, the wait also ends on a terminal event (Arrival::event).
class FdInput final : public ByteInput {
public:
    explicit FdInput(int fd);
    ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override;

private:
    int fd_;
    bool terminal_;  // a terminal reads EIO once it has hung up: the end, not a failure
};

// clock_nanosleep to an absolute time on the monotonic clock, which steady_clock is. At its
// first sleep it asks the scheduler for short slices, so that the end of a pause is not
// kept waiting behind another program's slice on a busy machine (see fd_io.cpp).
class MonotonicSleeper final : public Sleeper {
public:
    void sleep_until(Clock::time_point deadline) override;

private:
    bool asked_for_short_slices_ = false;
};

// The terminal on standard input and output, and every signal that could leave it in the
// program's modes. On each way out that a signal makes, the farewell bytes go to the
// terminal without blocking (not after a hang-up: it is gone), keys still arriving are
// waited for a moment (and an answer the terminal owes), keys typed but not read are
// discarded and the user's modes are given back (all of it only while the terminal is
// the program's: a job killed in the background leaves the shell's terminal as it is),
// and then:
//  - the keyboard break (SIGINT, Ctrl-C) ends the run with status 0;
//  - SIGTERM, SIGHUP, SIGQUIT (without a core), SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
//    SIGPROF, SIGXCPU, SIGPWR, and the faults SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
//    SIGTRAP and SIGSYS end it as the signal would (a fault inside a handler too);
//  - Ctrl-Z (SIGTSTP) stops it; on SIGCONT the single-key modes are taken over again and
//    a resumption is reported. Resumed in the background (bg), the program stops again
//    (SIGTTIN) before it draws or reads, until fg.
// A signal the program was started with ignored (nohup, trap '' HUP) stays ignored.
// SIGXFSZ is ignored, so a write past a file-size limit fails with EFBIG like any other
// failed write. A window change (when output is a terminal) and a resumption are
// reported through take_events and end FdInput's wait. On a terminal that is not the
// controlling one, Ctrl-C and Ctrl-\ come as bytes, which FdInput turns into the same
// signals. Only one may exist.
class StandardTerminal final : public Terminal {
public:
    StandardTerminal();
    ~StandardTerminal() override;
    StandardTerminal(const StandardTerminal&) = delete;
    StandardTerminal& operator=(const StandardTerminal&) = delete;

    bool input_is_terminal() const override { return input_is_terminal_; }
    bool output_is_terminal() const override { return output_is_terminal_; }
    bool same_terminal() const override;
    std::optional<WindowSize> window_size() const override;
    std::string codeset() const override;
    void take_keyboard() override;
    void give_back() override;
    void set_farewell(std::span<const std::uint8_t> bytes) override;
    TerminalEvents take_events() override;
    void expect_answer(bool owed) override;
    bool hung_up() const override;

    // The error that kept the event pipe from being made (0: there is one, or none is
    // needed); without it, window changes and resumptions would go unseen.
    int event_pipe_error() const { return event_pipe_error_; }
    // When the terminal belongs to another job (the program runs in the background): stops
    // until the shell brings it to the foreground. False where it cannot (SIGTTIN ignored).
    bool reach_foreground();

private:
    bool input_is_terminal_;
    bool output_is_terminal_;
    int event_pipe_error_ = 0;
};

// The read end of StandardTerminal's event pipe, which a signal handler writes a byte to
// when it notes an event; -1 when there is none (no StandardTerminal, or input is no
// terminal). FdInput waits on it.
int terminal_event_descriptor();

// First of all: signals the program was started with blocked (by a parent that forgot
// them) are let through, but for those that are ignored as well, whose choice stands.
void unblock_signals();

// After a resumption in the background: stops until the program is in the foreground
// again and takes the keyboard over then. Every write and every look at the terminal's
// events comes here first; it costs nothing otherwise.
void reclaim_terminal();

// Before anything is written: a write past the file-size limit fails (EFBIG) instead of
// ending the process by SIGXFSZ.
void ignore_file_size_limit_signal();

// A closed pipe shows as a failed write (OutputFailed with reader_gone), not a death in
// the middle of a write, so the terminal's modes can be given back first. Where SIGPIPE
// was ignored when the program started, it stays ignored, and a closed pipe is a write
// error like any other (reader_gone false).
void report_closed_pipes_as_errors();
bool closed_pipe_ends_quietly();

// Bytes read from a terminal that sends no signals for its keys: its interrupt and quit
// keys raise SIGINT and SIGQUIT, as a controlling terminal would.
void act_on_break_keys(std::span<const std::uint8_t> bytes);

// Memory ran out: the terminal gets its modes back, line goes to standard error, and the
// process ends with status 1. Allocates nothing.
[[noreturn]] void end_out_of_memory(const char* line);

// After a write found the reader gone and the modes are given back: ends the process as
// a closed pipe ends a filter, by SIGPIPE's default action (status 141 in a shell), with
// nothing on standard error.
[[noreturn]] void end_as_closed_pipe();

// The messages in the user's language, from the gettext catalogue "shindan", all taken
// at start-up, so that no message later loads or allocates anything. Only the catalogues
// of the languages the locale asks for are looked at (none in the C locale). One that is
// not a sound one (not a regular file, damaged, its text in another character set than
// its header names) leaves every message in English, and so does each translation that
// is empty or whose conversions (%d, %s, ...) differ from its English. program is argv[0],
// for finding the catalogue beside the program where /proc is missing.
class GettextMessages final : public Messages {
public:
    explicit GettextMessages(const char* program = nullptr);
    const char* translate(const char* english) const override;

private:
    struct Translation {
        std::string english;
        std::string translated;
    };
    std::vector<Translation> translations_;
};

}  // namespace platform::posix
