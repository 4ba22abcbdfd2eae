// shindan: program entry on POSIX systems. The one place that picks the platform: it
// builds the POSIX parts and hands them to the portable program.
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix.hpp"
#include "shell/arguments.hpp"
#include "shell/program.hpp"

namespace {

// The locale's language, as setlocale would choose it.
bool japanese_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const platform::posix::GettextMessages messages;
    if (argc > 1) return answer_arguments(argc, argv, messages);
    platform::posix::report_closed_pipes_as_errors();
    platform::posix::StandardTerminal terminal;
    platform::posix::FdOutput output(platform::posix::standard_output);
    platform::posix::FdInput input(platform::posix::standard_input);
    platform::posix::MonotonicSleeper sleeper;
    const ProgramExit exit = run_program(
        {terminal, output, input, sleeper, messages, std::getenv("TERM"), std::getenv("NO_COLOR"), japanese_locale(),
                     std::getenv("SHINDAN_AMBIGUOUS_WIDTH")});
    if (exit.reader_gone) platform::posix::end_as_closed_pipe();
    return exit.status;
}
