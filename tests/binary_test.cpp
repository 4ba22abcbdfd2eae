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
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process_child.hpp"
#include "support/process_tmux.hpp"

namespace {

using namespace std::string_literals;
using process::Outcome;
using process::Stream;

const std::string binary = SHINDAN_BINARY;

// ---- Bytes the program sends ------------------------------------------------------------

constexpr std::string_view bel = "\x07";
const std::string entry_control = "\x1b[?7h";  // ESC, then the entry control: auto-wrap on
const std::string exit_control = "\x1b[?25h";  // ESC, then the exit control: cursor visible
const std::string erase = "\x1b[2J";
const std::string attributes_off = "\x1b[0m";

// Frame pieces, each two columns wide: corner "♂", the console's horizontal and vertical
// edges; and the step from one side piece to the next (down a row, back two columns).
const std::string corner = "\x81\x89";
const std::string horizontal = "\x86\xa3";
const std::string vertical = "\x86\xa5";
const std::string down_back = "\x1b[B\x1b[2D";

// Shift-JIS (code page 932) texts.
// "性 機 能 の 診 断 ": the menu title.
const std::string menu_title = "\x90\xab\x20\x8b\x40\x20\x94\x5c\x20\x82\xcc\x20\x90\x66\x20\x92\x66\x20";
// "慎重に入力して下さい。": the last menu item, typed in full (even length).
const std::string menu_last_item =
    "\x90\x54\x8f\x64\x82\xc9\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81\x42";
// "インポ診断終了, m とキーイン": the closing prompt.
const std::string closing_prompt =
    "\x83\x43\x83\x93\x83\x7c\x90\x66\x92\x66\x8f\x49\x97\xb9\x2c\x20\x6d\x20\x82\xc6\x83\x4c\x81\x5b"
    "\x83\x43\x83\x93";
// "選択した項目の( )内の数値を入力 ": the instruction line of every question page.
const std::string instruction_line =
    "\x91\x49\x91\xf0\x82\xb5\x82\xbd\x8d\x80\x96\xda\x82\xcc\x28\x20\x29\x93\xe0\x82\xcc\x90\x94\x92\x6c"
    "\x82\xf0\x93\xfc\x97\xcd\x20";
// "質問２．ﾘﾀｰﾝ･ｷｰ入力": the Return confirmation before question 2.
const std::string question_2_confirmation =
    "\x8e\xbf\x96\xe2\x82\x51\x81\x44\xd8\xc0\xb0\xdd\xa5\xb7\xb0\x93\xfc\x97\xcd";
// " 作業終了, w と英１文字入力 =-> MENU 戻り": the work-finished prompt.
const std::string work_finished_text =
    "\x20\x8d\xec\x8b\xc6\x8f\x49\x97\xb9\x2c\x20\x77\x20\x82\xc6\x89\x70\x82\x50\x95\xb6\x8e\x9a\x93\xfc"
    "\x97\xcd\x20\x3d\x2d\x3e\x20\x4d\x45\x4e\x55\x20\x96\xdf\x82\xe8";
// "あなたのインポ検索番号は " and " です。": around the score.
const std::string score_label =
    "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x83\x43\x83\x93\x83\x7c\x8c\x9f\x8d\xf5\x94\xd4\x8d\x86\x82\xcd\x20";
const std::string score_end = "\x20\x82\xc5\x82\xb7\x81\x42";
// "ＲＥＴキーを押して下さい。": the Return prompt of the score screen.
const std::string score_return_prompt =
    "\x82\x71\x82\x64\x82\x73\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81\x42";
// " 番号入力(慎重に) ": the last line of the age-group question.
const std::string age_prompt_last_line =
    "\x20\x94\xd4\x8d\x86\x93\xfc\x97\xcd\x28\x90\x54\x8f\x64\x82\xc9\x29\x20";
// Verdict headlines as typed (an odd-length one loses its trailing space).
// "あなたの性機能は不正常です。"
const std::string headline_abnormal =
    "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x90\xab\x8b\x40\x94\x5c\x82\xcd\x95\x73\x90\xb3\x8f\xed\x82\xc5"
    "\x82\xb7\x81\x42";
// "あなたの性機能は普通以下です。"
const std::string headline_below_normal =
    "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x90\xab\x8b\x40\x94\x5c\x82\xcd\x95\x81\x92\xca\x88\xc8\x89\xba"
    "\x82\xc5\x82\xb7\x81\x42";
// "あなたの性機能は正常です。"
const std::string headline_normal =
    "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x90\xab\x8b\x40\x94\x5c\x82\xcd\x90\xb3\x8f\xed\x82\xc5\x82\xb7"
    "\x81\x42";

// The last bytes of some screens: where the output stops when the next key read ends the run.
const std::string menu_end = "\x1b[33m\x1b[20;20H" + menu_last_item;        // yellow, row 20 column 20
const std::string closing_end = "\x1b[23;10H" + closing_prompt;             // row 23 column 10
const std::string question_1_end = "\x1b[37m\x1b[14;25H" + instruction_line;  // white, row 14 column 25
const std::string confirmation_end = "\x1b[17;45H\x1b[33m" + question_2_confirmation;  // row 17, yellow
const std::string work_finished_end = attributes_off + "\x1b[24;10H" + work_finished_text;  // row 24
const std::string score_screen_end = "\r\n\r\n" + score_return_prompt;  // row 7, after two new lines
const std::string age_prompt_end = "\x1b[33m\x1b[12;55H" + age_prompt_last_line;  // yellow, row 12

// ---- Helpers -----------------------------------------------------------------------------

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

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

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of its own for each test that needs files, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shindan-binary-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An open descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

void expect_clean_exit(const Outcome& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// ---- A whole session, byte for byte ----------------------------------------------------

// The main menu as drawn on every visit, from the entry control to the last typed item.
const std::string main_menu_bytes =
    entry_control + erase + attributes_off
    // Outer frame, cyan, rows 1-23, columns 1-60: top edge from row 1 column 1 ...
    + "\x1b[36m" + "\x1b[1;1H" + corner + repeat(horizontal, 28) + corner
    // ... down under the left half of the top-right corner, the right side on rows 2-22 ...
    + down_back + repeat(vertical + down_back, 21)
    // ... back to row 2 column 1, the left side on rows 2-22, the bottom edge on row 23.
    + "\x1b[2;1H" + repeat(vertical + down_back, 21) + corner + repeat(horizontal, 28) + corner
    // Title on the top edge, white, row 1 column 15, written at once with its trailing space.
    + "\x1b[37m" + "\x1b[1;15H" + menu_title
    // Inner frame, cyan, rows 3-5, columns 11-46: top edge, right side, left side, bottom edge.
    + "\x1b[36m" + "\x1b[3;11H" + corner + repeat(horizontal, 16) + corner + down_back + vertical +
    down_back + "\x1b[4;11H" + vertical + down_back + corner + repeat(horizontal, 16) + corner
    // Typed items: attribute, position, then the text up to its last whole pair of bytes.
    // "あなた（♂）の性機能自己診断" (the 29th byte, a space, is not typed)
    + "\x1b[37m\x1b[4;14H" +
    "\x82\xa0\x82\xc8\x82\xbd\x81\x69\x81\x89\x81\x6a\x82\xcc\x90\xab\x8b\x40\x94\x5c\x8e\xa9\x8c\xc8\x90"
    "\x66\x92\x66"
    // " a   自己診断 ", blinking white
    + "\x1b[5;37m\x1b[8;14H" + "\x20\x61\x20\x20\x20\x8e\xa9\x8c\xc8\x90\x66\x92\x66\x20"
    // "【参考意見】", cyan
    + "\x1b[36m\x1b[10;14H" + "\x81\x79\x8e\x51\x8d\x6c\x88\xd3\x8c\xa9\x81\x7a"
    // " b    若年層の性(VOLTRA65抜粋)"
    + "\x1b[37m\x1b[11;14H" +
    "\x20\x62\x20\x20\x20\x20\x8e\xe1\x94\x4e\x91\x77\x82\xcc\x90\xab\x28\x56\x4f\x4c\x54\x52\x41\x36\x35"
    "\x94\xb2\x90\x88\x29"
    // " c    壮年層の性(VOLTRA64抜粋)"
    + "\x1b[37m\x1b[12;14H" +
    "\x20\x63\x20\x20\x20\x20\x91\x73\x94\x4e\x91\x77\x82\xcc\x90\xab\x28\x56\x4f\x4c\x54\x52\x41\x36\x34"
    "\x94\xb2\x90\x88\x29"
    // " d    高齢層の性(VOLTRA62抜粋)"
    + "\x1b[37m\x1b[13;14H" +
    "\x20\x64\x20\x20\x20\x20\x8d\x82\x97\xee\x91\x77\x82\xcc\x90\xab\x28\x56\x4f\x4c\x54\x52\x41\x36\x32"
    "\x94\xb2\x90\x88\x29"
    // " z   終了 "
    + "\x1b[37m\x1b[15;14H" + "\x20\x7a\x20\x20\x20\x8f\x49\x97\xb9\x20"
    // "該当英小文字を入力。"
    + "\x1b[37m\x1b[19;20H" + "\x8a\x59\x93\x96\x89\x70\x8f\xac\x95\xb6\x8e\x9a\x82\xf0\x93\xfc\x97\xcd\x81\x42"
    // "慎重に入力して下さい。", yellow
    + menu_end;

TEST(PipedSession, MenuThenClosingPageIsExactlyTheseBytes) {
    const Outcome run = run_with_keys("zm");
    expect_clean_exit(run);
    const std::string& out = run.out;

    ASSERT_GE(out.size(), main_menu_bytes.size());
    EXPECT_EQ(out.substr(0, main_menu_bytes.size()), main_menu_bytes);

    // The closing page: attributes off, erase, the closing prose from the top-left cell,
    // bell, exit control, the prompt at row 23 column 10; nothing after it.
    const std::string page_start = attributes_off + erase;
    const std::string page_end = std::string(bel) + exit_control + closing_end;
    constexpr std::size_t prose_size = 1392;
    ASSERT_EQ(out.size(), main_menu_bytes.size() + page_start.size() + prose_size + page_end.size());
    EXPECT_EQ(out.substr(main_menu_bytes.size(), page_start.size()), page_start);
    EXPECT_EQ(tail(out, page_end.size()), page_end);

    // The prose: 21 lines joined by CR LF, of these byte lengths, with no control byte.
    const std::string prose = out.substr(main_menu_bytes.size() + page_start.size(), prose_size);
    EXPECT_EQ(prose.find_first_of("\x1b\x07"), std::string::npos);
    std::vector<std::size_t> line_sizes;
    for (std::size_t start = 0;;) {
        const std::size_t end = prose.find("\r\n", start);
        line_sizes.push_back((end == std::string::npos ? prose.size() : end) - start);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    const std::vector<std::size_t> expected_sizes{44, 58, 0,  74, 74, 74, 74, 74, 74, 74, 74,
                                                  70, 0,  74, 74, 74, 74, 74, 74, 74, 70};
    EXPECT_EQ(line_sizes, expected_sizes);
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
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class PipedMenu : public testing::TestWithParam<MenuCase> {};

TEST_P(PipedMenu, DrawsEachScreenAndEndsAtTheClosingPrompt) {
    const MenuCase& c = GetParam();
    const Outcome run = run_with_keys(c.keys);
    expect_clean_exit(run);
    EXPECT_TRUE(run.out.starts_with(entry_control + erase + attributes_off));
    EXPECT_EQ(count(run.out, entry_control), c.menus);
    EXPECT_EQ(count(run.out, bel), c.bells);
    EXPECT_EQ(count(run.out, closing_prompt), c.closing_pages);
    EXPECT_EQ(count(run.out, exit_control), c.closing_pages);
    // A wrong key at the menu: the bell, then the whole menu again from the entry control.
    EXPECT_EQ(count(run.out, std::string(bel) + main_menu_bytes), c.menus - 1);
    // Nothing follows the last closing prompt: on a pipe the "m" is not echoed.
    EXPECT_EQ(tail(run.out, closing_end.size()), closing_end);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PipedMenu,
    testing::Values(MenuCase{"z_m", "zm", 1, 1, 1},
                    MenuCase{"wrong_key_x_then_z_m", "xzm", 2, 2, 1},
                    MenuCase{"upper_case_A_is_a_wrong_key", "Azm", 2, 2, 1},
                    MenuCase{"return_is_a_wrong_key", "\rzm", 2, 2, 1},
                    MenuCase{"digit_and_space_are_wrong_keys", "1 zm", 3, 3, 1},
                    MenuCase{"upper_case_M_redraws_the_closing_page", "zMm", 1, 2, 2},
                    MenuCase{"keys_after_the_final_m_are_never_read", "zmab", 1, 1, 1}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Runs that stop at a key read, because the input ends there or a key other than Return
// answers a Return confirmation: status 0, and the output stops right after the screen
// that was waiting.
struct StopCase {
    const char* name;
    std::string keys;
    std::string last_bytes;
    std::size_t menus;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class PipedStop : public testing::TestWithParam<StopCase> {};

TEST_P(PipedStop, EndsWithStatusZeroAndNothingAfterTheWaitingScreen) {
    const StopCase& c = GetParam();
    const Outcome run = run_with_keys(c.keys);
    expect_clean_exit(run);
    EXPECT_EQ(tail(run.out, c.last_bytes.size()), c.last_bytes);
    EXPECT_EQ(count(run.out, entry_control), c.menus);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PipedStop,
    testing::Values(StopCase{"no_input_at_all", "", menu_end, 1},
                    StopCase{"input_ends_after_a_wrong_menu_key", "x", menu_end, 2},
                    StopCase{"input_ends_at_question_1", "a", question_1_end, 1},
                    StopCase{"input_ends_at_a_return_confirmation", "a1", confirmation_end, 1},
                    StopCase{"input_ends_at_the_work_finished_prompt", "a4", work_finished_end, 1},
                    StopCase{"blanks_at_the_work_finished_prompt_are_passed_over", "a4 \r", work_finished_end, 1},
                    StopCase{"input_ends_at_the_closing_page", "z", closing_end, 1},
                    StopCase{"input_ends_at_the_score_screen", "a0\r0\r0\r0\r0\r0\r0", score_screen_end, 1},
                    StopCase{"letter_at_a_return_confirmation", "a1x", confirmation_end, 1},
                    StopCase{"digit_at_a_return_confirmation", "a12", confirmation_end, 1},
                    StopCase{"escape_at_a_return_confirmation_then_more_keys", "a1\x1bzm", confirmation_end, 1},
                    StopCase{"letter_at_the_score_screen", "a0\r0\r0\r0\r0\r0\r0y", score_screen_end, 1}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(WorkFinishedPrompt, WrongKeyWritesThePromptAgainWithoutBell) {
    const Outcome run = run_with_keys("a4W");
    expect_clean_exit(run);
    // One bell for question 1, one for the wrong answer "4", none for "W".
    EXPECT_EQ(count(run.out, bel), 2u);
    EXPECT_EQ(tail(run.out, 2 * work_finished_end.size()), work_finished_end + work_finished_end);
}

// Whole self-diagnoses: seven answers, the score screen, the verdict, the age group.
struct DiagnosisCase {
    const char* name;
    std::string keys;
    std::string score;
    std::string headline;
    std::string last_bytes;
    std::size_t menus;
};
void PrintTo(const DiagnosisCase& c, std::ostream* os) { *os << c.name; }

class PipedDiagnosis : public testing::TestWithParam<DiagnosisCase> {};

TEST_P(PipedDiagnosis, ShowsTheScoreAndTheVerdictThenGoesOn) {
    const DiagnosisCase& c = GetParam();
    const Outcome run = run_with_keys(c.keys);
    expect_clean_exit(run);
    EXPECT_EQ(count(run.out, score_label + c.score + score_end), 1u);
    // The headline, underlined white, typed at row 5 column 5 of the verdict box.
    EXPECT_EQ(count(run.out, "\x1b[4;37m\x1b[5;5H" + c.headline), 1u);
    EXPECT_EQ(tail(run.out, c.last_bytes.size()), c.last_bytes);
    EXPECT_EQ(count(run.out, entry_control), c.menus);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PipedDiagnosis,
    testing::Values(
        // 2+1+2+1+1+1+1 = 9, a message and a second Return, age group 2, "w": the menu again.
        DiagnosisCase{"score_9_below_normal_back_to_menu", "a2\r1\r2\r1\r1\r1\r1\r\r2w", "9",
                      headline_below_normal, menu_end, 2},
        // All zeros: no message, so no second Return; the input ends at the age question.
        DiagnosisCase{"score_0_abnormal_waits_for_age_group", "a0\r0\r0\r0\r0\r0\r0\r", "0", headline_abnormal,
                      age_prompt_end, 1},
        // All threes: 21, no message; age group 3, then "w".
        DiagnosisCase{"score_21_normal_back_to_menu", "a3\r3\r3\r3\r3\r3\r3\r3w", "21", headline_normal, menu_end,
                      2},
        // A wrong key at the age question: the bell, then the menu at once.
        DiagnosisCase{"wrong_age_group_key_goes_to_menu", "a0\r0\r0\r0\r0\r0\r0\rx", "0", headline_abnormal,
                      std::string(bel) + main_menu_bytes, 2}),
    [](const testing::TestParamInfo<DiagnosisCase>& info) { return std::string(info.param.name); });

// ---- Files -------------------------------------------------------------------------------

// Keys from a file instead of a pipe, output into a file instead of a pipe: the same bytes.
struct FileCase {
    const char* name;
    bool keys_from_file;
    bool output_to_file;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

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
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---- Output faults -----------------------------------------------------------------------

struct FaultCase {
    const char* name;
    bool full_disk;  // otherwise a pipe whose reading end is already closed
    std::string report;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class OutputFault : public testing::TestWithParam<FaultCase> {};

TEST_P(OutputFault, IsReportedInOneLineWithStatusOne) {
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
    const Outcome run = process::run({binary}, "zm", Stream::descriptor(out_fd.fd));
    EXPECT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, OutputFault,
    testing::Values(FaultCase{"full_disk", true, "shindan: cannot write to standard output: No space left on device\n"},
                    FaultCase{"closed_pipe", false, "shindan: cannot write to standard output: Broken pipe\n"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ClosedPipe, ClosedWhileTheMenuWaitsIsReportedAtTheNextWrite) {
    process::Child child({binary});
    ASSERT_EQ(child.spawn_error(), 0);
    ASSERT_TRUE(child.read_until(menu_end));
    child.close_output();
    child.send("x");  // a wrong key: the bell is the next write
    const Outcome run = child.finish();
    EXPECT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shindan: cannot write to standard output: Broken pipe\n");
}

// ---- Keyboard break ----------------------------------------------------------------------

TEST(KeyboardBreak, WhileTheMenuWaitsEndsWithStatusZeroAndWritesNothingMore) {
    process::Child child({binary});
    ASSERT_EQ(child.spawn_error(), 0);
    ASSERT_TRUE(child.read_until(menu_end));
    ASSERT_TRUE(child.send_signal(SIGINT));
    const Outcome run = child.finish();
    expect_clean_exit(run);
    EXPECT_EQ(run.out, main_menu_bytes);
}

// ---- Arguments ---------------------------------------------------------------------------

// A wrong command line is named on standard error, the usage line follows, status 2; the
// screens never start.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // the first line on standard error
};
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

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
                                  "shindan: unexpected argument '--version'"}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

TEST(Arguments, HelpDescribesTheProgramItsKeysAndStatusesAndEnds) {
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
                             "Exit status: 0 on every way out above and after --help or --version;\n",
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
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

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
        const auto deadline = process::Clock::now() + process::guard_timeout;
        while (!std::filesystem::exists(path) && process::Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling cadence only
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
        TerminalCase{"closing_page_then_m", {{{"z"}, ", m ", ""}, {{"m"}, "", ""}}},
        // Ctrl-C at the menu ends the run at once.
        TerminalCase{"ctrl_c_at_the_menu", {{{"C-c"}, "", ""}}},
        // "a" shows question 1 (its instruction line has "( )"); the answer "1" is echoed
        // after it; "x" at the Return confirmation ends the run.
        TerminalCase{"wrong_key_at_a_return_confirmation",
                     {{{"a"}, "( )", ""}, {{"1"}, "( )", "1"}, {{"x"}, "", ""}}},
        // A wrong answer leads to the work-finished prompt; a wrong key there is echoed
        // after it; "w" brings the menu back; Ctrl-C ends the run.
        TerminalCase{"work_finished_prompt_then_menu_then_ctrl_c",
                     {{{"a"}, "( )", ""}, {{"q"}, "=-> MENU", ""}, {{"Q"}, "=-> MENU", "Q"}, {{"w"}, "VOLTRA65", ""},
                      {{"C-c"}, "", ""}}}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// ---- What the user sees on a terminal ---------------------------------------------------

// The pane's screen, rendered for a UTF-8 terminal, read back row by row.
struct SeenCase {
    const char* name;
    int columns, rows;
};
void PrintTo(const SeenCase& c, std::ostream* os) { *os << c.name; }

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
    ASSERT_TRUE(tmux.wait_for_line("慎重に入力して下さい。")) << tmux.screen();
    std::vector<std::string> rows = rows_of(tmux.screen());
    ASSERT_GE(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("♂ ━━━━━━━━━━━━性 機 能 の 診 断 ━━")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("━━♂")) << rows[0];
    EXPECT_TRUE(rows[22].starts_with("♂ ━━")) << rows[22];
    EXPECT_NE(rows[3].find("┃  あなた（♂ ）の性機能自己診断"), std::string::npos) << rows[3];
    for (int row = 1; row <= 21; ++row) EXPECT_TRUE(rows[row].starts_with("┃")) << row << ": " << rows[row];

    // A wrong key redraws the menu (its bytes are checked on pipes); the menu then still
    // answers the next key.
    ASSERT_TRUE(tmux.send_keys({"x", "z"}));
    ASSERT_TRUE(tmux.wait_for_line("インポ診断終了, m とキーイン")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys({"m"}));
    ASSERT_TRUE(tmux.wait_for_line("インポ診断終了, m とキーインm")) << tmux.screen();

    EXPECT_EQ(pane.status(), "0\n") << tmux.screen();
    EXPECT_EQ(pane.modes_after(), pane.modes_before());
    // The closing text starts at the top-left cell.
    rows = rows_of(tmux.screen());
    EXPECT_TRUE(rows[0].starts_with("                性生活に")) << rows[0];
}

INSTANTIATE_TEST_SUITE_P(Sizes, SeenOnTerminal,
                         testing::Values(SeenCase{"80x24", 80, 24}, SeenCase{"120x40", 120, 40}),
                         [](const testing::TestParamInfo<SeenCase>& info) { return std::string(info.param.name); });

TEST(SeenOnTerminal, TooSmallTerminalGetsOneLineAndStatusOne) {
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
