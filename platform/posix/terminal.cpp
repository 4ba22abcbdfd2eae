#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/posix/posix.hpp"
#include "vocabulary/sequences.hpp"

namespace platform::posix {

namespace {

// What the signal handlers need, all set before they are installed. The handlers call
// only read, write, poll, fcntl, clock_gettime, tcflush, tcsetattr, sigaction,
// sigprocmask, setrlimit, prctl, raise and _exit, all safe in a handler, and touch only
// these variables.
termios g_user{};
termios g_single_key{};
volatile sig_atomic_t g_changed = 0;  // the terminal is in g_single_key's modes
volatile sig_atomic_t g_output_terminal = 0;
volatile sig_atomic_t g_answer_owed = 0;  // the terminal has yet to answer a request
// Not the controlling terminal: its interrupt and quit keys come as bytes, not signals.
volatile sig_atomic_t g_break_keys = 0;
cc_t g_interrupt_key = 0;
cc_t g_quit_key = 0;
bool g_closed_pipe_ignored = false;  // SIGPIPE was ignored when the program started

// How long the way out waits: for the farewell to be taken by a terminal that has stopped
// reading; for input to go quiet (the rest of a paste), in all; and for an owed answer.
constexpr int farewell_wait_ms = 100;
constexpr int quiet_ms = 50;
constexpr int settle_ms = 300;
constexpr int owed_answer_ms = 500;

// The farewell bytes, in two buffers: the program fills the one not in use, then flips
// g_farewell_current, so a handler always finds one whole farewell.
std::uint8_t g_farewell[2][Terminal::farewell_capacity]{};
volatile sig_atomic_t g_farewell_length[2] = {0, 0};
volatile sig_atomic_t g_farewell_current = 0;

// Events noted by the handlers, and the pipe that wakes the wait for keys.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_event_read = -1;
int g_event_write = -1;

// Every signal that ends the process by default and that the program catches to give the
// terminal back first. SIGINT (which ends the run with status 0) and the job-control
// signals are handled apart.
constexpr int ending_signals[] = {
    SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGPWR)
    SIGPWR,
#endif
    SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,
};
constexpr int other_signals[] = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ};
constexpr std::size_t signal_count = std::size(ending_signals) + std::size(other_signals);

// The dispositions the program found, given back when the terminal object goes.
struct Saved {
    int sig;
    struct sigaction action;
};
Saved g_saved[signal_count]{};
std::size_t g_saved_count = 0;

// A stack of its own for the handlers, so a fault from a stack overflow still gives the
// terminal back.
alignas(16) char g_handler_stack[64 * 1024];
stack_t g_saved_stack{};
bool g_stack_set = false;

long long monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Without blocking: a terminal that has stopped reading (a stalled link, a frozen window)
// gets a moment to take the bytes, and then the way out goes on without them.
void write_farewell() {
    if (!g_output_terminal) return;
    const int current = g_farewell_current;
    const std::uint8_t* p = g_farewell[current];
    std::size_t left = static_cast<std::size_t>(g_farewell_length[current]);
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
    if (!g_changed) return;
    const long long start = monotonic_ms();
    bool after_introducer = false;
    while (true) {
        const long long spent = monotonic_ms() - start;
        const long long limit = g_answer_owed ? owed_answer_ms : settle_ms;
        if (spent >= limit) return;
        const long long wait = g_answer_owed ? limit - spent : std::min<long long>(quiet_ms, limit - spent);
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
            else if (after_introducer && block[i] == seq::CPR) g_answer_owed = 0;
        }
    }
}

