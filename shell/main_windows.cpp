// shindan: program entry on Windows. The one place that picks the platform there: it
// builds the Windows parts and hands them to the portable program.
#include "platform/windows/windows.hpp"
#include "shell/arguments.hpp"
#include "shell/program.hpp"

int main(int argc, char** argv) {
    platform::windows::use_binary_standard_streams();
    if (argc > 1) return answer_arguments(argc, argv);
    platform::windows::ConsoleTerminal terminal;
    platform::windows::HandleOutput output(platform::windows::standard_output());
    platform::windows::HandleInput input(platform::windows::standard_input(), terminal);
    platform::windows::TimerSleeper sleeper;
    const platform::windows::EnglishMessages messages;
    return run_program({terminal, output, input, sleeper, messages});
}
