// Whole screens rendered through the terminal renderer onto a real terminal emulator,
// read back as the user would see them: cells, attributes, the cursor.
#include <gtest/gtest.h>

#include <string>

#include "console/renderer.hpp"
#include "support/memory_console.hpp"
#include "support/virtual_terminal.hpp"

namespace {

struct NoPauses final : Pacer {
    void pause() override {}
};

// A run on scripted keys whose output goes through the renderer to the emulator.
struct RenderedRun {
    VirtualTerminal vt;
    Renderer renderer;
    ScriptedKeys keys;
    NoPauses pacer;
    Console console;
    Session session;
    RunOutcome outcome{};

    RenderedRun(int rows, int cols, std::string_view script, AmbiguousWidth ambiguous = AmbiguousWidth::narrow)
        : vt(rows, cols), renderer(vt, TerminalCharset::utf8, ambiguous), keys(script),
          console(renderer, keys, pacer, /*echo=*/true), session{console} {
        outcome = run_screens(session, Next{main_menu});
    }
};

struct Size {
    int rows, cols;
};
class OnEachSize : public ::testing::TestWithParam<Size> {};
INSTANTIATE_TEST_SUITE_P(Terminals, OnEachSize, ::testing::Values(Size{24, 80}, Size{40, 120}),
                         [](const auto& info) { return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows); });

TEST_P(OnEachSize, MainMenuFramesTitleAndWaitingCursor) {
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
    EXPECT_EQ(vt.text(1, 15, 18), "性 機 能 の 診 断 ");
    EXPECT_EQ(vt.text(1, 13), "━");  // the edge runs up to the title
    EXPECT_EQ(vt.text(4, 14, 28), "あなた（♂ ）の性機能自己診断");
    EXPECT_EQ(vt.text(20, 20, 22), "慎重に入力して下さい。");
    EXPECT_EQ(vt.foreground(20, 20), 3);  // yellow
    // Nothing right of column 80 on a wider terminal.
    if (GetParam().cols > 80) {
        EXPECT_EQ(vt.text(1, 81, 40), std::string(40, ' '));
    }
    // The key is awaited right after the last text.
    EXPECT_EQ(vt.cursor().row, 20);
    EXPECT_EQ(vt.cursor().col, 42);
}

TEST(RenderedMenu, OnlyTheSelfDiagnosisItemBlinks) {
    RenderedRun run(24, 80, "");
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            if (run.vt.right_half(row, col)) continue;  // attributes live in the left half
            const bool a_item = row == 8 && col >= 14 && col <= 27;
            EXPECT_EQ(run.vt.cell(row, col).attrs.blink != 0, a_item) << row << "," << col;
        }
}

TEST(RenderedClosingPage, EchoStandsAfterThePrompt) {
    RenderedRun run(24, 80, "zm");
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_EQ(run.vt.text(23, 10, 29), "インポ診断終了, m とキーインm");
    EXPECT_EQ(run.vt.cursor().col, 39);
}

TEST_P(OnEachSize, QuestionThreeWrapsAtColumnEighty) {
    RenderedRun run(GetParam().rows, GetParam().cols, "a2\r1\r");
    EXPECT_EQ(run.vt.text(5, 12, 3), "(3)");
    EXPECT_EQ(run.vt.text(6, 12, 3), "(1)");
    EXPECT_EQ(run.vt.text(5, 77), "\u3000");  // the two full-width spaces end row 5
    EXPECT_EQ(run.vt.text(8, 12, 8), "簡易法と");  // lines 6 to 9 land a row lower
}

// All answers "3": search number 21, straight to the normal verdict; then age group 3.
constexpr std::string_view normal_verdict_run = "a3\r3\r3\r3\r3\r3\r3\r3";

TEST_P(OnEachSize, VerdictScreenBoxesTitlesAndBody) {
    RenderedRun run(GetParam().rows, GetParam().cols, normal_verdict_run);
    const VirtualTerminal& vt = run.vt;
    struct Corner {
        int row, col;
    };
    // Outer frame, verdict box, search box, reference box: their four corners.
    for (Corner c : {Corner{1, 1}, {1, 77}, {23, 1}, {23, 77}, {3, 3}, {3, 51}, {15, 3}, {15, 51}, {3, 53},
                     {3, 75}, {15, 53}, {15, 75}, {16, 3}, {16, 75}, {22, 3}, {22, 75}})
        EXPECT_EQ(vt.text(c.row, c.col), "♂") << c.row << "," << c.col;
    EXPECT_EQ(vt.text(1, 20, 36), "インポテンスと精力減退についての意見");
    EXPECT_EQ(vt.text(3, 10, 20), "あなたの性能力の推論");
    EXPECT_EQ(vt.text(3, 58, 12), "性能力の検索");
    EXPECT_EQ(vt.foreground(3, 58), 2);  // green title on the yellow frame
    EXPECT_EQ(vt.foreground(3, 55), 3);
    EXPECT_EQ(vt.text(16, 20, 21), "参考 ：　性能力の水準");
    // A title starting on the right half of a frame piece leaves the left half as half a
    // line, and the piece after it whole.
    EXPECT_EQ(vt.text(1, 19), "━");
    EXPECT_EQ(vt.text(1, 57), "━");
    // The headline is underlined; the longest body line ends at column 50, inside the box.
    EXPECT_EQ(vt.text(5, 5, 26), "あなたの性機能は正常です。");
    EXPECT_NE(vt.cell(5, 5).attrs.underline, 0);
    EXPECT_EQ(vt.cell(6, 5).attrs.underline, 0);
    EXPECT_EQ(vt.text(6, 49), "，");
    EXPECT_EQ(vt.text(6, 51), "┃");
    EXPECT_EQ(vt.foreground(9, 5), 7);
    EXPECT_EQ(vt.foreground(10, 5), 3);
    // The age table row, 70 bytes shown, ends just inside the reference box.
    EXPECT_EQ(vt.text(18, 5, 16), "（７０歳代前半）");
    EXPECT_EQ(vt.text(18, 75), "┃");
    // The work-finished prompt on row 24, columns 10 to 50, below every frame.
    EXPECT_EQ(vt.text(24, 10, 41), " 作業終了, w と英１文字入力 =-> MENU 戻り");
    EXPECT_EQ(vt.text(24, 51, 5), "     ");
    EXPECT_EQ(vt.cursor().row, 24);
    EXPECT_EQ(vt.cursor().col, 51);
}

TEST(RenderedVerdict, OnlyTheHeadlineIsUnderlined) {
    RenderedRun run(24, 80, normal_verdict_run);
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            if (run.vt.right_half(row, col)) continue;
            EXPECT_EQ(run.vt.cell(row, col).attrs.underline != 0, row == 5 && col >= 5 && col <= 30)
                << row << "," << col;
        }
}

TEST(RenderedUnknownWidth, PositionedGlyphsKeepTheLayout) {
    // With no answer to the width probe every ambiguous piece is placed explicitly; on this
    // (narrow) emulator that leaves the second column blank and the layout intact.
    RenderedRun run(24, 80, "", AmbiguousWidth::unknown);
    EXPECT_EQ(run.vt.text(1, 1), "♂");
    EXPECT_EQ(run.vt.text(1, 59), "♂");
    EXPECT_EQ(run.vt.text(1, 15, 18), "性 機 能 の 診 断 ");
    EXPECT_EQ(run.vt.text(2, 59), "┃");
    EXPECT_EQ(run.vt.text(4, 14, 28), "あなた（♂ ）の性機能自己診断");
    EXPECT_EQ(run.vt.cursor().col, 42);
}

}  // namespace