// Keys typed or pasted for the program are not left for the shell.
void discard_typed_keys() {
    if (g_changed) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void restore_user_modes() {
    if (g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_user);
}

void take_over() {
    if (g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_single_key);
}

void note_event(volatile sig_atomic_t& flag) {
    flag = 1;
    if (g_event_write >= 0) {
        const std::uint8_t wake = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(g_event_write, &wake, 1);  // a full pipe wakes anyway
    }
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void set_default(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// The program's signals blocked across a change of the terminal's modes, so that no
// handler finds them half changed (a resumption taking the terminal over mid-restore).
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_{};
};

void no_core() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    // Where cores are piped to a program (systemd-coredump, apport) the kernel ignores
    // the limit; a process that is not dumpable gets no core anywhere.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void on_break(int) {
    write_farewell();
    let_input_settle();
    discard_typed_keys();
    restore_user_modes();
    _exit(0);
}

void on_ending(int sig) {
    if (sig != SIGHUP) write_farewell();  // after a hang-up there is no one to write to
    if (sig != SIGHUP) let_input_settle();
    discard_typed_keys();
    restore_user_modes();
    if (sig == SIGQUIT) no_core();
    set_default(sig);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action ends the process
}

void install(int sig, void (*handler)(int));

void on_suspend(int) {
    const int saved_errno = errno;
    write_farewell();
    restore_user_modes();
    set_default(SIGTSTP);
    unblock(SIGTSTP);
    raise(SIGTSTP);  // stops here until continued
    install(SIGTSTP, on_suspend);
    take_over();
    note_event(g_resumed);
    errno = saved_errno;
}

// Also after a stop the program did not see (SIGSTOP): the shell may have changed the
// modes, and written over the screen.
void on_continue(int) {
    const int saved_errno = errno;
    take_over();
    note_event(g_resumed);
    errno = saved_errno;
}

void on_window_change(int) {
    const int saved_errno = errno;
    note_event(g_resized);
    errno = saved_errno;
}

void add_programs_signals(sigset_t& set) {
    for (int sig : ending_signals) sigaddset(&set, sig);
    for (int sig : other_signals) sigaddset(&set, sig);
}

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigemptyset(&all);
    add_programs_signals(all);
    sigprocmask(SIG_BLOCK, &all, &before_);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // While one handler runs, no other of the program's can come in between.
    sigemptyset(&action.sa_mask);
    add_programs_signals(action.sa_mask);
    action.sa_flags = SA_RESTART | (g_stack_set ? SA_ONSTACK : 0);
    sigaction(sig, &action, nullptr);
}

// Installs the handler unless the program was started with the signal ignored; the
// disposition found is kept to be given back.
void take_signal(int sig, void (*handler)(int)) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) != 0) return;
    if (g_saved_count < signal_count) g_saved[g_saved_count++] = {sig, found};
    if (found.sa_handler == SIG_IGN) return;
    if (handler == SIG_IGN) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(sig, &ignore, nullptr);
    } else {
        install(sig, handler);
    }
}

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
    g_event_read = read_end;
    g_event_write = write_end;
    return true;
}

}  // namespace

StandardTerminal::StandardTerminal()
    : input_is_terminal_(::isatty(STDIN_FILENO) != 0), output_is_terminal_(::isatty(STDOUT_FILENO) != 0) {
    g_output_terminal = output_is_terminal_ ? 1 : 0;
    stack_t stack{};
    stack.ss_sp = g_handler_stack;
    stack.ss_size = sizeof g_handler_stack;
    g_stack_set = ::sigaltstack(&stack, &g_saved_stack) == 0;
    const bool events = input_is_terminal_ && make_event_pipe();
    if (input_is_terminal_ && !events) event_pipe_error_ = errno != 0 ? errno : EMFILE;

    // Handlers before the modes change: a signal that comes while they are being switched
    // still finds a handler to give them back.
    take_signal(SIGINT, on_break);
    for (int sig : ending_signals) take_signal(sig, on_ending);
    take_signal(SIGTSTP, on_suspend);
    if (events) take_signal(SIGCONT, on_continue);
    if (events && output_is_terminal_) take_signal(SIGWINCH, on_window_change);
    take_signal(SIGXFSZ, SIG_IGN);
}

