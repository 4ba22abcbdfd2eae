// The shindan binary as a user or a script meets it: keys on a pipe or in a file, output to
// a pipe, a file, a full disk or a closed pipe, command-line arguments, and a
// pseudo-terminal (a tmux pane) with its terminal modes.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/golden.hpp"
#include "support/process_child.hpp"
#include "support/process_tmux.hpp"
#include "support/screen_ends.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::string_literals;
using process::Outcome;
using process::Stream;
using support::Fd;
using support::PrintTo;
using support::read_file;
using support::TempDir;

const std::string binary = SHINDAN_BINARY;

// ---- Bytes the program sends ------------------------------------------------------------

constexpr std::string_view bel = "\x07";
const std::string entry_control = "\x1b[?7h";  // ESC, then the entry control: auto-wrap on
const std::string exit_control = "\x1b[?25h";  // ESC, then the exit control: cursor visible
const std::string erase = "\x1b[2J";
const std::string attributes_off = "\x1b[0m";

// The closing prompt at its place, as the closing page's table ends.
std::string closing_prompt_placed() {
    const Step& move = support::first_step(content::closing_layout, StepKind::move);
    return "\x1b[" + std::to_string(move.pos.row) + ";" + std::to_string(move.pos.col) + "H" +
           std::string(support::last_text_step(content::closing_layout).text);
}
const std::string closing_end = closing_prompt_placed();

// The screens as recorded (tests/golden): what the program sends between two key reads.
const std::string& main_menu_bytes() { return golden::stream("shell", "menu"); }
const std::string& closing_page_bytes() { return golden::stream("shell", "closing_page"); }
const std::string& work_finished_prompt() { return golden::stream("shell", "work_finished_prompt"); }
const std::string& question_1_page() { return golden::stream("questionnaire", "question_1"); }
const std::string& confirmation_2() { return golden::stream("questionnaire", "confirmation_2"); }
const std::string& score_rest() { return golden::stream("results", "score_rest"); }  // after the search number
const std::string& age_question() { return golden::stream("results", "age_group_question"); }

std::string score_screen(std::string_view search_number) {
    return golden::stream("results", "score_lead") + std::string(search_number) + score_rest();
}
const std::string& verdict(std::string_view category) {
    return golden::stream("results", "verdict_" + std::string(category));
}

// ---- Helpers -----------------------------------------------------------------------------

