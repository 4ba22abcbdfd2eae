// The compound screen operations: typed and shown texts, frames, the page start and the
// two control texts.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "content/questions.hpp"
#include "support/case_names.hpp"
#include "support/memory_console.hpp"

namespace {

using support::PrintTo;

// The pair \x81\x89 is the ♂ that also stands in menu_heading. These strings are copied into
// step_cases when the program starts, so they must stay above it: namespace-scope objects that
// need run-time setup are built in the order they are defined.
const std::string corner = "\x81\x89";
const std::string horizontal = "\x86\xA3";
const std::string vertical = "\x86\xA5";

// Gives one string per byte, so that a test can require every byte to have been a write of its
// own; "ab" becomes {"a", "b"}.
std::vector<std::string> single_bytes(std::string_view text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
}

// ---------------------------------------------------------------------------------------
// type_at

// "あなた（♂）の性機能自己診断 ", the menu's heading: 29 bytes, the last a space.
const std::string menu_heading =
    "\x82\xa0\x82\xc8\x82\xbd\x81\x69\x81\x89\x81\x6a\x82\xcc\x90\xab\x8b\x40\x94\x5c\x8e\xa9\x8c\xc8\x90\x66"
    "\x92\x66 ";

// Only whole pairs are typed: 29 bytes make 14 pairs, and the trailing space is never sent.
TEST(TypeAt, MenuHeadingTwoBytesAtATime) {
    const std::string_view heading = menu_heading;
    ASSERT_EQ(heading.size(), 29u);
    MemoryConsole rig;
    type_at(rig.console, 37, {4, 14}, heading);

    std::vector<std::string> expected{"\x1b[37m", "\x1b[4;14H"};
    for (const std::string& b : single_bytes(heading.substr(0, 28))) expected.push_back(b);
    EXPECT_EQ(rig.out.writes, expected);

    // The two control sequences take 5 + 7 = 12 bytes, so the pauses fall when 14, 16 and so on up
    // to 40 bytes are out, each after both bytes of a pair.
    const std::size_t start = std::string("\x1b[37m\x1b[4;14H").size();
    std::vector<std::size_t> pauses;
    for (std::size_t pair = 1; pair <= 14; ++pair) pauses.push_back(start + 2 * pair);
    EXPECT_EQ(rig.pacer.output_size_at_pause, pauses);
}

// Length is counted in bytes, not characters, and an odd last byte is left out: "abc" sends two
// bytes and "a" none. The attribute and the position go out even when no text follows. With a
// space in front, the pairs no longer line up with the two-byte characters, yet the count is still
// taken the same way.
TEST(TypeAt, LengthDecidesPairsAndPauses) {
    const struct {
        std::string text;
        std::size_t typed;  // bytes written after the position
    } cases[] = {
        {"", 0}, {"a", 0}, {"ab", 2}, {"abc", 2}, {"abcd", 4}, {" \x82\xA0\x82\xA2", 4}, {" \x82\xA0\x82\xA2 ", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        MemoryConsole rig;
        type_at(rig.console, AttrSpec{5, 37}, {8, 14}, c.text);

        std::vector<std::string> expected{"\x1b[5;37m", "\x1b[8;14H"};
        for (const std::string& b : single_bytes(std::string_view(c.text).substr(0, c.typed))) expected.push_back(b);
        EXPECT_EQ(rig.out.writes, expected);

        const std::size_t start = expected[0].size() + expected[1].size();
        std::vector<std::size_t> pauses;
        // For "abcd" the start is 7 + 7 = 14, which gives pauses at 16 and 18. For typed == 0 the
        // loop adds nothing, so no pause at all is accepted.
        for (std::size_t done = 2; done <= c.typed; done += 2) pauses.push_back(start + done);
        EXPECT_EQ(rig.pacer.output_size_at_pause, pauses);
    }
}

// ---------------------------------------------------------------------------------------
// show_at

TEST(ShowAt, WritesAllAtOnce) {
    // "再度,ＲＥＴキーを押して下さい。": 31 bytes, with a half-width comma.
    const std::string prompt =
        "\x8d\xc4\x93\x78,\x82\x71\x82\x64\x82\x73\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3"
        "\x82\xa2\x81\x42";
    ASSERT_EQ(prompt.size(), 31u);
    MemoryConsole rig;
    // Unlike type_at, show_at keeps the odd last byte: all 31 go out in one write and the pacer is
    // never asked to pause.
    show_at(rig.console, AttrSpec{4, 37}, {15, 10}, prompt);
    const std::vector<std::string> expected{"\x1b[4;37m", "\x1b[15;10H", std::string(prompt)};
    EXPECT_EQ(rig.out.writes, expected);
    EXPECT_TRUE(rig.pacer.output_size_at_pause.empty());
}

// A write carries at most 128 bytes here, so 300 bytes split into 128 + 128 + 44. Comparing the
// writes rather than the joined bytes is what makes the split visible.
TEST(ShowAt, LongTextTakesFewWrites) {
    const std::string text(300, 'x');
    MemoryConsole rig;
    show_at(rig.console, 0, {1, 1}, text);
    const std::vector<std::string> expected{"\x1b[0m", "\x1b[1;1H", std::string(128, 'x'), std::string(128, 'x'),
                                            std::string(44, 'x')};
    EXPECT_EQ(rig.out.writes, expected);
}

// ---------------------------------------------------------------------------------------
// draw_frame

TEST(DrawFrame, InnerMenuFrameBytes) {
    MemoryConsole rig;
    ASSERT_TRUE(draw_frame(rig.console, 36, {3, 11}, 3, 18));

    // Width counts two-byte characters, not columns: 18 is two corners and 16 horizontals, which
    // cover 36 columns.
    std::string edge = corner;
    for (int i = 0; i < 16; ++i) edge += horizontal;
    edge += corner;
    // After a two-byte character the cursor is two columns to its right, so one down and two back
    // puts it directly beneath that character.
    const std::string down_back = "\x1b[B\x1b[2D";
    // The right side is drawn downwards from the top right corner, then the cursor jumps to row 4,
    // column 11 for the left side. The last step down the left side ends at the start of the
    // bottom row, so the lower edge needs no move of its own.
    const std::string expected = "\x1b[36m\x1b[3;11H" + edge + down_back + vertical + down_back + "\x1b[4;11H" +
                                 vertical + down_back + edge;
    EXPECT_EQ(rig.out.bytes, expected);
    EXPECT_TRUE(rig.pacer.output_size_at_pause.empty());
}

// A minimal console model: cursor moves, erase, and one- and two-byte Shift-JIS characters,
// each written into the cell where it starts.
struct CellModel {
    // Keys are row and column, both from 1 as in the cursor sequences. A two-byte character has an
    // entry only for its left cell, and a later character in the same cell replaces the earlier
    // one.
    std::map<std::pair<int, int>, std::string> cells;
    int row = 1, col = 1;

    // Bytes 0xA1 to 0xDF are left out because in Shift-JIS they are one-byte, half-width
    // characters.
    static bool lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                // Parameters run up to the first letter: "\x1b[4;11H" is split into "4;11" and
                // 'H'. A sequence cut off before its letter makes at() throw, which fails the
                // test.
                std::size_t end = i + 2;
                while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end]))) ++end;
                control(bytes.substr(i + 2, end - i - 2), bytes.at(end));
                i = end + 1;
            } else if (lead_byte(b) && i + 1 < bytes.size()) {
                cells[{row, col}] = bytes.substr(i, 2);
                col += 2;
                i += 2;
            } else {
                cells[{row, col}] = bytes.substr(i, 1);
                col += 1;
                i += 1;
            }
        }
    }

    // stoi stops at the semicolon, so "4;11" gives row 4, and the column is read from what follows
    // it. Parameters that don't start with a number, such as "?7", make stoi throw before the
    // switch is reached.
    void control(const std::string& params, char final_byte) {
        const int n = params.empty() ? 1 : std::stoi(params);
        switch (final_byte) {
        case 'H':
            row = params.empty() ? 1 : std::stoi(params);
            col = params.empty() ? 1 : std::stoi(params.substr(params.find(';') + 1));
            break;
        case 'B': row += n; break;
        case 'D': col -= n; break;
        case 'J': cells.clear(); row = col = 1; break;
        // Colours end in 'm' and are passed over, so the model compares places and characters but
        // not attributes.
        default: break;
        }
    }
};

