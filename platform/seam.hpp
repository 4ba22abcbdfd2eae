// What the program needs from the operating system, as a few small interfaces. The portable
// code (console, screens, shell) sees only these; each platform folder implements them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// A write that could not hand over all its bytes; error is the system's error number.
struct OutputFailed {
    int error;
};

// The keys could not be read (not the end of input, which is no failure).
struct InputFailed {
    int error;
};

// Where bytes go. write() hands over every byte before it returns, or throws OutputFailed.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// What a wait for input came back with.
enum class Arrival {
    bytes,      // count bytes were read
    timed_out,  // the wait ran out first
    ended,      // end of input: no more bytes will come
};

struct ReadResult {
    Arrival arrival;
    std::size_t count = 0;
};

// Where key bytes come from. read() waits up to wait (without end when it is empty) and
// reads what has come, at most into.size() bytes. A read error throws InputFailed.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    virtual ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) = 0;
};

using Clock = std::chrono::steady_clock;

// Sleeping to a point in time rather than for a span, so pauses in a row keep their pace.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_until(Clock::time_point deadline) = 0;
};

struct WindowSize {
    int columns;
    int rows;
};

// The user's terminal: what it is, and the one change the program makes to it (single-key
// input), recorded so that every way out can give the user's modes back.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual bool input_is_terminal() const = 0;
    virtual bool output_is_terminal() const = 0;
    // The window's size; nothing when the terminal reports none.
    virtual std::optional<WindowSize> window_size() const = 0;
    // The name of the character set the user's locale uses ("UTF-8", "SHIFT_JIS", ...).
    virtual std::string codeset() const = 0;
    // Keys one at a time, unechoed, Return as 13; interrupt and suspend keys still work.
    virtual void take_keyboard() = 0;
    // The user's modes back; safe to call more than once.
    virtual void give_back() = 0;
};

}  // namespace platform
