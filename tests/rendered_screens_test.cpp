// Whole screens rendered through the terminal renderer onto a real terminal emulator,
// read back as the user would see them: cells, attributes, the cursor; and whole screens
// compared with the ones recorded in tests/golden/screens.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.hpp"
#include "support/golden.hpp"
#include "support/screen_ends.hpp"
#include "support/virtual_terminal.hpp"

namespace {

using support::PrintTo;

// The part of a table's text that reaches the screen, as this emulator shows it (the
// ambiguous "♂" one column wide, padded to two).
std::string as_shown(Text text, bool typed) { return support::shown_narrow(text, typed); }
int columns_of(Text text, bool typed) { return static_cast<int>(typed ? support::typed_pairs(text) * 2 : text.size()); }

// Every text a layout or a list of placed texts puts on the screen stands at its place.
void expect_at_their_places(const VirtualTerminal& vt, std::span<const Step> steps) {
    for (const Step& step : steps) {
        if (step.kind != StepKind::show && step.kind != StepKind::type) continue;
        const bool typed = step.kind == StepKind::type;
        EXPECT_EQ(vt.text(step.pos.row, step.pos.col, columns_of(step.text, typed)), as_shown(step.text, typed))
            << "at " << step.pos.row << "," << step.pos.col;
    }
}
void expect_at_their_places(const VirtualTerminal& vt, std::span<const PlacedText> placed) {
    for (const PlacedText& p : placed)
        EXPECT_EQ(vt.text(p.pos.row, p.pos.col, columns_of(p.text, true)), as_shown(p.text, true))
            << "at " << p.pos.row << "," << p.pos.col;
}

struct Size {
    int rows, cols;
};
// One suite per screen, so that each case's name is the screen and the size.
class OnEachSize : public ::testing::TestWithParam<Size> {};
using MenuOnEachSize = OnEachSize;
using QuestionOnEachSize = OnEachSize;
using VerdictOnEachSize = OnEachSize;
const auto sizes = ::testing::Values(Size{24, 80}, Size{40, 120});
const auto size_name = [](const auto& info) {
    return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
};
INSTANTIATE_TEST_SUITE_P(Terminals, MenuOnEachSize, sizes, size_name);
INSTANTIATE_TEST_SUITE_P(Terminals, QuestionOnEachSize, sizes, size_name);
INSTANTIATE_TEST_SUITE_P(Terminals, VerdictOnEachSize, sizes, size_name);

TEST_P(MenuOnEachSize, MainMenuFramesTitleAndWaitingCursor) {
    RenderedRun run(GetParam().rows, GetParam().cols, "");
    const VirtualTerminal& vt = run.vt;
    // Outer frame rows 1-23, columns 1-60; inner frame rows 3-5, columns 11-46.
    for (auto [row, col] : {std::pair{1, 1}, {1, 59}, {23, 1}, {23, 59}, {3, 11}, {3, 45}, {5, 11}, {5, 45}})
        EXPECT_EQ(vt.text(row, col), "♂") << row << "," << col;
    for (int col : {3, 13, 35, 57}) EXPECT_EQ(vt.text(23, col), "━") << col;
    for (int row = 2; row <= 22; ++row) {
        EXPECT_EQ(vt.text(row, 1), "┃") << row;
        EXPECT_EQ(vt.text(row, 59), "┃") << row;
    }
    expect_at_their_places(vt, content::main_menu_layout);
    EXPECT_EQ(vt.text(1, 13), "━");  // the edge runs up to the title
    const Step& last = support::last_text_step(content::main_menu_layout);
    EXPECT_EQ(vt.foreground(last.pos.row, last.pos.col), 3);  // yellow
    // Nothing right of column 80 on a wider terminal.
    if (GetParam().cols > 80) {
        EXPECT_EQ(vt.text(1, 81, 40), std::string(40, ' '));
    }
    // The key is awaited right after the last text.
    EXPECT_EQ(vt.cursor().row, last.pos.row);
    EXPECT_EQ(vt.cursor().col, support::column_after_typing(last.pos.col, last.text));
}

TEST(RenderedMenu, OnlyOneItemBlinks) {
    RenderedRun run(24, 80, "");
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            if (run.vt.right_half(row, col)) continue;  // attributes live in the left half
            const bool a_item = row == 8 && col >= 14 && col <= 27;
            EXPECT_EQ(run.vt.cell(row, col).attrs.blink != 0, a_item) << row << "," << col;
        }
}

