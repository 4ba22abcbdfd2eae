/*
 * Answers a command line that carries arguments and gives back the exit status for it. The first
 * argument selects the version or help text, and the answer is written only once nothing is found
 * to follow it. A wrong argument ends in status 2 with the usage line, a failed write in status 1,
 * and a written answer in 0. Complaints go through report, while the answer itself goes to
 * standard output.
 */
#include "shell/arguments.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/report.hpp"

namespace {

// Repeats the first line of the help text, so a new option has to be added to both.
constexpr const char* usage = "usage: shindan [--help | --version]\n";

// The adjacent literals join into one string, whose tail depends on _WIN32. The statuses listed
// must agree with those returned below, and on Windows with closed_pipe_status (141).
constexpr const char* help =
    "usage: shindan [--help | --version]\n"
    "\n"
    "An interactive self-diagnosis of male sexual function, in Japanese, for the\n"
    "console: seven questions give a score from 0 to 21 and one of five verdicts,\n"
    "with a table for the user's age group; three reference pages. The result is a\n"
    "rough self-assessment, not a medical diagnosis.\n"
    "Run it without arguments on a terminal of at least 80x24.\n"
    "\n"
    "Keys (one byte each, read without Return; upper case does not match):\n"
    "  main menu             a self-diagnosis, b c d reference pages, z closing page\n"
    "  questions             0 to 3; any other key: the work-finished prompt\n"
    "  Return confirmations  Return goes on; any other key ends the program\n"
    "  age group             1 2 3; any other key: back to the main menu\n"
    "  work-finished prompt  w back to the main menu\n"
    "  reference pages       m back to the main menu\n"
    "  closing page          m ends the program\n"
    "  Ctrl-C                ends the program at any moment\n"
    "  Ctrl-L                draws the screen again (on a terminal)\n"
    "\n"
    "Environment: SHINDAN_AMBIGUOUS_WIDTH=1 or 2 states how many columns the\n"
    "terminal gives ambiguous-width characters (the frames' corner among them)\n"
    "instead of asking it, for a terminal whose answer is wrong; NO_COLOR (set,\n"
    "not empty) turns colours off.\n"
    "\n"
#ifdef _WIN32
    // The Windows build: no signals, no manual page, and a console of its own kind.
    "Exit status: 0 on every way out above and after --help or --version;\n"
    "1, with one line on standard error, when standard output cannot be written,\n"
    "standard input cannot be read, or the console cannot show the screens\n"
    "(smaller than 80x24, the legacy console without virtual-terminal processing);\n"
    "2 for a wrong argument or SHINDAN_AMBIGUOUS_WIDTH; 141, quietly, when the\n"
    "reader of a pipe goes away.\n"
    "\n"
    "On Windows it runs in Windows Terminal and the console host; in Git Bash\n"
    "(mintty) start it with winpty. Ctrl-Break ends it as Ctrl-C does; Ctrl-Z and\n"
    "Ctrl-\\ are ordinary keys. More in README.txt and doc/windows.md in the zip.\n";
#else
    "Exit status: 0 on every way out above and after --help or --version;\n"
    "1, with one line on standard error, when standard output cannot be written,\n"
    "standard input cannot be read, or the terminal cannot show the screens\n"
    "(smaller than 80x24, TERM=dumb, a locale whose character set has no Japanese);\n"
    "2 for a wrong argument or SHINDAN_AMBIGUOUS_WIDTH. A closed pipe ends it\n"
    "quietly by SIGPIPE.\n"
    "\n"
    "Manual: man shindan (in Japanese under a Japanese locale).\n";
#endif

// The message takes the argument through its %s. The status is returned so that a caller can
// report and leave in one statement.
int usage_error(const platform::Messages& messages, const char* message, const char* argument) {
    report(messages, message, argument);
    report(messages, usage);
    return 2;
}

}  // namespace

// Needs argc of at least 2, because argv[1] is compared before argc is looked at.
int answer_arguments(int argc, char** argv, const platform::Messages& messages) {
    const char* answer = nullptr;
    // SHINDAN_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    if (std::strcmp(argv[1], "--version") == 0) answer = "shindan " SHINDAN_VERSION "\n";
    if (std::strcmp(argv[1], "--help") == 0) answer = messages.translate(help);
    if (answer == nullptr) return usage_error(messages, "shindan: unknown argument '%s'\n", argv[1]);
    // Checked before anything is printed: "--help extra" names "extra" and shows no help, while
    // "--bad extra" has already been refused for "--bad".
    if (argc > 2) return usage_error(messages, "shindan: unexpected argument '%s'\n", argv[2]);
    // fputs may only fill the buffer, so the flush is what brings out a failed write, such as one
    // to a full disk, while the status can still tell of it.
    if (std::fputs(answer, stdout) < 0 || std::fflush(stdout) != 0) {
        report(messages, "shindan: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
