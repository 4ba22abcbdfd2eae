// The real binary on a pseudo-terminal in a hostile setting: windows of tens of thousands
// of rows or columns, and a width variable full of control characters. The notice costs no
// more than the rows it can fill; the refused value reaches the terminal only as text.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using std::chrono::milliseconds;
using support::menu_end;

// ---- A huge window ----------------------------------------------------------------------------

struct WindowCase {
    int columns, rows;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.columns << "x" << c.rows; }

class HugeWindow : public testing::TestWithParam<WindowCase> {};

// The notice for a window too small in one way and huge in the other, and what it costs
// from the window change to its last word: a few kilobytes, as for a window of 79x24;
// then the screen comes back at 80x24.
TEST_P(HugeWindow, NoticeCostsWhatItsRowsNeed) {
    const WindowCase& c = GetParam();
    Job job(pty_job::program());
    ASSERT_TRUE(job.started());
    const std::optional<std::size_t> menu = job.wait_for(menu_end);
    ASSERT_TRUE(menu) << job.output();
    job.read_for(milliseconds(50));  // the menu's last bytes
    const std::size_t before = job.output().size();
    job.resize(c.columns, c.rows);
    // The notice names the size found last.
    const std::optional<std::size_t> notice = job.wait_for(std::to_string(c.columns) + "x" + std::to_string(c.rows), before);
    ASSERT_TRUE(notice) << "no notice: " << job.output().substr(before, 400);
    job.read_for(milliseconds(100));
    EXPECT_LT(job.output().size() - before, 4096u) << "bytes for one notice";
    job.resize(80, 24);
    ASSERT_TRUE(job.wait_for(menu_end, *notice)) << "the screen did not come back";
    ASSERT_TRUE(job.type("\x03"));
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(job.modes(), job.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Hostile, HugeWindow,
                         testing::Values(WindowCase{79, 65535}, WindowCase{65535, 23}, WindowCase{40, 30000}),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

// ---- A width variable of control characters ---------------------------------------------------

struct ValueCase {
    const char* name;
    std::string value;  // SHINDAN_AMBIGUOUS_WIDTH
    std::string shown;  // how the line names it
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class RefusedWidth : public testing::TestWithParam<ValueCase> {};

// The value is refused (status 2) in a line that shows it without a control character:
// nothing erases the screen, moves the cursor, sounds the bell or retitles the window.
TEST_P(RefusedWidth, IsShownWithoutItsControls) {
    const ValueCase& c = GetParam();
    Options options = pty_job::program();
    options.environment.push_back("SHINDAN_AMBIGUOUS_WIDTH=" + c.value);
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "did not exit";
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(job.modes(), job.modes_before());
    const std::string shown = job.all_output();
    EXPECT_NE(shown.find("'" + c.shown + "'"), std::string::npos) << shown;
    // The line's own end, made CR LF by the terminal, is the one control it has.
    EXPECT_EQ(shown.find_first_of(std::string("\x1b\a\x08\x9b", 4)), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\r'), shown.size() - 2) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedWidth,
    testing::Values(ValueCase{"erase_and_title", "\x1b[2J\x1b]0;x\a", "\\e[2J\\e]0;x\\x07"},
                    ValueCase{"cr_backspace", "1\r\x08\x08", "1\\x0d\\x08\\x08"},
                    // An eight-bit CSI, alone (no UTF-8) and as U+009B: no printable character.
                    ValueCase{"c1_controls", "3\x9b" "2J\xc2\x9b", "3?2J?"},
                    ValueCase{"backslash_del", "\\e\x7f", "\\\\e\\x7f"},
                    // A full-width "1", as a Japanese keyboard may type it: shown as it is.
                    ValueCase{"full_width_one", "１", "１"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
