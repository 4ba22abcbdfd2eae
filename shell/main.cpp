// shindan: program entry on POSIX systems. The one place that picks the platform: it
// builds the POSIX parts and hands them to the portable program.
#include "platform/posix/posix.hpp"
#include "shell/arguments.hpp"
#include "shell/program.hpp"

int main(int argc, char** argv) {
    if (argc > 1) return answer_arguments(argc, argv);
    platform::posix::report_closed_pipes_as_errors();
    platform::posix::StandardTerminal terminal;
    platform::posix::FdOutput output(platform::posix::standard_output);
    platform::posix::FdInput input(platform::posix::standard_input);
    platform::posix::MonotonicSleeper sleeper;
    const platform::posix::GettextMessages messages;
    return run_program({terminal, output, input, sleeper, messages});
}
