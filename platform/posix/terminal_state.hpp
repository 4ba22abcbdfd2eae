// What the terminal object (terminal.cpp) and the signal handlers (signals.cpp) share: the
// terminal as the program left it, and the steps of every way out. All of it is set before
// a handler is installed. The steps call only read, write, poll, fcntl, clock_gettime,
// tcgetpgrp, getpgrp, tcflush and tcsetattr, all safe in a handler, and each touches the
// terminal only while the program's process group is its foreground (or it has none: no
// job control there), so no step ever stops the program or reaches under the shell's feet.
#pragma once

#include <csignal>
#include <cstdint>
#include <termios.h>

#include "platform/seam.hpp"

namespace platform::posix::terminal_state {

inline termios user{};
inline termios single_key{};
inline volatile sig_atomic_t changed = 0;  // the program holds the keyboard (user's modes saved)
inline volatile sig_atomic_t output_terminal = 0;
inline volatile sig_atomic_t answer_owed = 0;  // the terminal has yet to answer a request
// Resumed while the terminal belonged to another job (bg): the single-key modes wait for
// the program's return to the foreground.
inline volatile sig_atomic_t take_over_due = 0;
// Not the controlling terminal: its interrupt and quit keys come as bytes, not signals.
inline volatile sig_atomic_t break_keys = 0;
inline cc_t interrupt_key = 0;
inline cc_t quit_key = 0;

// The farewell bytes, in two buffers: the program fills the one not in use, then flips
// farewell_current, so a handler always finds one whole farewell.
inline std::uint8_t farewell[2][Terminal::farewell_capacity]{};
inline volatile sig_atomic_t farewell_length[2] = {0, 0};
inline volatile sig_atomic_t farewell_current = 0;

// Events noted by the handlers, and the pipe that wakes the wait for keys.
inline volatile sig_atomic_t resized = 0;
inline volatile sig_atomic_t resumed = 0;
inline int event_read = -1;
inline int event_write = -1;

// The steps of a way out (terminal.cpp), in their order.
void write_farewell();
void let_input_settle();
void discard_typed_keys();
void restore_user_modes();
// The single-key modes again; where the terminal is another job's for now, take_over_due
// is set instead and false returned.
bool take_over();
void note_event(volatile sig_atomic_t& flag);

// Stops, as a job that reads its terminal does, until the shell brings the program to the
// foreground; false where it cannot (SIGTTIN ignored, or a job no shell looks after). Not
// for a handler: it stops with the handler's signals held.
bool wait_for_foreground(int fd);

// The program's signals held (signals.cpp) across a change of the terminal's modes, so
// that no handler finds them half changed. The faults are never held (one inside a handler
// must still reach on_ending); SIGTTIN and SIGTTOU are, so that nothing holding the
// program's signals is ever stopped, with an ending signal kept waiting.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// The handlers (signals.cpp): installed where the program was not started with the signal
// ignored, the dispositions found kept; events: the event pipe is there to report
// resumptions and window changes through.
void take_signals(bool events, bool window_changes);
void give_signals_back();
// After a resumption is seen: the handler for SIGCONT again (it stands down after each,
// see signals.cpp), with the single-key modes taken over once more.
void rearm_resumption();

}  // namespace platform::posix::terminal_state