TEST(DrawFrame, LeavesTheInsideAlone) {
    const struct {
        std::int16_t row, col, height, width;
    } cases[] = {
        {3, 11, 3, 18}, {1, 1, 23, 30}, {1, 1, 23, 39}, {3, 3, 13, 25}, {3, 53, 13, 12}, {16, 3, 7, 37}, {5, 5, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.height << "x" << c.width);
        MemoryConsole rig;
        ASSERT_TRUE(draw_frame(rig.console, 37, {c.row, c.col}, c.height, c.width));
        CellModel model;
        model.feed(rig.out.bytes);

        const int bottom = c.row + c.height - 1;
        // For the first case, 11 + 2 * 18 - 2 = 45, and that corner fills columns 45 and 46. The
        // model has no right margin and never wraps.
        const int right = c.col + 2 * c.width - 2;  // left cell of the right edge
        std::map<std::pair<int, int>, std::string> expected;
        for (int x = c.col; x <= right; x += 2) {
            const std::string& piece = (x == c.col || x == right) ? corner : horizontal;
            expected[{c.row, x}] = piece;
            expected[{bottom, x}] = piece;
        }
        for (int y = c.row + 1; y < bottom; ++y) {
            expected[{y, c.col}] = vertical;
            expected[{y, right}] = vertical;
        }
        // Whole maps are compared, so even a space written inside the frame would be an extra
        // entry and fail.
        EXPECT_EQ(model.cells, expected);
        EXPECT_EQ(model.row, bottom);
        // The cursor must finish just past the bottom right corner, at column 47 for the first
        // case.
        EXPECT_EQ(model.col, c.col + 2 * c.width);
    }
}

