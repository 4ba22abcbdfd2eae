// The Windows implementation of the platform interfaces: handles, the console's modes and
// code pages, and its control events. Nothing here needs <windows.h> to be included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/seam.hpp"
#include "platform/windows/key_events.hpp"

namespace platform::windows {

// A handle as the system gives it out (HANDLE).
using Handle = void*;

Handle standard_input();
Handle standard_output();

// The C runtime's standard streams in binary mode: text mode would turn LF into CR LF on
// the way out and stop input at the byte 0x1A. A stream without a valid handle (closed,
// or none, as for a program started without a console) is left alone.
void use_binary_standard_streams();

// The user's language for the system's own texts is Japanese.
bool japanese_user_language();

// The status of a run whose output pipe lost its reader, which ends quietly: the number a
// POSIX shell shows for a process that SIGPIPE ended (128 + 13), as the POSIX build ends,
// so that a script sees the same on both.
inline constexpr int closed_pipe_status = 141;

// Sets a console handle's mode, as SetConsoleMode does; nonzero when it did.
using ModeSetter = int (*)(Handle handle, unsigned long mode);

// Lists the processes on the console, as GetConsoleProcessList does: how many there are
// (up to count of them in ids).
using ProcessLister = unsigned long (*)(unsigned long* ids, unsigned long count);

// The program is its console's only process, as when Explorer or a shortcut started it:
// the console's window closes when it ends. And its standard error is that console, so
// that a line written there shows in the window until then. list: GetConsoleProcessList
// when empty.
bool alone_on_own_console(ProcessLister list = nullptr);

// Waits for a key pressed on the console (a modifier alone is none), after dropping the
// keys typed before; at once where there is no console.
void wait_for_key();

// The one line for a console that cannot interpret the sequences.
inline constexpr const char* legacy_console_message =
    "shindan: this console cannot show the screens: they need one that understands ANSI escape sequences, "
    "and this one has no virtual-terminal processing (the legacy console)\n";

// The console on standard input and output. While the program holds the keyboard, output
// interprets the ECMA-48 sequences (virtual-terminal processing) and a line feed does not
// return the carriage; input comes key by key, unechoed, with the keys' sequences as
// characters where the console can send them, and Quick Edit is off (a click would start
// a selection that holds every write until it ends). Both code pages are set to the
// character set of the run; where the keys come from a pipe, Quick Edit alone goes off,
// on the console's input opened by name. Ctrl-C and Ctrl-Break send the farewell bytes,
// give everything back and end the run with status 0, waiting for a give-back, take or
// probe under way to end first; after the run they end the process with the status the
// program ends with (see run_over). Closing the window gives everything back before the
// system ends the process. Only one may exist at a time.
class ConsoleTerminal final : public Terminal {
public:
    // set_mode: what sets the modes for the run (SetConsoleMode when empty); the user's
    // modes are always given back with SetConsoleMode itself.
    explicit ConsoleTerminal(ModeSetter set_mode = nullptr);
    ~ConsoleTerminal() override;
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    bool input_is_terminal() const override { return input_is_console_; }
    bool output_is_terminal() const override { return output_is_console_; }
    // A process has at most one console, so two console handles are the same one.
    bool same_terminal() const override { return input_is_console_ && output_is_console_; }
    std::optional<WindowSize> window_size() const override;
    // "SHIFT_JIS" when the console was on code page 932, "UTF-8" otherwise.
    std::string codeset() const override;
    // Shift-JIS on code page 932, UTF-8 otherwise: the code page of the run.
    std::optional<Charset> charset() const override;
    void take_keyboard() override;
    void give_back() override;
    void set_farewell(std::span<const std::uint8_t> bytes) override;
    TerminalEvents take_events() override;

    // Output on a console can have virtual-terminal processing (tried, and the mode put
    // back at once); true where output is no console.
    bool interprets_sequences() const;

    // The run is over (the console is given back, or a failure is being reported): a
    // keyboard break from now on waits, a second at most, for the status the program
    // ends with, which end_breaks_with gives, and ends the process with it; so a break
    // then turns no failure into a success. Taking the keyboard makes it the run's again.
    void run_over();
    void end_breaks_with(int status);

    // The code page keys are converted to: that of the character set charset() gives.
    unsigned key_code_page() const { return code_page_; }
    // The console input reported a change of the screen buffer: a resize.
    void note_resized();
    // The window's size differs from the one last seen; a change is noted as a resize.
    // Consoles differ on whether a change of the window alone sends the buffer event.
    bool window_changed();

private:
    bool input_is_console_;
    bool output_is_console_;
    unsigned code_page_;
    ModeSetter set_mode_;
    std::optional<WindowSize> last_size_;
};

// Writes to a handle with WriteFile until every byte is written (a write that takes none,
// as a non-blocking pipe's when full, is tried again). A closed pipe throws
// OutputFailed{EPIPE, reader_gone}; a full disk OutputFailed{ENOSPC}.
class HandleOutput final : public ByteOutput {
public:
    explicit HandleOutput(Handle handle) : handle_(handle) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    Handle handle_;
};

// Reads keys from standard input. A pipe or a file is read with ReadFile (a pipe is waited
// for by peeking at it); its end, or its writer gone, ends the input. On the console key
// events become bytes as KeyTranslator says (a key the console sends as a sequence
// arrives as its characters), and focus, mouse and menu events are passed over; a change
// of the window's size, seen in a buffer-size event or by comparing the window at every
// wake-up and every quarter second of a wait, ends the wait as a terminal event.
class HandleInput final : public ByteInput {
public:
    HandleInput(Handle handle, ConsoleTerminal& terminal);
    ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override;

private:
    ReadResult read_console(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait);
    ReadResult read_stream(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait);
    std::size_t fill(std::span<std::uint8_t> into);

    Handle handle_;
    ConsoleTerminal& terminal_;
    // Holds what a record made that did not fit the caller's buffer (a held key's count).
    KeyTranslator keys_;
    bool console_;
    bool pipe_;
    bool event_waiting_ = false;   // a window change came after keys handed out first
};

// Sleeps to a point on the steady clock with a waitable timer: a high-resolution one where
// the system has it (Windows 10 1803 on), the ordinary one (about 15 ms steps) elsewhere.
class TimerSleeper final : public Sleeper {
public:
    TimerSleeper();
    ~TimerSleeper() override;
    TimerSleeper(const TimerSleeper&) = delete;
    TimerSleeper& operator=(const TimerSleeper&) = delete;
    void sleep_until(Clock::time_point deadline) override;
    bool high_resolution() const { return high_resolution_; }

private:
    Handle timer_;
    bool high_resolution_;
};

}  // namespace platform::windows