TEST(RenderedClosingPage, EchoAfterPrompt) {
    RenderedRun run(24, 80, "zm");
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    // The prompt written at once where the page moves to, and the "m" echoed after it.
    const Step& move = support::first_step(content::closing_layout, StepKind::move);
    const Text prompt = support::last_text_step(content::closing_layout).text;
    const int after = move.pos.col + static_cast<int>(prompt.size());
    EXPECT_EQ(run.vt.text(move.pos.row, move.pos.col, after - move.pos.col + 1), as_shown(prompt, false) + "m");
    EXPECT_EQ(run.vt.cursor().col, after + 1);
}

// Question 3's fifth line is longer than a row: it goes on at column 1 of the next one, and
// every line after it lands a row lower. Each row as the table's lines fall, from row 1 (the
// first line, empty, from column 5) on, eighty bytes (columns) a row.
TEST_P(QuestionOnEachSize, QuestionThreeWrapsAtColumnEighty) {
    RenderedRun run(GetParam().rows, GetParam().cols, "a2\r1\r");
    std::vector<std::string> rows;
    std::size_t lines = 0;
    for (Text text = content::question_3;;) {
        ++lines;
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        Text line = text.substr(0, end);
        do {
            const Text piece = line.substr(0, 80);
            rows.push_back(support::utf8(piece) + std::string(80 - piece.size(), ' '));
            line.remove_prefix(piece.size());
        } while (!line.empty());
        if (end == text.size()) break;
        text.remove_prefix(end + 2);
    }
    ASSERT_GT(rows.size(), lines) << "no line that wraps";
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(run.vt.text(static_cast<int>(i) + 1, 1, 80), rows[i]) << "row " << i + 1;
}

// All answers "3": search number 21, straight to the normal verdict; then age group 3.
constexpr std::string_view normal_verdict_run = "a3\r3\r3\r3\r3\r3\r3\r3";

// On this one-column emulator the cell right of a corner is an edge piece wherever an edge
// follows, so the left corners touch their edges; drawn and repainted alike.
TEST(RenderedFrames, CornersJoinEdges) {
    for (std::string_view keys : {std::string_view(""), std::string_view("c"), normal_verdict_run}) {
        RenderedRun run(24, 80, keys);
        for (bool repainted : {false, true}) {
            if (repainted) {
                run.vt.write(as_bytes("\x1b[H\x1b[J"));
                run.renderer.repaint();
            }
            int joined = 0;
            for (int row = 1; row <= 24; ++row)
                for (int col = 1; col + 2 <= 80; ++col) {
                    if (run.vt.text(row, col) != "♂") continue;
                    const bool edge_follows = run.vt.text(row, col + 2) == "━";
                    joined += edge_follows;
                    EXPECT_EQ(run.vt.text(row, col + 1), edge_follows ? "━" : " ")
                        << keys << (repainted ? ", repainted, " : ", ") << row << "," << col;
                }
            EXPECT_GE(joined, 2) << keys;
        }
    }
}

