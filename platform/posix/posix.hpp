// The POSIX implementation of the platform interfaces: file descriptors, termios, signals.
#pragma once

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

// Reads a file descriptor, waiting with poll(). End of file, a hang-up and a read error
// all end the input.
class FdInput final : public ByteInput {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override;

private:
    int fd_;
};

// clock_nanosleep to an absolute time on the monotonic clock, which steady_clock is.
class MonotonicSleeper final : public Sleeper {
public:
    void sleep_until(Clock::time_point deadline) override;
};

// The terminal on standard input and output. The keyboard break (Ctrl-C) ends the run
// with status 0 and writes nothing; SIGTERM, SIGHUP and SIGQUIT end it as the signal
// would, without a core; Ctrl-Z suspends and resumes. In every case the user's modes are
// given back first. Only one may exist.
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

private:
    bool input_is_terminal_;
    bool output_is_terminal_;
};

// A closed pipe is reported like any other failed write, not a silent death.
void report_closed_pipes_as_errors();

// Ends the process as SIGPIPE's default action does, once the terminal has its modes back.
[[noreturn]] void end_as_closed_pipe();

// The messages in the user's language, from the gettext catalogue "shindan".
class GettextMessages final : public Messages {
public:
    GettextMessages();
    const char* translate(const char* english) const override;
};

}  // namespace platform::posix