std::size_t count(std::string_view haystack, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The last n bytes (all of them when there are fewer), so a failed comparison shows them.
std::string tail(const std::string& s, std::size_t n) { return s.substr(s.size() - std::min(n, s.size())); }

// Whether text holds word between blanks or semicolons (as in the listing of stty -a).
bool has_word(const std::string& text, std::string_view word) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(" \t\n;", start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

Outcome run_with_keys(std::string_view keys) { return process::run({binary}, keys); }

void expect_clean_exit(const Outcome& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// ---- A whole session, byte for byte ----------------------------------------------------

TEST(PipedSession, MenuAndClosingPageBytes) {
    const Outcome run = run_with_keys("zm");
    expect_clean_exit(run);
    const std::string& out = run.out;

    EXPECT_TRUE(golden::same_bytes(out, main_menu_bytes() + closing_page_bytes()));

    // The closing page: attributes off, erase, the closing prose from the top-left cell,
    // bell, exit control, the prompt at its place; nothing after it.
    const std::string page_start = attributes_off + erase;
    const std::string page_end = std::string(bel) + exit_control + closing_end;
    const std::size_t prose_size = content::closing_text.size();
    ASSERT_EQ(out.size(), main_menu_bytes().size() + page_start.size() + prose_size + page_end.size());
    EXPECT_EQ(out.substr(main_menu_bytes().size(), page_start.size()), page_start);
    EXPECT_EQ(tail(out, page_end.size()), page_end);

    // The prose as its table has it, with no control byte.
    const std::string prose = out.substr(main_menu_bytes().size() + page_start.size(), prose_size);
    EXPECT_EQ(prose.find_first_of("\x1b\x07"), std::string::npos);
    EXPECT_EQ(prose, content::closing_text);
}

// Key sequences through the menu and the closing page, counted by what each drawing sends
// once: the entry control (a menu drawing), the bell, the closing prompt.
struct MenuCase {
    const char* name;
    std::string keys;
    std::size_t menus;
    std::size_t bells;
    std::size_t closing_pages;
};

class PipedMenu : public testing::TestWithParam<MenuCase> {};

TEST_P(PipedMenu, DrawsEachScreenAndEndsAtTheClosingPrompt) {
    const MenuCase& c = GetParam();
    const Outcome run = run_with_keys(c.keys);
    expect_clean_exit(run);
    EXPECT_TRUE(run.out.starts_with(entry_control + erase + attributes_off));
    EXPECT_EQ(count(run.out, entry_control), c.menus);
    EXPECT_EQ(count(run.out, bel), c.bells);
    EXPECT_EQ(count(run.out, closing_page_bytes()), c.closing_pages);
    EXPECT_EQ(count(run.out, exit_control), c.closing_pages);
    // A wrong key at the menu: the bell, then the whole menu again from the entry control.
    EXPECT_EQ(count(run.out, std::string(bel) + main_menu_bytes()), c.menus - 1);
    // Nothing follows the last closing prompt: on a pipe the "m" is not echoed.
    EXPECT_EQ(tail(run.out, closing_end.size()), closing_end);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PipedMenu,
    testing::Values(MenuCase{"z_m", "zm", 1, 1, 1},
                    MenuCase{"wrong_key_x_then_z_m", "xzm", 2, 2, 1},
                    MenuCase{"upper_case_A_wrong", "Azm", 2, 2, 1},
                    MenuCase{"return_is_a_wrong_key", "\rzm", 2, 2, 1},
                    MenuCase{"digit_space_wrong", "1 zm", 3, 3, 1},
                    MenuCase{"upper_case_M_redraws", "zMm", 1, 2, 2},
                    MenuCase{"keys_after_final_m", "zmab", 1, 1, 1}),
    support::case_name);

// Runs that stop at a key read, because the input ends there or a key other than Return
// answers a Return confirmation: status 0, and the output stops right after the screen
// that was waiting. Whole self-diagnoses (seven answers, the score screen, the verdict,
// the age group) also show their search number once and their verdict once.
struct StopCase {
    const char* name;
    std::string keys;
    std::function<std::string()> last_bytes;  // read from the recordings when the case runs
    std::size_t menus;
    std::string score = {};    // the search number on the score screen, if one is shown
    const char* verdict = "";  // the verdict whose headline and lines the screen shows
};

class PipedStop : public testing::TestWithParam<StopCase> {};

TEST_P(PipedStop, EndsWithStatusZeroAndNothingAfterTheWaitingScreen) {
    const StopCase& c = GetParam();
    const Outcome run = run_with_keys(c.keys);
    expect_clean_exit(run);
    const std::string last_bytes = c.last_bytes();
    EXPECT_EQ(tail(run.out, last_bytes.size()), last_bytes);
    EXPECT_EQ(count(run.out, entry_control), c.menus);
    if (!c.score.empty()) {
        EXPECT_EQ(count(run.out, score_screen(c.score)), 1u);
        EXPECT_EQ(count(run.out, verdict(c.verdict)), 1u);
    }
}

// The bytes a case ends with, read from the recordings when it runs.
const auto menu_last = [] { return main_menu_bytes(); };
const auto question_1_last = [] { return question_1_page(); };
const auto confirmation_last = [] { return confirmation_2(); };
const auto prompt_last = [] { return work_finished_prompt(); };
const auto score_0_last = [] { return score_screen("0"); };

INSTANTIATE_TEST_SUITE_P(
    Keys, PipedStop,
    testing::Values(StopCase{"no_input_at_all", "", menu_last, 1},
                    StopCase{"end_after_wrong_key", "x", [] { return "\a" + main_menu_bytes(); }, 2},
                    StopCase{"end_at_question_1", "a", question_1_last, 1},
                    StopCase{"end_at_confirm", "a1", confirmation_last, 1},
                    StopCase{"end_at_finished", "a4", prompt_last, 1},
                    StopCase{"blanks_at_finished", "a4 \r", prompt_last, 1},
                    StopCase{"end_at_closing_page", "z", [] { return closing_page_bytes(); }, 1},
                    StopCase{"end_at_score_screen", "a0\r0\r0\r0\r0\r0\r0", score_0_last, 1},
                    StopCase{"letter_at_confirm", "a1x", confirmation_last, 1},
                    StopCase{"digit_at_confirm", "a12", confirmation_last, 1},
                    StopCase{"escape_at_confirm", "a1\x1bzm", confirmation_last, 1},
                    StopCase{"letter_at_score", "a0\r0\r0\r0\r0\r0\r0y", score_0_last, 1},
                    // 2+1+2+1+1+1+1 = 9, a message and a second Return, age group 2, "w": the menu again.
                    StopCase{"score_9_below_normal", "a2\r1\r2\r1\r1\r1\r1\r\r2w", menu_last, 2, "9", "below_normal"},
                    // All zeros: no message, so no second Return; the input ends at the age question.
                    StopCase{"score_0_abnormal", "a0\r0\r0\r0\r0\r0\r0\r", [] { return age_question(); }, 1, "0",
                             "abnormal"},
                    // All threes: 21, no message; age group 3, then "w".
                    StopCase{"score_21_normal", "a3\r3\r3\r3\r3\r3\r3\r3w", menu_last, 2, "21", "normal"},
                    // A wrong key at the age question: the bell, then the menu at once.
                    StopCase{"wrong_age_key", "a0\r0\r0\r0\r0\r0\r0\rx", [] { return std::string(bel) + main_menu_bytes(); },
                             2, "0", "abnormal"}),
    support::case_name);

TEST(WorkFinishedPrompt, RepeatsNoBell) {
    const Outcome run = run_with_keys("a4W");
    expect_clean_exit(run);
    // One bell for question 1, one for the wrong answer "4", none for "W".
    EXPECT_EQ(count(run.out, bel), 2u);
    EXPECT_EQ(tail(run.out, 2 * work_finished_prompt().size()), work_finished_prompt() + work_finished_prompt());
}



// At the work-finished prompt every byte on a pipe is a key: the codes 0 to 32, 127, 128
// and 253 to 255 are passed over, writing nothing, so "w" after one of them brings the
// menu at once; any other byte but "w" writes the prompt again first.
TEST(WorkFinishedPrompt, EveryByteOnAPipe) {
    const std::string before = main_menu_bytes() + question_1_page() + std::string(bel) + work_finished_prompt();
    for (int code = 0; code <= 255; ++code) {
        if (code == 'w') continue;
        SCOPED_TRACE(code);
        const bool blank = code <= 32 || code == 127 || code == 128 || code >= 253;
        const Outcome run = run_with_keys("a4"s + static_cast<char>(code) + "w");
        expect_clean_exit(run);
        EXPECT_TRUE(golden::same_bytes(run.out, before + (blank ? "" : work_finished_prompt()) + main_menu_bytes()));
    }
}

// The verdict for every search number, from the bands as documented, not from the
// program's own table: 0-4 abnormal, 5-8 intermediate, 9-11 below normal, 12-15
// functional, 16-21 normal, each shown by its headline; a message and the second
// confirmation for all but 0, 1, 7, 10, 14 and 21. The texts are the tables'. The real
// program, on a pipe.
TEST(Verdict, EveryScoreIsInItsBand) {
    const struct {
        int lowest, highest;
        Text headline;
    } bands[] = {
        // Typed two bytes at a time, so the odd trailing blank of two of them never comes.
        {0, 4, content::abnormal_verdict.front().text},   {5, 8, content::intermediate_verdict.front().text},
        {9, 11, content::below_normal_verdict.front().text}, {12, 15, content::functional_verdict.front().text},
        {16, 21, content::normal_verdict.front().text},
    };
    const std::set<int> without_message = {0, 1, 7, 10, 14, 21};
    const std::string second_confirmation(content::second_return_prompt.text);
    for (int n = 0; n <= 21; ++n) {
        SCOPED_TRACE(n);
        // Seven answers adding up to n, Return at the score screen, and at the second
        // confirmation where there is one; the input ends at the age question.
        std::string keys = "a";
        for (int i = 0, left = n; i < 7; ++i, left -= std::min(left, 3))
            keys += (i > 0 ? "\r" : "") + std::to_string(std::min(left, 3));
        const Text message = content::result_table[static_cast<std::size_t>(n)].preliminary_message;
        EXPECT_EQ(message.empty(), without_message.contains(n));
        keys += message.empty() ? "\r" : "\r\r";
        const Outcome run = run_with_keys(keys);
        expect_clean_exit(run);
        for (const auto& band : bands) {
            const std::string headline(band.headline.substr(0, support::typed_pairs(band.headline) * 2));
            const bool ours = band.lowest <= n && n <= band.highest;
            EXPECT_EQ(count(run.out, headline), ours ? 1u : 0u) << support::utf8(headline);
        }
        EXPECT_EQ(count(run.out, second_confirmation), message.empty() ? 0u : 1u);
        if (!message.empty()) {
            EXPECT_EQ(count(run.out, message), 1u) << support::utf8(message);
        }
        EXPECT_TRUE(run.out.ends_with(age_question()));
    }
}

// NO_COLOR as the terminal shows it (a tmux pane, each cell's rendition read back): no cell
// in a colour, the blinking entry still blinking; without it, the menu's colours.
std::vector<int> rendition_numbers(const std::string& screen) {
    std::vector<int> numbers;
    for (std::size_t at = screen.find("\x1b["); at != std::string::npos; at = screen.find("\x1b[", at + 2)) {
        const std::size_t end = screen.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || screen[end] != 'm') continue;
        std::string list = screen.substr(at + 2, end - at - 2);
        for (std::size_t from = 0; from <= list.size();) {
            std::size_t semicolon = list.find(';', from);
            if (semicolon == std::string::npos) semicolon = list.size();
            if (semicolon > from) numbers.push_back(std::stoi(list.substr(from, semicolon - from)));
            from = semicolon + 1;
        }
    }
    return numbers;
}

TEST(NoColour, NoCellInAColourInTmux) {
    if (!process::TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
    for (const bool no_colour : {false, true}) {
        SCOPED_TRACE(no_colour ? "NO_COLOR=1" : "without NO_COLOR");
        process::TmuxServer tmux((no_colour ? "env NO_COLOR=1 '" : "env -u NO_COLOR '") + binary + "'; sleep 30");
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_line(support::menu_end)) << tmux.screen();
        const std::vector<int> numbers = rendition_numbers(tmux.screen_with_renditions());
        // 30-38 and 90-97 a foreground colour, 40-48 and 100-107 a background one.
        const bool coloured = std::any_of(numbers.begin(), numbers.end(), [](int n) {
            return (n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107);
        });
        EXPECT_EQ(coloured, !no_colour);
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), 5), numbers.end()) << "nothing blinks";
    }
}

