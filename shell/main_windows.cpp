// shindan: program entry on Windows. The one place that picks the platform there: it
// builds the Windows parts and hands them to the portable program.
#include "shell/main_windows.hpp"

#include <cstdlib>
#include <map>
#include <string>

#include "shell/arguments.hpp"
#include "shell/program.hpp"
#include "shell/report.hpp"

namespace {

// English whatever the user's language: the console's code page decides how anything
// else would show, and English shows alike on every code page. A line on standard error
// ends the run: a keyboard break from then on keeps the status the program ends with.
// In a window that closes with the program (started by a double-click), each such line
// says that a key closes it, and the program waits for that key.
class WindowMessages final : public platform::Messages {
public:
    WindowMessages(platform::windows::ConsoleTerminal& terminal, bool own_window)
        : terminal_(terminal), own_window_(own_window) {}

    const char* translate(const char* english) const override { return english; }
    const char* error_line(const char* english) const override {
        said_ = true;
        terminal_.run_over();
        if (!own_window_) return english;
        std::string& line = lines_[english];
        if (line.empty()) {
            line = english;
            const std::size_t end = line.ends_with('\n') ? line.size() - 1 : line.size();
            line.insert(end, "; press a key to close this window");
        }
        return line.c_str();
    }
    bool said() const { return said_; }

private:
    platform::windows::ConsoleTerminal& terminal_;
    bool own_window_;
    mutable std::map<const char*, std::string> lines_;
    mutable bool said_ = false;
};

}  // namespace

int run_windows(int argc, char** argv, const ConsoleCalls& calls) {
    platform::windows::use_binary_standard_streams();
    if (argc > 1) return answer_arguments(argc, argv, platform::EnglishMessages{});
    platform::windows::ConsoleTerminal terminal(calls.set_mode);
    const bool own_window = platform::windows::alone_on_own_console(calls.list_processes);
    const WindowMessages messages(terminal, own_window);
    int status = 0;
    // Without virtual-terminal processing every sequence would show as text: refused as
    // TERM=dumb is on a POSIX terminal, before anything is drawn or changed.
    if (!terminal.interprets_sequences()) {
        report(messages, platform::windows::legacy_console_message);
        status = 1;
    } else {
        platform::windows::HandleOutput output(platform::windows::standard_output());
        platform::windows::HandleInput input(platform::windows::standard_input(), terminal);
        platform::windows::TimerSleeper sleeper;
        // TERM is left out: the console itself says whether it interprets the sequences
        // (above), and a TERM=dumb left over from elsewhere would refuse one that does.
        const ProgramExit exit = run_program({terminal, output, input, sleeper, messages, nullptr, std::getenv("NO_COLOR"),
                                              platform::windows::japanese_user_language(),
                                              std::getenv("SHINDAN_AMBIGUOUS_WIDTH")});
        // No signal can end a Windows process: the closed pipe's status is given as a number.
        status = exit.reader_gone ? platform::windows::closed_pipe_status : exit.status;
    }
    terminal.end_breaks_with(status);
    if (own_window && messages.said()) platform::windows::wait_for_key();
    return status;
}

// A test builds the program without its main() to call run_windows itself.
#ifndef SHINDAN_WITHOUT_MAIN
int main(int argc, char** argv) { return run_windows(argc, argv); }
#endif
