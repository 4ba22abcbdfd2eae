// The shindan binary on a pseudo-terminal (a tmux pane): it reads single keys without the
// driver's echo, answers them, and gives the terminal modes back; what the user sees at
// 80x24 and in a larger window; a window too small; and NO_COLOR as the pane shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/binary_run.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/process_child.hpp"
#include "support/process_tmux.hpp"
#include "support/screen_ends.hpp"
#include "support/wait.hpp"

namespace {

using process::Outcome;
using support::binary;
using support::PrintTo;
using support::read_file;
using support::TempDir;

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

// ---- NO_COLOR on a terminal -------------------------------------------------------------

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

}  // namespace