TEST(DrawFrame, TooSmallWritesNothing) {
    const struct {
        // Three is the least in either direction, as the 3 by 3 case above shows. A refused frame
        // sends not even its attribute. The width -32768 is the lowest 16-bit value, where
        // subtracting the two corners in 16 bits would wrap to a large positive count.
        std::int16_t height, width;
    } cases[] = {{2, 18}, {3, 2}, {2, 2}, {0, 5}, {5, 0}, {-1, 10}, {10, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width);
        MemoryConsole rig;
        EXPECT_FALSE(draw_frame(rig.console, 36, {1, 1}, c.height, c.width));
        EXPECT_TRUE(rig.out.bytes.empty());
    }
}

// ---------------------------------------------------------------------------------------
// fresh_page and the control texts

// The question pages' place in the tables: row 1, column 5, in 37, the last page in 32.
TEST(FreshPage, ErasesHomesToColumn5) {
    const struct {
        Placement page;
        const char* sgr;
    } cases[] = {{content::last_question_page, "\x1b[32m"}, {content::question_page, "\x1b[37m"}};
    for (const auto& c : cases) {
        MemoryConsole rig;
        fresh_page(rig.console, c.page);
        // Here the position comes before the attribute, the reverse of type_at and show_at.
        const std::vector<std::string> expected{"\x1b[2J", "\x1b[1;5H", c.sgr};
        EXPECT_EQ(rig.out.writes, expected);
    }
}

TEST(ControlTexts, EachIsEscThenText) {
    MemoryConsole entry;
    send_entry_control(entry.console);
    // Write boundaries are part of the expectation: the escape byte goes out alone. The
    // parentheses around the vector keep the macro from splitting its arguments at the comma.
    EXPECT_EQ(entry.out.writes, (std::vector<std::string>{"\x1b", "[?7h"}));

    MemoryConsole exit;
    send_exit_control(exit.console);
    EXPECT_EQ(exit.out.writes, (std::vector<std::string>{"\x1b", "[?25h"}));
}

// ---------------------------------------------------------------------------------------
// Layout tables: draw() and type_lines

struct StepCase {
    const char* name;
    Step step;
    // Expected writes in order, with their boundaries, not just the joined bytes.
    std::vector<std::string> writes;
    // Only the number of pauses is checked here; the TypeAt tests check where they fall.
    std::size_t pauses;
};

const std::string small_frame_edge = corner + horizontal + corner;

// Step fields are given by position: kind, place, attribute, the two frame sizes, text. A {} or 0
// fills those a kind doesn't need. In the "type" case "abcde" loses its fifth byte and pauses
// twice.
const StepCase step_cases[] = {
    {"clear", Step{StepKind::clear}, {"\x1b[2J"}, 0},
    {"attributes", Step{StepKind::attributes, {}, AttrSpec{4, 37}}, {"\x1b[4;37m"}, 0},
    {"attributes_off", Step{StepKind::attributes, {}, AttrSpec{0}}, {"\x1b[0m"}, 0},
    {"move", Step{StepKind::move, {24, 10}}, {"\x1b[24;10H"}, 0},
    {"write", Step{StepKind::write, {}, {}, 0, 0, "ab\r\nc"}, {"ab\r\nc"}, 0},
    {"new_line", Step{StepKind::new_line}, {"\r\n"}, 0},
    {"bell", Step{StepKind::bell}, {"\a"}, 0},
    {"entry_control", Step{StepKind::entry_control}, {"\x1b", "[?7h"}, 0},
    {"exit_control", Step{StepKind::exit_control}, {"\x1b", "[?25h"}, 0},
    {"frame", Step{StepKind::frame, {5, 7}, AttrSpec{33}, 3, 3},
     {"\x1b[33m", "\x1b[5;7H", corner, horizontal, corner, "\x1b[B", "\x1b[2D", vertical, "\x1b[B", "\x1b[2D",
      "\x1b[6;7H", vertical, "\x1b[B", "\x1b[2D", corner, horizontal, corner},
     0},
    {"show", Step{StepKind::show, {15, 10}, AttrSpec{37}, 0, 0, "abc"}, {"\x1b[37m", "\x1b[15;10H", "abc"}, 0},
    {"type", Step{StepKind::type, {8, 14}, AttrSpec{5, 37}, 0, 0, "abcde"},
     {"\x1b[5;37m", "\x1b[8;14H", "a", "b", "c", "d"}, 2},
};

