// The signals that could leave the terminal in the program's modes, and their handlers.
// The handlers call only the steps of terminal_state.hpp and sigaction, sigprocmask,
// sigpending, setrlimit, prctl, raise and _exit, all safe in a handler.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/posix/posix.hpp"
#include "platform/posix/terminal_state.hpp"

namespace platform::posix {

using namespace terminal_state;

namespace {

bool g_closed_pipe_ignored = false;  // SIGPIPE was ignored when the program started
// The handler for SIGCONT has stood down until the program has seen the resumption.
volatile sig_atomic_t g_continue_stood_down = 0;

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
// Of those, what the program's own code raises when it goes wrong, a handler's included.
constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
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
// terminal back. No handler runs inside another (but for a fault, which ends the run), so
// one handler's depth is all it ever holds.
alignas(16) char g_handler_stack[64 * 1024];
stack_t g_saved_stack{};
bool g_stack_set = false;

void change_mask(int how, int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(how, &set, nullptr);
}

bool is_pending(int sig) {
    sigset_t set;
    sigemptyset(&set);
    return sigpending(&set) == 0 && sigismember(&set, sig) == 1;
}

void set_default(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// What a handler holds while it runs: every other signal of the program's (so none comes
// in between), but not the faults; and the terminal's stops for a background job, so a
// handler never stops with an ending signal held (the steps leave the terminal alone
// while it is another job's).
void add_held_signals(sigset_t& set) {
    for (int sig : ending_signals) sigaddset(&set, sig);
    for (int sig : other_signals) sigaddset(&set, sig);
    for (int sig : fault_signals) sigdelset(&set, sig);
    sigaddset(&set, SIGTTIN);
    sigaddset(&set, SIGTTOU);
}

void no_core() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    // Where cores are piped to a program (systemd-coredump, apport) the kernel ignores
    // the limit; a process that is not dumpable gets no core anywhere.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    add_held_signals(action.sa_mask);
    action.sa_flags = SA_RESTART | (g_stack_set ? SA_ONSTACK : 0);
    sigaction(sig, &action, nullptr);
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
    change_mask(SIG_UNBLOCK, sig);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action ends the process
}

void on_suspend(int) {
    const int saved_errno = errno;
    write_farewell();
    restore_user_modes();
    // One stop, by the default action. A SIGCONT already waiting came after the stop was
    // asked for: the run goes on. Raised while held, the stop is pending, and a SIGCONT
    // from then on takes it away; otherwise it comes when released.
    set_default(SIGTSTP);
    if (!is_pending(SIGCONT)) raise(SIGTSTP);
    change_mask(SIG_UNBLOCK, SIGTSTP);  // stopped here until continued
    // A SIGTSTP from now on waits until this handler has returned, rather than run it
    // again inside itself.
    change_mask(SIG_BLOCK, SIGTSTP);
    install(SIGTSTP, on_suspend);
    take_over();
    note_event(resumed);
    errno = saved_errno;
}

// Also after a stop the program did not see (SIGSTOP): the shell may have changed the
// modes, and written over the screen. The handler then stands down until the program has
// seen the resumption (rearm_resumption), so a storm of SIGCONT costs one take-over for
// each time the program looks, not one for each signal, which could keep the program from
// ever getting past its handler.
void on_continue(int) {
    const int saved_errno = errno;
    set_default(SIGCONT);
    g_continue_stood_down = 1;
    take_over();
    note_event(resumed);
    errno = saved_errno;
}

void on_window_change(int) {
    const int saved_errno = errno;
    note_event(resized);
    errno = saved_errno;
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

}  // namespace

namespace terminal_state {

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    add_held_signals(held);
    sigprocmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void take_signals(bool events, bool window_changes) {
    stack_t stack{};
    stack.ss_sp = g_handler_stack;
    stack.ss_size = sizeof g_handler_stack;
    g_stack_set = ::sigaltstack(&stack, &g_saved_stack) == 0;
    take_signal(SIGINT, on_break);
    for (int sig : ending_signals) take_signal(sig, on_ending);
    take_signal(SIGTSTP, on_suspend);
    if (events) take_signal(SIGCONT, on_continue);
    if (events && window_changes) take_signal(SIGWINCH, on_window_change);
    take_signal(SIGXFSZ, SIG_IGN);
}

void give_signals_back() {
    for (std::size_t i = g_saved_count; i > 0; --i) sigaction(g_saved[i - 1].sig, &g_saved[i - 1].action, nullptr);
    g_saved_count = 0;
    g_continue_stood_down = 0;
    if (g_stack_set) ::sigaltstack(&g_saved_stack, nullptr);
    g_stack_set = false;
}

void rearm_resumption() {
    if (!g_continue_stood_down) return;
    const SignalsHeld held;
    g_continue_stood_down = 0;
    // A stop meanwhile went unseen (the handler stood down): the modes are taken over
    // again all the same.
    take_over();
    install(SIGCONT, on_continue);
}

}  // namespace terminal_state

void unblock_signals() {
    sigset_t found;
    if (sigprocmask(SIG_SETMASK, nullptr, &found) != 0) return;
    sigset_t release;
    sigemptyset(&release);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&found, sig) != 1) continue;
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&release, sig);
    }
    sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

void ignore_file_size_limit_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void report_closed_pipes_as_errors() {
    struct sigaction found {};
    g_closed_pipe_ignored = sigaction(SIGPIPE, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
    std::signal(SIGPIPE, SIG_IGN);
}

bool closed_pipe_ends_quietly() { return !g_closed_pipe_ignored; }

void act_on_break_keys(std::span<const std::uint8_t> bytes) {
    if (!break_keys || !changed) return;
    for (std::uint8_t byte : bytes) {
        if (byte == _POSIX_VDISABLE) continue;
        if (byte == interrupt_key) raise(SIGINT);
        else if (byte == quit_key) raise(SIGQUIT);
    }
}

void end_out_of_memory(const char* line) {
    write_farewell();
    discard_typed_keys();
    restore_user_modes();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    _exit(1);
}

void end_as_closed_pipe() {
    set_default(SIGPIPE);
    change_mask(SIG_UNBLOCK, SIGPIPE);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // where the signal did not end it
}

}  // namespace platform::posix