TEST_P(VerdictOnEachSize, VerdictScreenBoxesTitlesAndBody) {
    RenderedRun run(GetParam().rows, GetParam().cols, normal_verdict_run);
    const VirtualTerminal& vt = run.vt;
    struct Corner {
        int row, col;
    };
    // Outer frame, verdict box, search box, reference box: their four corners.
    for (Corner c : {Corner{1, 1}, {1, 77}, {23, 1}, {23, 77}, {3, 3}, {3, 51}, {15, 3}, {15, 51}, {3, 53},
                     {3, 75}, {15, 53}, {15, 75}, {16, 3}, {16, 75}, {22, 3}, {22, 75}})
        EXPECT_EQ(vt.text(c.row, c.col), "♂") << c.row << "," << c.col;
    expect_at_their_places(vt, content::verdict_layout);
    EXPECT_EQ(vt.foreground(3, 58), 2);  // green title on the yellow frame
    EXPECT_EQ(vt.foreground(3, 55), 3);
    // A title starting on the right half of a frame piece leaves the left half as half a
    // line, and the piece after it whole.
    EXPECT_EQ(vt.text(1, 19), "━");
    EXPECT_EQ(vt.text(1, 57), "━");
    // The headline underlined, the body lines inside the box, its right edge whole.
    expect_at_their_places(vt, content::normal_verdict);
    EXPECT_NE(vt.cell(5, 5).attrs.underline, 0);
    EXPECT_EQ(vt.cell(6, 5).attrs.underline, 0);
    for (int row = 4; row <= 14; ++row) EXPECT_EQ(vt.text(row, 51), "┃") << row;
    EXPECT_EQ(vt.foreground(9, 5), 7);
    EXPECT_EQ(vt.foreground(10, 5), 3);
    // The age table inside the reference box, its right edge whole.
    expect_at_their_places(vt, content::age_table_3);
    for (int row = 17; row <= 21; ++row) EXPECT_EQ(vt.text(row, 75), "┃") << row;
    // The work-finished prompt on row 24, below every frame, the cursor right after it.
    const Step& move = support::first_step(content::work_finished_layout, StepKind::move);
    const Text prompt = support::last_text_step(content::work_finished_layout).text;
    const int after = move.pos.col + static_cast<int>(prompt.size());
    EXPECT_EQ(vt.text(move.pos.row, move.pos.col, static_cast<int>(prompt.size())), as_shown(prompt, false));
    EXPECT_EQ(vt.text(move.pos.row, after, 5), "     ");
    EXPECT_EQ(vt.cursor().row, move.pos.row);
    EXPECT_EQ(vt.cursor().col, after);
}

TEST(RenderedVerdict, HeadlineUnderlined) {
    RenderedRun run(24, 80, normal_verdict_run);
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            if (run.vt.right_half(row, col)) continue;
            EXPECT_EQ(run.vt.cell(row, col).attrs.underline != 0, row == 5 && col >= 5 && col <= 30)
                << row << "," << col;
        }
}

TEST(RenderedUnknownWidth, LayoutIsKept) {
    // With no answer to the width probe every ambiguous piece is placed explicitly; on this
    // (narrow) emulator that leaves the second column blank and the layout intact.
    RenderedRun run(24, 80, "", AmbiguousWidth::unknown);
    EXPECT_EQ(run.vt.text(1, 1), "♂");
    EXPECT_EQ(run.vt.text(1, 59), "♂");
    EXPECT_EQ(run.vt.text(2, 59), "┃");
    expect_at_their_places(run.vt, content::main_menu_layout);
    const Step& last = support::last_text_step(content::main_menu_layout);
    EXPECT_EQ(run.vt.cursor().col, support::column_after_typing(last.pos.col, last.text));
}

// ---------------------------------------------------------------------------------------
// Whole screens as recorded: every cell's character and attributes on an 80x24 terminal.

struct ScreenCase {
    const char* name;
    std::string_view keys;  // the run ends with them, the screen waiting for the next key
};

const ScreenCase screen_cases[] = {
    {"menu", ""},
    {"question_3", "a1\r1\r"},
    {"question_7", "a1\r1\r1\r1\r1\r1\r"},
    {"second_confirmation", "a2\r1\r2\r1\r1\r1\r1\r"},
    {"verdict_abnormal", "a0\r0\r0\r0\r0\r0\r0\r"},
    {"verdict_normal_3", "a3\r3\r3\r3\r3\r3\r3\r3"},
    {"page_younger", "b"},
    {"page_middle_aged", "c"},
    {"page_older", "d"},
    {"closing_page", "z"},
};

class Recorded : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Recorded, LooksAsRecorded) {
    RenderedRun run(24, 80, GetParam().keys);
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(golden::same_screen(GetParam().name, run.vt.screen()));
}

INSTANTIATE_TEST_SUITE_P(Screens, Recorded, ::testing::ValuesIn(screen_cases), support::case_name);

}  // namespace
