#include "console/terminal.hpp"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the signal handlers need, set before they are installed. Handlers only call
// tcsetattr, signal, sigprocmask, setrlimit, prctl, raise and _exit: all safe there.
int g_fd = -1;
termios g_user{};
termios g_single_key{};
volatile sig_atomic_t g_changed = 0;

void give_back() {
    if (g_changed) ::tcsetattr(g_fd, TCSANOW, &g_user);
}

void take_over() {
    if (g_changed) ::tcsetattr(g_fd, TCSANOW, &g_single_key);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_break(int) {
    give_back();
    _exit(0);
}

void on_fatal(int sig) {
    give_back();
    if (sig == SIGQUIT) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // Where cores are piped to a program (systemd-coredump, apport) the kernel ignores
        // the limit; a process that is not dumpable gets no core anywhere.
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action ends the process
}

void on_suspend(int) {
    give_back();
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

TerminalModes::TerminalModes(int fd) {
    termios user{};
    if (::tcgetattr(fd, &user) != 0) return;
    termios single_key = user;
    single_key.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    single_key.c_lflag |= ISIG;
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    g_fd = fd;
    g_user = user;
    g_single_key = single_key;
    g_changed = 1;
    if (::tcsetattr(fd, TCSANOW, &single_key) != 0) {
        g_changed = 0;
        return;
    }
    active_ = true;
}

TerminalModes::~TerminalModes() { restore(); }

void TerminalModes::restore() {
    if (!active_) return;
    active_ = false;
    give_back();
    g_changed = 0;
}

void install_signal_handlers() {
    handle(SIGINT, on_break);
    handle(SIGTERM, on_fatal);
    handle(SIGHUP, on_fatal);
    handle(SIGQUIT, on_fatal);
    handle(SIGTSTP, on_suspend);
}
