// shindan: program entry on Windows. The one place that picks the platform there: it
// builds the Windows parts and hands them to the portable program.
#include <cstdlib>

#include "platform/windows/windows.hpp"
#include "shell/arguments.hpp"
#include "shell/program.hpp"

int main(int argc, char** argv) {
    platform::windows::use_binary_standard_streams();
    // English whatever the user's language: the console's code page decides how anything
    // else would show, and English shows alike on every code page.
    const platform::EnglishMessages messages;
    if (argc > 1) return answer_arguments(argc, argv, messages);
    platform::windows::ConsoleTerminal terminal;
    platform::windows::HandleOutput output(platform::windows::standard_output());
    platform::windows::HandleInput input(platform::windows::standard_input(), terminal);
    platform::windows::TimerSleeper sleeper;
    const ProgramExit exit = run_program({terminal, output, input, sleeper, messages, std::getenv("TERM"),
                                          std::getenv("NO_COLOR"), platform::windows::japanese_user_language()});
    // No signal can end a Windows process: the closed pipe's status is given as a number.
    if (exit.reader_gone) return platform::windows::closed_pipe_status;
    return exit.status;
}
