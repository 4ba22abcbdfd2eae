#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/posix/posix.hpp"

namespace platform::posix {

namespace {

// What the signal handlers need, set before they are installed. Handlers only call
// tcsetattr, signal, sigprocmask, setrlimit, prctl, raise and _exit: all safe there.
termios g_user{};
termios g_single_key{};
volatile sig_atomic_t g_changed = 0;

void restore_user_modes() {
    if (g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_user);
}

void take_over() {
    if (g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_single_key);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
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

void on_break(int) {
    restore_user_modes();
    _exit(0);
}

void on_fatal(int sig) {
    restore_user_modes();
    if (sig == SIGQUIT) no_core();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action ends the process
}

void on_suspend(int) {
    restore_user_modes();
    signal(SIGTSTP, SIG_DFL);
    unblock(SIGTSTP);
    raise(SIGTSTP);  // stops here until fg
    signal(SIGTSTP, on_suspend);
    take_over();
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

StandardTerminal::StandardTerminal()
    : input_is_terminal_(::isatty(STDIN_FILENO) != 0), output_is_terminal_(::isatty(STDOUT_FILENO) != 0) {
    // Handlers first: a signal that comes while the modes are being switched still finds
    // them there to give the modes back.
    handle(SIGINT, on_break);
    handle(SIGTERM, on_fatal);
    handle(SIGHUP, on_fatal);
    handle(SIGQUIT, on_fatal);
    handle(SIGTSTP, on_suspend);
}

StandardTerminal::~StandardTerminal() { give_back(); }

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
    if (::tcgetattr(STDIN_FILENO, &user) != 0) return;
    termios single_key = user;
    single_key.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    single_key.c_lflag |= ISIG;
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    g_user = user;
    g_single_key = single_key;
    g_changed = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &single_key) != 0) g_changed = 0;
}

void StandardTerminal::give_back() {
    restore_user_modes();
    g_changed = 0;
}

bool StandardTerminal::same_terminal() const {
    if (!input_is_terminal_ || !output_is_terminal_) return false;
    struct stat in {}, out {};
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    return in.st_rdev == out.st_rdev;
}

void StandardTerminal::set_farewell(std::span<const std::uint8_t>) {}

TerminalEvents StandardTerminal::take_events() { return {}; }

void report_closed_pipes_as_errors() { std::signal(SIGPIPE, SIG_IGN); }

void end_as_closed_pipe() {
    signal(SIGPIPE, SIG_DFL);
    unblock(SIGPIPE);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // not reached
}

}  // namespace platform::posix
