// What the program needs from the operating system, as a few small interfaces. The portable
// code (console, screens, shell) sees only these; each platform folder implements them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vocabulary/charset.hpp"

namespace platform {

// A write that could not hand over all its bytes; error is the system's error number.
// reader_gone: the other end of a pipe was closed, which ends a filter quietly.
struct OutputFailed {
    int error;
    bool reader_gone = false;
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
    ended,      // end of input (or the terminal hung up): no more bytes will come
    event,      // a terminal event came first (Terminal::take_events says which)
};

struct ReadResult {
    Arrival arrival;
    std::size_t count = 0;
};

// Where key bytes come from. read() waits up to wait (without end when it is empty) and
// reads what has come, at most into.size() bytes. A read error throws InputFailed. On a
// terminal, a window change or a resumption after suspend ends the wait too.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    virtual ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) = 0;
};

using Clock = std::chrono::steady_clock;

// The time, read through here by whatever waits for a while, so that a test can run the
// waits and timeouts on a clock of its own.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Clock::time_point now() const { return Clock::now(); }
};

// Sleeping to a point in time rather than for a span, so pauses in a row keep their pace;
// the time is the sleeper's own, so a test can run the pace on a clock of its own.
class Sleeper : public TimeSource {
public:
    virtual void sleep_until(Clock::time_point deadline) = 0;
};

struct WindowSize {
    int columns;
    int rows;
};

// What happened to the terminal since the program last asked.
struct TerminalEvents {
    bool resized = false;  // the window changed size
    bool resumed = false;  // the program was suspended (Ctrl-Z) and is running again
    bool any() const { return resized || resumed; }
};

// The character set a locale's codeset names, however it is spelt ("SHIFT_JIS", "sjis",
// "CP932", "eucJP", "UTF-8"): code page 932's names are Shift-JIS, EUC-JP's EUC-JP, UTF-8 and
// plain ASCII (the C/POSIX locale, whose terminals speak UTF-8 today) UTF-8; nothing for any
// other (single-byte European ones and the like), in which the screens cannot be shown.
std::optional<Charset> charset_of_codeset(std::string_view codeset);

// The user's terminal: what it is, and the one change the program makes to it (single-key
// input), recorded so that every way out can give the user's modes back.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual bool input_is_terminal() const = 0;
    virtual bool output_is_terminal() const = 0;
    // Input and output are one and the same terminal, so what is asked on the output is
    // answered on the input.
    virtual bool same_terminal() const = 0;
    // The window's size; nothing when the terminal reports none.
    virtual std::optional<WindowSize> window_size() const = 0;
    // The name of the character set the user's locale uses ("UTF-8", "SHIFT_JIS", ...),
    // as a message names it.
    virtual std::string codeset() const = 0;
    // The character set the terminal speaks, or nothing where it can show no Japanese: by
    // default the one codeset() names.
    virtual std::optional<Charset> charset() const { return charset_of_codeset(codeset()); }
    // Keys one at a time, unechoed, Return as 13; interrupt and suspend keys still work.
    // Throws InputFailed, having changed nothing, when the terminal's modes cannot be read.
    virtual void take_keyboard() = 0;
    // The user's modes back; safe to call more than once. Keys typed but not yet read are
    // discarded first, so nothing typed or pasted for the program reaches the shell.
    virtual void give_back() = 0;

    // The bytes that leave the screen as a shell expects it (rendition reset, cursor
    // visible, the cursor on a line of its own below what was drawn). The program keeps
    // them current while it draws; they are sent on every way out that the program does
    // not see itself (the keyboard break), before the modes are given back.
    static constexpr std::size_t farewell_capacity = 32;
    virtual void set_farewell(std::span<const std::uint8_t> bytes) = 0;

    // Events since the last call; each is reported once.
    virtual TerminalEvents take_events() = 0;

    // The terminal still owes an answer to a request (the width probe's): the way out
    // waits for it a moment, so that it does not reach the shell as typed keys.
    virtual void expect_answer(bool) {}
    // The terminal has gone away (hung up): a write that failed then is the end of the
    // run, as the end of the keys is, and no failure.
    virtual bool hung_up() const { return false; }
};

// The few messages on standard error, in the user's language.
class Messages {
public:
    virtual ~Messages() = default;
    // The message in the user's language; english itself where there is no translation.
    virtual const char* translate(const char* english) const = 0;
    // The same message as a line on standard error, where a platform may add to it.
    virtual const char* error_line(const char* english) const { return translate(english); }
};

// The messages as the program wrote them, where it speaks only English.
class EnglishMessages final : public Messages {
public:
    const char* translate(const char* english) const override { return english; }
};

}  // namespace platform
