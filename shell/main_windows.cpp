// shindan: program entry on Windows. The one place that picks the platform there: it
// builds the Windows parts and hands them to the portable program.
#include "shell/main_windows.hpp"

#include <cstdlib>

#include "shell/arguments.hpp"
#include "shell/program.hpp"
#include "shell/report.hpp"

int run_windows(int argc, char** argv, platform::windows::ModeSetter set_mode) {
    platform::windows::use_binary_standard_streams();
    // English whatever the user's language: the console's code page decides how anything
    // else would show, and English shows alike on every code page.
    const platform::EnglishMessages messages;
    if (argc > 1) return answer_arguments(argc, argv, messages);
    platform::windows::ConsoleTerminal terminal(set_mode);
    // Without virtual-terminal processing every sequence would show as text: refused as
    // TERM=dumb is on a POSIX terminal, before anything is drawn or changed.
    if (!terminal.interprets_sequences()) {
        report(messages, platform::windows::legacy_console_message);
        return 1;
    }
    platform::windows::HandleOutput output(platform::windows::standard_output());
    platform::windows::HandleInput input(platform::windows::standard_input(), terminal);
    platform::windows::TimerSleeper sleeper;
    const ProgramExit exit = run_program({terminal, output, input, sleeper, messages, std::getenv("TERM"),
                                          std::getenv("NO_COLOR"), platform::windows::japanese_user_language(),
                                          std::getenv("SHINDAN_AMBIGUOUS_WIDTH")});
    // No signal can end a Windows process: the closed pipe's status is given as a number.
    if (exit.reader_gone) return platform::windows::closed_pipe_status;
    return exit.status;
}

// A test builds the program without its main() to call run_windows itself.
#ifndef SHINDAN_WITHOUT_MAIN
int main(int argc, char** argv) { return run_windows(argc, argv, nullptr); }
#endif
