#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/posix.hpp"
#include "platform/posix/terminal_state.hpp"
#include "vocabulary/sequences.hpp"

namespace platform::posix {

using namespace terminal_state;

namespace {

// How long the way out waits: for the farewell to be taken by a terminal that has stopped
// reading; for input to go quiet (the rest of a paste), in all; and for an owed answer.
constexpr int farewell_wait_ms = 100;
constexpr int quiet_ms = 50;
constexpr int settle_ms = 300;
constexpr int owed_answer_ms = 500;

long long monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The terminal is this process group's to use: its foreground, or a terminal without job
// control (not the controlling one, or hung up).
bool ours(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

bool keyboard_ours() { return changed && ours(STDIN_FILENO); }

// A descriptor of at least 3, so that a closed standard descriptor is never taken by it.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool make_event_pipe() {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    const int read_end = above_standard(ends[0]);
    const int write_end = above_standard(ends[1]);
    if (read_end < 0 || write_end < 0) {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
        return false;
    }
    for (int fd : {read_end, write_end}) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    event_read = read_end;
    event_write = write_end;
    return true;
}

}  // namespace

namespace terminal_state {

// Without blocking: a terminal that has stopped reading (a stalled link, a frozen window)
// gets a moment to take the bytes, and then the way out goes on without them.
void write_farewell() {
    if (!output_terminal || !ours(STDOUT_FILENO)) return;
    const int current = farewell_current;
    const std::uint8_t* p = farewell[current];
    std::size_t left = static_cast<std::size_t>(farewell_length[current]);
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return;
    if ((flags & O_NONBLOCK) == 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    const long long deadline = monotonic_ms() + farewell_wait_ms;
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const long long wait = deadline - monotonic_ms();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || wait <= 0) break;
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&out, 1, static_cast<int>(wait)) <= 0) break;
    }
    if ((flags & O_NONBLOCK) == 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Waits until the keys still on their way (the rest of a paste) have come and input has
// been quiet a moment, and for an answer the terminal still owes, both bounded, reading
// and dropping what comes; what the flush then finds has reached no one.
void let_input_settle() {
    if (!keyboard_ours()) return;
    const long long start = monotonic_ms();
    bool after_introducer = false;
    while (true) {
        const long long spent = monotonic_ms() - start;
        const long long limit = answer_owed ? owed_answer_ms : settle_ms;
        if (spent >= limit) return;
        const long long wait = answer_owed ? limit - spent : std::min<long long>(quiet_ms, limit - spent);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (in.revents & POLLIN) == 0) return;
        std::uint8_t block[256];
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The answer is a control sequence ending in "R".
        for (ssize_t i = 0; i < n; ++i) {
            if (block[i] == seq::ESC || block[i] == seq::CSI_8bit) after_introducer = true;
            else if (after_introducer && block[i] == seq::CPR) answer_owed = 0;
        }
    }
}

// Keys typed or pasted for the program are not left for the shell.
void discard_typed_keys() {
    if (keyboard_ours()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void restore_user_modes() {
    if (keyboard_ours()) ::tcsetattr(STDIN_FILENO, TCSANOW, &user);
}

bool take_over() {
    if (!changed) return true;
    if (!ours(STDIN_FILENO)) {
        take_over_due = 1;
        return false;
    }
    take_over_due = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &single_key);
    return true;
}

void note_event(volatile sig_atomic_t& flag) {
    flag = 1;
    if (event_write >= 0) {
        const std::uint8_t wake = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(event_write, &wake, 1);  // a full pipe wakes anyway
    }
}

bool wait_for_foreground(int fd) {
    // As a shell's background job does when it reads, it stops until brought to the
    // foreground; a few rounds, so a stop that is discarded (an orphaned job) ends it.
    for (int round = 0; round < 8; ++round) {
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground < 0 || foreground == ::getpgrp()) return true;  // no job control there
        struct sigaction found {};
        sigaction(SIGTTIN, nullptr, &found);
        if (found.sa_handler == SIG_IGN) return false;
        ::kill(0, SIGTTIN);
    }
    return false;
}

}  // namespace terminal_state

