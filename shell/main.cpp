// shindan: program entry. Sets up the console on standard input and output, runs the
// screens from the main menu on, and gives the terminal back however the run ends.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "console/fd_io.hpp"
#include "console/terminal.hpp"
#include "shell/screens.hpp"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s (takes no arguments)\n", argv[0]);
        return 2;
    }
    // A closed pipe is reported like any other failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    const bool keyboard = ::isatty(STDIN_FILENO) == 1;
    const bool watched = ::isatty(STDOUT_FILENO) == 1;

    std::optional<TerminalModes> modes;
    if (keyboard) modes.emplace(STDIN_FILENO);
    install_signal_handlers();

    FdOutput out(STDOUT_FILENO);
    FdKeySource keys(STDIN_FILENO);
    SleepPacer typing(typing_pause_per_pair);
    NoPause unwatched;
    Console console(out, keys, watched ? static_cast<Pacer&>(typing) : unwatched, keyboard);

    const RunOutcome outcome = run_session(console);
    modes.reset();
    if (outcome.ending == Ending::output_failed) {
        std::fprintf(stderr, "shindan: cannot write to standard output: %s\n", std::strerror(outcome.error));
        return 1;
    }
    return 0;
}