class DrawStep : public testing::TestWithParam<StepCase> {};

TEST_P(DrawStep, SendsWhatItsKindSends) {
    const StepCase& c = GetParam();
    MemoryConsole rig;
    const Step layout[] = {c.step};
    EXPECT_TRUE(draw(rig.console, layout));
    EXPECT_EQ(rig.out.writes, c.writes);
    EXPECT_EQ(rig.pacer.output_size_at_pause.size(), c.pauses);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DrawStep, testing::ValuesIn(step_cases), support::case_name);

TEST(Draw, StepsGoInTheirOrder) {
    const Step layout[] = {
        Step{StepKind::attributes, {}, AttrSpec{0}},
        Step{StepKind::move, {24, 10}},
        Step{StepKind::write, {}, {}, 0, 0, "w"},
        Step{StepKind::bell},
    };
    MemoryConsole rig;
    EXPECT_TRUE(draw(rig.console, layout));
    EXPECT_EQ(rig.out.bytes, "\x1b[0m\x1b[24;10Hw\a");
}

// The score screen's figure: the number given to draw, wherever the layout asks for it.
TEST(Draw, NumberStepsWriteTheNumberGiven) {
    const Step layout[] = {
        Step{StepKind::write, {}, {}, 0, 0, "<"},
        Step{StepKind::number},
        Step{StepKind::write, {}, {}, 0, 0, "|"},
        Step{StepKind::number},
    };
    // One number serves both number steps and is written in plain decimal without padding, so 9
    // takes one digit and 21 two. The first pair spells out its type because the braced ones after
    // it can't supply one.
    for (const auto& [number, bytes] : {std::pair<std::int16_t, std::string>{0, "<0|0"}, {9, "<9|9"}, {21, "<21|21"}}) {
        MemoryConsole rig;
        EXPECT_TRUE(draw(rig.console, layout, number));
        EXPECT_EQ(rig.out.bytes, bytes) << number;
    }
}

// A refused frame makes draw return false and skips every later step, so "title" never appears.
// What went out before it, here the erase, stays sent.
TEST(Draw, TooSmallFrameStopsTheLayout) {
    const Step layout[] = {
        Step{StepKind::clear},
        Step{StepKind::frame, {1, 1}, AttrSpec{36}, 2, 30},
        Step{StepKind::show, {1, 15}, AttrSpec{37}, 0, 0, "title"},
    };
    MemoryConsole rig;
    EXPECT_FALSE(draw(rig.console, layout));
    EXPECT_EQ(rig.out.bytes, "\x1b[2J");
}

TEST(Draw, EmptyLayoutWritesNothing) {
    MemoryConsole rig;
    // With no step to fail, an empty layout counts as drawn.
    EXPECT_TRUE(draw(rig.console, std::span<const Step>{}));
    EXPECT_TRUE(rig.out.writes.empty());
}

TEST(TypeLines, EachLineAtItsPlace) {
    const PlacedText lines[] = {
        {{17, 5}, AttrSpec{37}, "abc"},
        {{18, 5}, AttrSpec{33}, "de"},
    };
    MemoryConsole rig;
    type_lines(rig.console, lines);
    const std::vector<std::string> expected{"\x1b[37m", "\x1b[17;5H", "a", "b", "\x1b[33m", "\x1b[18;5H", "d", "e"};
    EXPECT_EQ(rig.out.writes, expected);
    // Pauses are measured against all output so far: 12 control bytes and "ab" give 14, then 12
    // more and "de" give 28. The "c" of the first line is an odd last byte and is dropped.
    EXPECT_EQ(rig.pacer.output_size_at_pause, (std::vector<std::size_t>{14, 28}));
}

}  // namespace
