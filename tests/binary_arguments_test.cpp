// The shindan binary's command line: a wrong argument named before the usage line with
// status 2, --version and --help with what they print, and their answer on a full disk.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/process_child.hpp"

namespace {

using process::Outcome;
using process::Stream;
using support::binary;
using support::Fd;
using support::PrintTo;

// ---- Arguments ---------------------------------------------------------------------------

// A wrong command line is named on standard error, the usage line follows, status 2; the
// screens never start.
struct ArgumentsCase {
    const char* name;
    // What follows the program's name: the test puts the binary's path in front. An empty string
    // in here still counts as an argument.
    std::vector<std::string> args;
    // Kept without its newline, which the test adds when it builds the expected text.
    std::string message;  // the first line on standard error
};

// Ends in its own newline, because the wrong-argument test compares standard error as a whole and
// the help test takes this as the exact start of standard output.
constexpr const char* usage_line = "usage: shindan [--help | --version]\n";

// Carries the parameter for TEST_P alone. The plain TEST cases below share the suite's name but
// derive from testing::Test, so they run once each and not per table entry.
class Arguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, AreNamedBeforeTheUsageLineWithStatusTwo) {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    // The keys "zm" would lead a started program through the closing page to status 0, so an
    // argument accepted by mistake shows up as a wrong status and output.
    const Outcome run = process::run(argv, "zm");
    EXPECT_FALSE(run.timed_out);
    // The status means something only after a normal exit, so the test stops here if a signal
    // ended the program.
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Equality, not a search: for the case "word" the whole of standard error is "shindan: unknown
    // argument 'foo'", a newline and the usage line, with nothing before, between or after.
    EXPECT_EQ(run.err, GetParam().message + "\n" + usage_line);
}

// An unrecognized first argument is "unknown", and only that one is named: "a z" reports 'a'.
// Anything after a valid --help or --version is "unexpected", and the valid option then prints
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    Argv, Arguments,
    testing::Values(ArgumentsCase{"word", {"foo"}, "shindan: unknown argument 'foo'"},
                    ArgumentsCase{"unknown_option", {"--bogus"}, "shindan: unknown argument '--bogus'"},
                    ArgumentsCase{"short_option", {"-h"}, "shindan: unknown argument '-h'"},
                    ArgumentsCase{"empty_string", {""}, "shindan: unknown argument ''"},
                    ArgumentsCase{"two_keys", {"a", "z"}, "shindan: unknown argument 'a'"},
                    ArgumentsCase{"help_and_more", {"--help", "x"}, "shindan: unexpected argument 'x'"},
                    ArgumentsCase{"version_twice", {"--version", "--version"},
                                  "shindan: unexpected argument '--version'"},
                    // Only the whole word: no prefix or longer spelling stands for it.
                    ArgumentsCase{"version_prefix_v", {"--v"}, "shindan: unknown argument '--v'"},
                    ArgumentsCase{"version_prefix_ver", {"--ver"}, "shindan: unknown argument '--ver'"},
                    ArgumentsCase{"version_prefix_versio", {"--versio"}, "shindan: unknown argument '--versio'"},
                    ArgumentsCase{"version_longer", {"--versions"}, "shindan: unknown argument '--versions'"},
                    ArgumentsCase{"version_with_value", {"--version=1"}, "shindan: unknown argument '--version=1'"},
                    ArgumentsCase{"help_prefix_h", {"--h"}, "shindan: unknown argument '--h'"},
                    ArgumentsCase{"help_prefix_hel", {"--hel"}, "shindan: unknown argument '--hel'"}),
    support::case_name);

TEST(Arguments, VersionIsOneLineAndEnds) {
    const Outcome run = process::run({binary, "--version"}, "zm");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string digits = "0123456789.";
    // "shindan " takes indexes 0 to 7, so the version starts at 8, and the first byte that is
    // neither digit nor dot must be the final newline. For "shindan 1.2\n", 12 bytes long, that is
    // index 11. A size above 9 rules out an empty version.
    EXPECT_TRUE(run.out.starts_with("shindan ") && run.out.ends_with("\n") &&
                run.out.find_first_not_of(digits, 8) == run.out.size() - 1 && run.out.size() > 9)
        << run.out;
}

// The answer is flushed before the status is chosen: a full disk is status 1 and one line,
// not a silent status 0.
TEST(Arguments, UnwritableAnswerIsStatus1) {
    for (const char* argument : {"--version", "--help"}) {
        // On Linux /dev/full opens normally but fails writes with ENOSPC. O_CLOEXEC keeps this
        // extra descriptor from passing through exec to the program, which should have it only as
        // standard output.
        Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_GE(full.fd, 0);
        const Outcome run = process::run({binary, argument}, "", Stream::descriptor(full.fd));
        ASSERT_TRUE(run.exited) << argument << ": ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1) << argument;
        EXPECT_EQ(run.err, "shindan: cannot write to standard output: No space left on device\n") << argument;
    }
}

TEST(Arguments, HelpTellsKeysAndStatuses) {
    const Outcome run = process::run({binary, "--help"}, "zm");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with(usage_line)) << run.out;
    // Escape begins the terminal control sequences the screens send, so help text without that
    // byte shows no screen was drawn.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "the screens started";
    // Every screen's keys, every exit status and the manual, in lines a terminal shows whole.
    for (const char* line : {"  main menu             a self-diagnosis, b c d reference pages, z closing page\n",
                             "  questions             0 to 3; any other key: the work-finished prompt\n",
                             "  Return confirmations  Return goes on; any other key ends the program\n",
                             "  age group             1 2 3; any other key: back to the main menu\n",
                             "  work-finished prompt  w back to the main menu\n",
                             "  reference pages       m back to the main menu\n",
                             "  closing page          m ends the program\n",
                             "  Ctrl-C                ends the program at any moment\n",
                             "  Ctrl-L                draws the screen again (on a terminal)\n",
                             "Exit status: 0 on every way out above and after --help or --version;\n",
                             "1, with one line on standard error, when standard output cannot be written,\n",
                             "2 for a wrong argument or SHINDAN_AMBIGUOUS_WIDTH. A closed pipe ends it\n",
                             "Environment: SHINDAN_AMBIGUOUS_WIDTH=1 or 2 states how many columns the\n",
                             "\nManual: man shindan (in Japanese under a Japanese locale).\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << "no line " << line << "in\n" << run.out;
    // The closing newline matters to the loop below, which measures only lines that end in one:
    // without it the last line would go unchecked.
    EXPECT_TRUE(run.out.ends_with(".\n")) << run.out;
    std::size_t from = 0;
    // The length leaves out the newline: the usage line has its newline at index 35, so it counts
    // 35 and the next line starts at 36. The limit of 79 keeps a line short of the last column of
    // an 80-column terminal.
    for (std::size_t end; (end = run.out.find('\n', from)) != std::string::npos; from = end + 1)
        EXPECT_LE(end - from, 79u) << run.out.substr(from, end - from);
}

}  // namespace