StandardTerminal::StandardTerminal()
    : input_is_terminal_(::isatty(STDIN_FILENO) != 0), output_is_terminal_(::isatty(STDOUT_FILENO) != 0) {
    output_terminal = output_is_terminal_ ? 1 : 0;
    const bool events = input_is_terminal_ && make_event_pipe();
    if (input_is_terminal_ && !events) event_pipe_error_ = errno != 0 ? errno : EMFILE;
    // Handlers before the modes change: a signal that comes while they are being switched
    // still finds a handler to give them back.
    take_signals(events, output_is_terminal_);
}

StandardTerminal::~StandardTerminal() {
    give_back();
    give_signals_back();
    for (int* fd : {&event_read, &event_write}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::optional<WindowSize> StandardTerminal::window_size() const {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return std::nullopt;
    return WindowSize{ws.ws_col, ws.ws_row};
}

std::string StandardTerminal::codeset() const {
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
}

void StandardTerminal::take_keyboard() {
    if (changed || !input_is_terminal_) return;
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0) throw InputFailed{errno};  // before any change
    termios keys = found;
    keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
    // The program draws the keys it shows; where its screens go to another terminal (or
    // a file), the keyboard's terminal keeps the user's echo.
    if (same_terminal()) keys.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    keys.c_lflag |= ISIG;
    // A terminal that is not the controlling one sends no signal for Ctrl-C and swallows
    // the key: it comes as a byte instead, which the input acts on.
    const bool controlling = ::tcgetsid(STDIN_FILENO) != -1;
    if (!controlling) keys.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    const SignalsHeld held;
    user = found;
    single_key = keys;
    interrupt_key = found.c_cc[VINTR];
    quit_key = found.c_cc[VQUIT];
    break_keys = !controlling && (found.c_lflag & ISIG) != 0 ? 1 : 0;
    changed = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) changed = 0;
}

void StandardTerminal::give_back() {
    // The wait comes before the signals are held, so Ctrl-C still acts during it.
    let_input_settle();
    const SignalsHeld held;
    discard_typed_keys();
    restore_user_modes();
    changed = 0;
    take_over_due = 0;
    break_keys = 0;
}

bool StandardTerminal::reach_foreground() {
    const int fd = input_is_terminal_ ? STDIN_FILENO : output_is_terminal_ ? STDOUT_FILENO : -1;
    return fd < 0 || wait_for_foreground(fd);
}

bool StandardTerminal::hung_up() const {
    if (!output_is_terminal_) return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & POLLHUP) != 0;
}

void StandardTerminal::expect_answer(bool owed) { answer_owed = owed ? 1 : 0; }

bool StandardTerminal::same_terminal() const {
    if (!input_is_terminal_ || !output_is_terminal_) return false;
    struct stat in {}, out {};
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    return in.st_rdev == out.st_rdev;
}

void StandardTerminal::set_farewell(std::span<const std::uint8_t> bytes) {
    const int next = 1 - farewell_current;
    const std::size_t n = std::min(bytes.size(), farewell_capacity);
    if (n > 0) std::memcpy(farewell[next], bytes.data(), n);
    farewell_length[next] = static_cast<sig_atomic_t>(n);
    // The bytes are in place before a handler can see the new buffer.
    std::atomic_signal_fence(std::memory_order_release);
    farewell_current = next;
}

TerminalEvents StandardTerminal::take_events() {
    TerminalEvents events;
    // Each flag is cleared only once it has been seen set, so an event noted meanwhile
    // is reported now or next time, never lost.
    if (resized) {
        resized = 0;
        events.resized = true;
    }
    if (resumed) {
        resumed = 0;
        events.resumed = true;
        rearm_resumption();
    }
    reclaim_terminal();
    return events;
}

int terminal_event_descriptor() { return event_read; }

void reclaim_terminal() {
    if (!take_over_due) return;
    // Nothing more is drawn from the background: the program waits, stopped, for the
    // shell's fg, as a job that reads does; where no shell would bring it back, it goes
    // on as it is.
    const bool back = wait_for_foreground(STDIN_FILENO);
    const SignalsHeld held;
    if (!take_over() && !back) take_over_due = 0;
}

}  // namespace platform::posix