// ---- Files -------------------------------------------------------------------------------

// Keys from a file instead of a pipe, output into a file instead of a pipe: the same bytes.
struct FileCase {
    const char* name;
    bool keys_from_file;
    bool output_to_file;
};

class FileStreams : public testing::TestWithParam<FileCase> {};

TEST_P(FileStreams, GiveTheSameBytesAsPipes) {
    const FileCase& c = GetParam();
    const std::string keys = "a4wxzm";
    const Outcome reference = run_with_keys(keys);
    expect_clean_exit(reference);

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto keys_path = dir.path() / "keys";
    const auto out_path = dir.path() / "out";
    {
        std::ofstream(keys_path, std::ios::binary) << keys;
    }
    Fd keys_fd(c.keys_from_file ? ::open(keys_path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    Fd out_fd(c.output_to_file ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1);
    ASSERT_EQ(c.keys_from_file, keys_fd.fd >= 0);
    ASSERT_EQ(c.output_to_file, out_fd.fd >= 0);

    process::Child child({binary}, c.keys_from_file ? Stream::descriptor(keys_fd.fd) : Stream::pipe(),
                         c.output_to_file ? Stream::descriptor(out_fd.fd) : Stream::pipe());
    ASSERT_EQ(child.spawn_error(), 0);
    if (!c.keys_from_file) child.send(keys);
    const Outcome run = child.finish();
    expect_clean_exit(run);
    EXPECT_EQ(c.output_to_file ? read_file(out_path) : run.out, reference.out);
}

INSTANTIATE_TEST_SUITE_P(Streams, FileStreams,
                         testing::Values(FileCase{"keys_from_file", true, false},
                                         FileCase{"output_to_file", false, true},
                                         FileCase{"both_files", true, true}),
                         support::case_name);

// ---- Output faults -----------------------------------------------------------------------

struct FaultCase {
    const char* name;
    bool full_disk;  // otherwise a pipe whose reading end is already closed
    std::string report;
    bool pipe_signal_ignored = false;  // started with SIGPIPE ignored (trap '' PIPE)
};

class OutputFault : public testing::TestWithParam<FaultCase> {};

// A full disk is a failure, reported in one line with status 1; a pipe whose reader has
// gone ends the program quietly, as it ends every filter: by SIGPIPE. Started with SIGPIPE
// ignored, it keeps it so, and the closed pipe is a failed write like the full disk.
TEST_P(OutputFault, IsReportedOrEndsQuietlyForAClosedPipe) {
    const FaultCase& c = GetParam();
    int out = -1;
    if (c.full_disk) {
        out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        out = ends[1];
    }
    Fd out_fd(out);
    ASSERT_GE(out_fd.fd, 0);
    const std::vector<std::string> argv =
        c.pipe_signal_ignored ? std::vector<std::string>{"/bin/sh", "-c", "trap '' PIPE; exec \"$0\"", binary}
                              : std::vector<std::string>{binary};
    const Outcome run = process::run(argv, "zm", Stream::descriptor(out_fd.fd));
    EXPECT_FALSE(run.timed_out);
    if (c.full_disk || c.pipe_signal_ignored) {
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1);
    } else {
        ASSERT_FALSE(run.exited) << "exited with " << run.status;
        EXPECT_EQ(run.signal, SIGPIPE);
    }
    EXPECT_EQ(run.err, c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, OutputFault,
    testing::Values(FaultCase{"full_disk", true, "shindan: cannot write to standard output: No space left on device\n"},
                    FaultCase{"closed_pipe", false, ""},
                    FaultCase{"sigpipe_ignored", false,
                              "shindan: cannot write to standard output: Broken pipe\n", true}),
    support::case_name);

TEST(ClosedPipe, AtTheMenuEndsQuietly) {
    process::Child child({binary});
    ASSERT_EQ(child.spawn_error(), 0);
    ASSERT_TRUE(child.read_until(main_menu_bytes()));
    child.close_output();
    child.send("x");  // a wrong key: the bell is the next write
    const Outcome run = child.finish();
    EXPECT_FALSE(run.timed_out);
    ASSERT_FALSE(run.exited) << "exited with " << run.status;
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

// ---- Keyboard break ----------------------------------------------------------------------

TEST(KeyboardBreak, AtTheMenuIsStatus0) {
    process::Child child({binary});
    ASSERT_EQ(child.spawn_error(), 0);
    ASSERT_TRUE(child.read_until(main_menu_bytes()));
    ASSERT_TRUE(child.send_signal(SIGINT));
    const Outcome run = child.finish();
    expect_clean_exit(run);
    EXPECT_EQ(run.out, main_menu_bytes());
}

// ---- Arguments ---------------------------------------------------------------------------

// A wrong command line is named on standard error, the usage line follows, status 2; the
// screens never start.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // the first line on standard error
};

constexpr const char* usage_line = "usage: shindan [--help | --version]\n";

class Arguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, AreNamedBeforeTheUsageLineWithStatusTwo) {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const Outcome run = process::run(argv, "zm");
    EXPECT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().message + "\n" + usage_line);
}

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
    EXPECT_TRUE(run.out.starts_with("shindan ") && run.out.ends_with("\n") &&
                run.out.find_first_not_of(digits, 8) == run.out.size() - 1 && run.out.size() > 9)
        << run.out;
}

