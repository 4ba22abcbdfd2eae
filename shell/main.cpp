// shindan: program entry on POSIX systems. The one place that picks the platform: it
// builds the POSIX parts and hands them to the portable program.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/posix.hpp"
#include "shell/arguments.hpp"
#include "shell/program.hpp"
#include "shell/report.hpp"

namespace {

// The locale's language, as setlocale would choose it.
bool japanese_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

constexpr const char* out_of_memory_english = "shindan: out of memory\n";
// Translated once the catalogue is in; until then the English. No allocation when used.
const char* g_out_of_memory = out_of_memory_english;

// Memory runs out only before the first screen (the screens allocate nothing): one line,
// status 1. Here rather than by an exception, which itself needs memory to be thrown.
void on_out_of_memory() { platform::posix::end_out_of_memory(g_out_of_memory); }

}  // namespace

int main(int argc, char** argv) {
    platform::posix::unblock_signals();
    platform::posix::ignore_file_size_limit_signal();
    std::set_new_handler(on_out_of_memory);
    const platform::posix::GettextMessages messages(argv[0]);
    g_out_of_memory = messages.translate(out_of_memory_english);
    if (argc > 1) return answer_arguments(argc, argv, messages);
    platform::posix::report_closed_pipes_as_errors();
    platform::posix::StandardTerminal terminal;
    if (const int error = terminal.event_pipe_error(); error != 0) {
        report(messages, "shindan: cannot watch the terminal for changes: %s\n", std::strerror(error));
        return 1;
    }
    if (!terminal.reach_foreground()) {
        report(messages, "shindan: the terminal belongs to another job: run the program in the foreground\n");
        return 1;
    }
    platform::posix::FdOutput output(platform::posix::standard_output);
    platform::posix::FdInput input(platform::posix::standard_input);
    platform::posix::MonotonicSleeper sleeper;
    const ProgramExit exit = run_program(
        {terminal, output, input, sleeper, messages, std::getenv("TERM"), std::getenv("NO_COLOR"), japanese_locale(),
                     std::getenv("SHINDAN_AMBIGUOUS_WIDTH")});
    if (exit.reader_gone) platform::posix::end_as_closed_pipe();
    return exit.status;
}
