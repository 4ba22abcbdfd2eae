// The size notice laid out at the window's width, in English and in Japanese: by itself
// (every line's width and start) and on a real emulator through the terminal screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/notice_lines.hpp"
#include "terminal/terminal_screen.hpp"
#include "support/memory_platform.hpp"
#include "support/virtual_terminal.hpp"

namespace {

constexpr const char* english = "The window must be at least %dx%d to show the screens; it is %dx%d.";
constexpr const char* japanese = "画面の表示には %dx%d 以上のウィンドウが必要です (いまは %dx%d)。";

struct JapaneseMessages final : platform::Messages {
    const char* translate(const char*) const override { return japanese; }
};

std::string notice(const char* format, int columns, int rows) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, 80, 24, columns, rows);
    return text.data();
}

// Columns of UTF-8 text as the notice's characters take them: ASCII one, the rest two.
int columns_of(std::string_view s) {
    int columns = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) columns += static_cast<unsigned char>(c) < 0x80 ? 1 : 2;
    return columns;
}

std::string without_blanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

TEST(NoticeLines, FitAndBreakWhereTheyMay) {
    for (const char* format : {english, japanese})
        for (int width : {40, 54, 55, 79}) {
            const std::string text = notice(format, width, 15);
            std::array<NoticeLine, 16> lines{};
            const std::size_t count = notice_lines(text, Charset::utf8, width, lines);
            ASSERT_GE(count, 1u);
            std::string joined;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string_view line = std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
                const std::string where = std::to_string(width) + " columns, line " + std::to_string(i + 1) + ": " + std::string(line);
                EXPECT_LE(columns_of(line), width) << where;
                ASSERT_FALSE(line.empty()) << where;
                for (std::string_view no_start : {" ", "。", "、", ")"}) EXPECT_FALSE(line.starts_with(no_start)) << where;
                EXPECT_FALSE(line.ends_with(" ")) << where;
                EXPECT_FALSE(line.ends_with("(")) << where;
                joined += line;
            }
            EXPECT_EQ(without_blanks(joined), without_blanks(text)) << width << ": something was lost";
        }
}

std::vector<std::string> lines_of(std::string_view text, Charset charset, int width) {
    std::array<NoticeLine, 16> lines{};
    const std::size_t count = notice_lines(text, charset, width, lines);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    return out;
}

// Where the terminal split "(いまは" and began a line with a blank, and the narrowest
// windows, where a word wider than the window is cut at its edge.
TEST(NoticeLines, KeepWordsWhole) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(lines_of(notice(japanese, 55, 15), Charset::utf8, 55),
              (Lines{"画面の表示には 80x24 以上のウィンドウが必要です (いまは", "55x15)。"}));
    EXPECT_EQ(lines_of(notice(japanese, 54, 15), Charset::utf8, 54),
              (Lines{"画面の表示には 80x24 以上のウィンドウが必要です", "(いまは 54x15)。"}));
    EXPECT_EQ(lines_of(notice(japanese, 40, 15), Charset::utf8, 40),
              (Lines{"画面の表示には 80x24 以上のウィンドウが", "必要です (いまは 40x15)。"}));
    EXPECT_EQ(lines_of(notice(english, 55, 15), Charset::utf8, 55),
              (Lines{"The window must be at least 80x24 to show the screens;", "it is 55x15."}));
    EXPECT_EQ(lines_of("screens; it", Charset::utf8, 6), (Lines{"screen", "it"}));
    EXPECT_EQ(lines_of("(いまは 6x15)。", Charset::utf8, 6), (Lines{"(いま", "6x15)"}));
    // Never a "。" or "、" at a line start, nor half a character at a line end.
    EXPECT_EQ(lines_of("必要です。以上、", Charset::utf8, 8), (Lines{"必要で", "す。以", "上、"}));
    // Shift-JIS and EUC-JP: "画面の表示。" broken between characters, "。" kept with "示".
    EXPECT_EQ(lines_of("\x89\xe6\x96\xca\x82\xcc\x95\x5c\x8e\xa6\x81\x42", Charset::shift_jis, 8),
              (Lines{"\x89\xe6\x96\xca\x82\xcc\x95\x5c", "\x8e\xa6\x81\x42"}));
    EXPECT_EQ(lines_of("\xb2\xe8\xcc\xcc\xa4\xce\xc9\xbd\xbc\xa8\xa1\xa3", Charset::euc_jp, 8),
              (Lines{"\xb2\xe8\xcc\xcc\xa4\xce\xc9\xbd", "\xbc\xa8\xa1\xa3"}));
}

// On a real emulator of the window's size, through the terminal screen: each line from
// column 1, nothing wrapped by the terminal.
TEST(SizeNotice, OnTheWindowLineByLine) {
    for (int width : {40, 54, 55, 79}) {
        ScriptedTerminal terminal;
        terminal.size = platform::WindowSize{width, 15};
        terminal.events = {platform::TerminalEvents{true, false}};
        ScriptedInput input;
        VirtualTerminal vt(15, width);
        JapaneseMessages messages;
        FakeClock clock;
        TerminalScreen screen(terminal, input, vt, clock, messages, Charset::utf8, AmbiguousWidth::narrow, {});
        screen.after_pause();
        const std::vector<std::string> expected = lines_of(notice(japanese, width, 15), Charset::utf8, width);
        ASSERT_GE(expected.size(), 1u);
        for (int row = 1; row <= 15; ++row) {
            const std::string shown = vt.text(row, 1, width);
            const std::string line = row <= static_cast<int>(expected.size()) ? expected[static_cast<std::size_t>(row - 1)] : "";
            EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), line) << width << " columns, row " << row;
        }
    }
}

}  // namespace
