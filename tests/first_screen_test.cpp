// The first screen on a slow link, before the terminal's width answer comes: the real
// program on a pseudo-terminal whose answer comes 400 ms after the question, its output fed
// piece by piece, as it is read, to a libvterm stand-in of each kind of terminal, one that
// shows ambiguous characters one column wide and one that shows them two. After every
// piece no line reaches past column 80; once the menu is drawn (the answer came while it
// was typed) it is the screen recorded for that width. And where no answer ever comes, the
// menu is the one-column screen recorded once the wait for it is over.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.hpp"
#include "support/golden.hpp"
#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"
#include "support/virtual_terminal.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using support::PrintTo;

using support::menu_end;
// Drawn for either width: the corner (its second column blank since the erase), then the
// cursor put after the pair.
const std::string either_corner = "\x1b[1;1H♂\x1b[1;3H";

struct KindCase {
    const char* name;
    bool wide;           // the stand-in shows ambiguous characters two columns wide
    std::string answer;  // what it answers to the probe
    const char* screen;  // the menu as recorded for that width (tests/golden/screens.txt)
};

const KindCase kind_cases[] = {
    {"one_column", false, "\x1b[1;2R", "menu"},
    {"two_columns", true, "\x1b[1;3R", "menu_two_columns"},
};

// The stand-in's top-left 80x24 is the screen recorded under that name.
void expect_recorded(VirtualTerminal& vt, const char* name) { EXPECT_TRUE(golden::same_screen(name, vt.screen(80))); }

class SlowAnswer : public testing::TestWithParam<KindCase> {};

TEST_P(SlowAnswer, NoLinePassesColumn80AndTheMenuEndsAsRecorded) {
    const KindCase& c = GetParam();
    // Wider than the screens, so a line that passes column 80 shows past it.
    constexpr int columns = 100;
    VirtualTerminal vt(24, columns, c.wide);
    std::size_t pieces = 0;
    std::string past_80;  // the first line seen past column 80, and when
    Options options = pty_job::program();
    options.answer = {{milliseconds(400), c.answer}};
    options.on_output = [&](std::string_view piece) {
        vt.write(as_bytes(piece));
        ++pieces;
        for (int row = 1; row <= 24 && past_80.empty(); ++row)
            if (vt.text(row, 81, columns - 80) != std::string(columns - 80, ' '))
                past_80 = "row " + std::to_string(row) + " after piece " + std::to_string(pieces) + ": " +
                          vt.text(row, 1, columns);
    };
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    EXPECT_NE(job.output().find(either_corner), std::string::npos) << "the answer came in time for the probe";
    EXPECT_EQ(past_80, "");
    expect_recorded(vt, c.screen);
    ASSERT_TRUE(job.type("zm"));
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "the program did not end";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(past_80, "") << "on the way out";
}

INSTANTIATE_TEST_SUITE_P(FirstScreen, SlowAnswer, testing::ValuesIn(kind_cases), support::case_name);

// A terminal that never answers (a relay that swallows the question), one column wide:
// once the two seconds for the answer are over, the menu shows in the likely width (one
// column) as it does where the answer came in time, without a key pressed; Ctrl-L draws
// it so again, not for either width; and the way out waits for the answer no more.
TEST(NeverAnswered, LikelyWidthThenCtrlL) {
    VirtualTerminal vt(24, 80, false);
    std::optional<Clock::time_point> asked;
    Options options = pty_job::program();
    options.answer = {};
    options.on_output = [&](std::string_view piece) {
        vt.write(as_bytes(piece));
        if (!asked && piece.find("\x1b[6n") != std::string_view::npos) asked = Clock::now();
    };
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    ASSERT_TRUE(asked) << "no question asked";
    EXPECT_NE(job.output().find(either_corner), std::string::npos) << "not drawn for either width first";
    job.read_for(std::chrono::duration_cast<milliseconds>(*asked + std::chrono::milliseconds(2400) - Clock::now()));
    expect_recorded(vt, "menu");
    const std::size_t before_repaint = job.output().size();
    ASSERT_TRUE(job.type("\x0c"));
    ASSERT_TRUE(job.wait_for(menu_end, before_repaint)) << "no repaint";
    // The corner, then the cursor put after the pair, as for either width.
    EXPECT_EQ(job.output().find("♂\x1b[1;3H", before_repaint), std::string::npos) << "repainted for either width";
    expect_recorded(vt, "menu");
    const auto broken = Clock::now();
    ASSERT_TRUE(job.type("\x03"));
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "the program did not end";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // The wait for input to go quiet, not the half second for an answer still due.
    EXPECT_LT(Clock::now() - broken, milliseconds(400));
    EXPECT_EQ(job.modes(), job.modes_before());
}

}  // namespace