StandardTerminal::~StandardTerminal() {
    give_back();
    for (std::size_t i = g_saved_count; i > 0; --i) sigaction(g_saved[i - 1].sig, &g_saved[i - 1].action, nullptr);
    g_saved_count = 0;
    if (g_stack_set) ::sigaltstack(&g_saved_stack, nullptr);
    g_stack_set = false;
    for (int* fd : {&g_event_read, &g_event_write}) {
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
    if (g_changed || !input_is_terminal_) return;
    termios user{};
    if (::tcgetattr(STDIN_FILENO, &user) != 0) throw InputFailed{errno};  // before any change
    termios single_key = user;
    single_key.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
    // The program draws the keys it shows; where its screens go to another terminal (or
    // a file), the keyboard's terminal keeps the user's echo.
    if (same_terminal()) single_key.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    single_key.c_lflag |= ISIG;
    // A terminal that is not the controlling one sends no signal for Ctrl-C and swallows
    // the key: it comes as a byte instead, which the input acts on.
    const bool controlling = ::tcgetsid(STDIN_FILENO) != -1;
    if (!controlling) single_key.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    const SignalsHeld held;
    g_user = user;
    g_single_key = single_key;
    g_interrupt_key = user.c_cc[VINTR];
    g_quit_key = user.c_cc[VQUIT];
    g_break_keys = !controlling && (user.c_lflag & ISIG) != 0 ? 1 : 0;
    g_changed = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &single_key) != 0) g_changed = 0;
}

void StandardTerminal::give_back() {
    // The wait comes before the signals are held, so Ctrl-C still acts during it.
    let_input_settle();
    const SignalsHeld held;
    discard_typed_keys();
    restore_user_modes();
    g_changed = 0;
    g_break_keys = 0;
}

bool StandardTerminal::reach_foreground() {
    const int fd = input_is_terminal_ ? STDIN_FILENO : output_is_terminal_ ? STDOUT_FILENO : -1;
    if (fd < 0) return true;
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

bool StandardTerminal::hung_up() const {
    if (!output_is_terminal_) return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & POLLHUP) != 0;
}

void StandardTerminal::expect_answer(bool owed) { g_answer_owed = owed ? 1 : 0; }

bool StandardTerminal::same_terminal() const {
    if (!input_is_terminal_ || !output_is_terminal_) return false;
    struct stat in {}, out {};
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    return in.st_rdev == out.st_rdev;
}

void StandardTerminal::set_farewell(std::span<const std::uint8_t> bytes) {
    const int next = 1 - g_farewell_current;
    const std::size_t n = std::min(bytes.size(), farewell_capacity);
    if (n > 0) std::memcpy(g_farewell[next], bytes.data(), n);
    g_farewell_length[next] = static_cast<sig_atomic_t>(n);
    // The bytes are in place before a handler can see the new buffer.
    std::atomic_signal_fence(std::memory_order_release);
    g_farewell_current = next;
}

TerminalEvents StandardTerminal::take_events() {
    TerminalEvents events;
    // Each flag is cleared only once it has been seen set, so an event noted meanwhile
    // is reported now or next time, never lost.
    if (g_resized) {
        g_resized = 0;
        events.resized = true;
    }
    if (g_resumed) {
        g_resumed = 0;
        events.resumed = true;
    }
    return events;
}

int terminal_event_descriptor() { return g_event_read; }

void ignore_file_size_limit_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void report_closed_pipes_as_errors() {
    struct sigaction found {};
    g_closed_pipe_ignored = sigaction(SIGPIPE, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
    std::signal(SIGPIPE, SIG_IGN);
}

bool closed_pipe_ends_quietly() { return !g_closed_pipe_ignored; }

void act_on_break_keys(std::span<const std::uint8_t> bytes) {
    if (!g_break_keys || !g_changed) return;
    for (std::uint8_t byte : bytes) {
        if (byte == _POSIX_VDISABLE) continue;
        if (byte == g_interrupt_key) raise(SIGINT);
        else if (byte == g_quit_key) raise(SIGQUIT);
    }
}

void end_out_of_memory(const char* line) {
    write_farewell();
    if (g_changed) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_user);
    }
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    _exit(1);
}

void end_as_closed_pipe() {
    set_default(SIGPIPE);
    unblock(SIGPIPE);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // where the signal did not end it
}

}  // namespace platform::posix
