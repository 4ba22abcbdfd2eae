// shindan: program entry. Sets up the console on standard input and output, runs the
// screens from the main menu on, and gives the terminal back however the run ends.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <unistd.h>
#include <vector>

#include "console/fd_io.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/terminal_probe.hpp"
#include "shell/arguments.hpp"
#include "shell/screens.hpp"

int main(int argc, char** argv) {
    if (argc > 1) return answer_arguments(argc, argv);
    // A closed pipe is reported like any other failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    const bool keyboard = ::isatty(STDIN_FILENO) == 1;
    const bool watched = ::isatty(STDOUT_FILENO) == 1;

    if (watched) {
        const WindowSize size = window_size(STDOUT_FILENO);
        if (!large_enough(size)) {
            std::fprintf(stderr, "shindan: the terminal must be at least %dx%d (columns x rows); it is %dx%d\n",
                         Renderer::columns, Renderer::rows, size.columns, size.rows);
            return 1;
        }
    }

    std::optional<TerminalModes> modes;
    // Handlers first: a signal that comes while the modes are being switched still finds
    // them there to give the modes back.
    install_signal_handlers();
    if (keyboard) modes.emplace(STDIN_FILENO);

    FdOutput fd_out(STDOUT_FILENO);
    FdKeySource keys(STDIN_FILENO);
    std::optional<Renderer> renderer;
    RunOutcome outcome{Ending::program_ended};
    try {
        if (watched) {
            std::setlocale(LC_CTYPE, "");
            const TerminalCharset charset = charset_for_codeset(nl_langinfo(CODESET));
            AmbiguousWidth ambiguous = AmbiguousWidth::unknown;
            if (charset == TerminalCharset::utf8 && keyboard) {
                std::vector<std::uint8_t> early_keys;
                ambiguous = probe_ambiguous_width(STDIN_FILENO, fd_out, early_keys);
                keys.put_back(early_keys);
                if (ambiguous == AmbiguousWidth::unknown) keys.expect_late_position_report();
            }
            renderer.emplace(fd_out, charset, ambiguous);
        }
        SleepPacer typing(typing_pause_per_pair);
        NoPause unwatched;
        ByteOutput& out = renderer ? static_cast<ByteOutput&>(*renderer) : fd_out;
        Console console(out, keys, watched ? static_cast<Pacer&>(typing) : unwatched, keyboard);
        outcome = run_session(console);
    } catch (const OutputFailed& failure) {
        outcome = {Ending::output_failed, failure.error};
    }
    modes.reset();
    if (outcome.ending == Ending::output_failed) {
        std::fprintf(stderr, "shindan: cannot write to standard output: %s\n", std::strerror(outcome.error));
        return 1;
    }
    return 0;
}