// The answer is flushed before the status is chosen: a full disk is status 1 and one line,
// not a silent status 0.
TEST(Arguments, UnwritableAnswerIsStatus1) {
    for (const char* argument : {"--version", "--help"}) {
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
    EXPECT_TRUE(run.out.ends_with(".\n")) << run.out;
    std::size_t from = 0;
    for (std::size_t end; (end = run.out.find('\n', from)) != std::string::npos; from = end + 1)
        EXPECT_LE(end - from, 79u) << run.out.substr(from, end - from);
}

// ---- A pseudo-terminal -------------------------------------------------------------------

// One step of a terminal session: keys by their tmux names, then (unless needle is empty)
// a screen line to wait for: one that contains needle and ends with line_end. Only ASCII is
// looked for: the pane does not show Shift-JIS as such.
struct TerminalStep {
    std::vector<std::string> keys;
    std::string needle;
    std::string line_end;
};

struct TerminalCase {
    const char* name;
    std::vector<TerminalStep> steps;  // after the menu is on the screen; the last one ends the run
};

class Terminal : public testing::TestWithParam<TerminalCase> {};

// The pane's shell script: it records the terminal modes before and after the program,
// then its exit status. Its trap lets it live through a Ctrl-C; a trap with a command is
// not passed on, so the program starts with SIGINT at its default action.
struct PaneRun {
    TempDir dir;

    // redirect: appended to the program's command line; linger: seconds the pane stays
    // open afterwards, so the last screen can still be read.
    std::string command(const std::string& redirect = "", int linger = 0) {
        const std::string d = dir.path().string();
        std::ofstream script(dir.path() / "run.sh");
        script << "trap : INT\n"
               << "stty -g > '" << d << "/before'\n"
               << "'" << binary << "'" << redirect << "\n"
               << "rc=$?\n"
               << "stty -g > '" << d << "/after'\n"
               << "echo $rc > '" << d << "/status.part' && mv '" << d << "/status.part' '" << d << "/status'\n";
        if (linger > 0) script << "sleep " << linger << "\n";
        return "sh '" + d + "/run.sh'";
    }

    // The program's exit status as the script wrote it ("" if it did not end in time).
    std::string status() {
        const auto path = dir.path() / "status";
        support::wait_until([&] { return std::filesystem::exists(path); }, support::guard_timeout,
                            std::chrono::milliseconds(20));
        return std::filesystem::exists(path) ? read_file(path) : "";
    }

    std::string modes_before() { return read_file(dir.path() / "before"); }
    std::string modes_after() { return read_file(dir.path() / "after"); }
};

TEST_P(Terminal, AnswersKeysAndGivesTheTerminalModesBack) {
    if (!process::TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
    PaneRun pane;
    ASSERT_FALSE(pane.dir.path().empty());
    process::TmuxServer tmux(pane.command());
    ASSERT_TRUE(tmux.started()) << tmux.error();

    ASSERT_TRUE(tmux.wait_for_line("VOLTRA65")) << tmux.screen();
    // While the program runs, its terminal reads single keys without the driver's echo.
    const Outcome modes = process::run({"stty", "-a", "-F", tmux.pane_tty()}, "");
    EXPECT_TRUE(has_word(modes.out, "-icanon")) << modes.out << modes.err;
    EXPECT_TRUE(has_word(modes.out, "-echo")) << modes.out << modes.err;

    for (const TerminalStep& step : GetParam().steps) {
        ASSERT_TRUE(tmux.send_keys(step.keys));
        if (!step.needle.empty()) {
            ASSERT_TRUE(tmux.wait_for_line(step.needle, step.line_end)) << tmux.screen();
        }
    }

    EXPECT_EQ(pane.status(), "0\n") << "the program did not end:\n" << tmux.screen();
    const std::string before = pane.modes_before();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(pane.modes_after(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Terminal,
    testing::Values(
        // "z" shows the closing page (its prompt has the ASCII ", m "); "m" ends the run.
        TerminalCase{"closing_then_m", {{{"z"}, ", m ", ""}, {{"m"}, "", ""}}},
        // Ctrl-C at the menu ends the run at once.
        TerminalCase{"ctrl_c_at_the_menu", {{{"C-c"}, "", ""}}},
        // "a" shows question 1 (its instruction line has "( )"); the answer "1" is echoed
        // after it; "x" at the Return confirmation ends the run.
        TerminalCase{"confirm_wrong_key",
                     {{{"a"}, "( )", ""}, {{"1"}, "( )", "1"}, {{"x"}, "", ""}}},
        // A wrong answer leads to the work-finished prompt; a wrong key there is echoed
        // after it; "w" brings the menu back; Ctrl-C ends the run.
        TerminalCase{"finished_ctrl_c",
                     {{{"a"}, "( )", ""}, {{"q"}, "=-> MENU", ""}, {{"Q"}, "=-> MENU", "Q"}, {{"w"}, "VOLTRA65", ""},
                      {{"C-c"}, "", ""}}}),
    support::case_name);

// ---- What the user sees on a terminal ---------------------------------------------------

// The pane's screen, rendered for a UTF-8 terminal, read back row by row.
struct SeenCase {
    const char* name;
    int columns, rows;
};

class SeenOnTerminal : public testing::TestWithParam<SeenCase> {};

std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < screen.size()) {
        std::size_t end = screen.find('\n', start);
        if (end == std::string::npos) end = screen.size();
        rows.push_back(screen.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

TEST_P(SeenOnTerminal, MenuWrongKeyClosingPageAndEnd) {
    if (!process::TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
    PaneRun pane;
    process::TmuxServer tmux(pane.command("", 30), GetParam().columns, GetParam().rows);
    ASSERT_TRUE(tmux.started()) << tmux.error();

    // The menu, in the top-left 80x24 whatever the terminal's size: corners, edges and the
    // title on the top edge, each frame piece two columns wide.
    ASSERT_TRUE(tmux.wait_for_line(support::menu_end)) << tmux.screen();
    std::vector<std::string> rows = rows_of(tmux.screen());
    ASSERT_GE(rows.size(), 24u);
    // The title where its table puts it, the edge running up to it from the corner (both
    // one column wide here) and on after it.
    const Step& title = support::first_step(content::main_menu_layout, StepKind::show);
    std::string edge;
    for (int col = 2; col < title.pos.col; ++col) edge += "━";
    EXPECT_TRUE(rows[0].starts_with("♂" + edge + support::utf8(title.text) + "━━")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("━━♂")) << rows[0];
    EXPECT_TRUE(rows[22].starts_with("♂━━━")) << rows[22];
    const Step& heading = support::first_step(content::main_menu_layout, StepKind::type);
    EXPECT_NE(rows[3].find("┃  " + support::shown_narrow(heading.text)), std::string::npos) << rows[3];
    for (int row = 1; row <= 21; ++row) EXPECT_TRUE(rows[row].starts_with("┃")) << row << ": " << rows[row];

    // A wrong key redraws the menu (its bytes are checked on pipes); the menu then still
    // answers the next key.
    ASSERT_TRUE(tmux.send_keys({"x", "z"}));
    ASSERT_TRUE(tmux.wait_for_line(support::closing_end)) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"m"}));
    ASSERT_TRUE(tmux.wait_for_line(support::closing_end + "m")) << tmux.screen();

    EXPECT_EQ(pane.status(), "0\n") << tmux.screen();
    EXPECT_EQ(pane.modes_after(), pane.modes_before());
    // The closing text starts at the top-left cell.
    rows = rows_of(tmux.screen());
    const std::string first_line = support::utf8(content::closing_text.substr(0, content::closing_text.find("\r\n")));
    EXPECT_EQ(rows[0], std::string(first_line.substr(0, first_line.find_last_not_of(' ') + 1))) << rows[0];
}

INSTANTIATE_TEST_SUITE_P(Sizes, SeenOnTerminal,
                         testing::Values(SeenCase{"80x24", 80, 24}, SeenCase{"120x40", 120, 40}),
                         support::case_name);

TEST(SeenOnTerminal, TooSmallGivesStatus1) {
    if (!process::TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
    PaneRun pane;
    // Standard output stays on the pane, so its size is the one asked about.
    const std::string err = pane.dir.path().string() + "/err";
    process::TmuxServer tmux(pane.command(" 2> '" + err + "'"), 60, 20);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    EXPECT_EQ(pane.status(), "1\n") << tmux.screen();
    EXPECT_EQ(read_file(err),
              "shindan: the terminal must be at least 80x24 (columns x rows); it is 60x20\n");
    EXPECT_EQ(pane.modes_after(), pane.modes_before());
    // Nothing was drawn: the pane is blank.
    EXPECT_EQ(tmux.screen().find_first_not_of(" \n"), std::string::npos) << tmux.screen();
}

}  // namespace
