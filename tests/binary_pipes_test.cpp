// The shindan binary as a script meets it on pipes: keys on a pipe, output to a pipe, the
// whole session byte for byte against the recordings (the menu, every screen a run stops
// at, the verdict of every search number), and a keyboard break at the menu.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "support/binary_run.hpp"
#include "support/case_names.hpp"
#include "support/golden.hpp"
#include "support/process_child.hpp"
#include "support/screen_ends.hpp"

namespace {

using namespace std::string_literals;
using process::Outcome;
using support::binary;
using support::expect_clean_exit;
using support::main_menu_bytes;
using support::PrintTo;
using support::run_with_keys;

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

}  // namespace
