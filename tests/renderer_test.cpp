// The renderer byte for byte, its cursor tracking, and the terminal width probe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/fd_io.hpp"
#include "console/renderer.hpp"
#include "console/terminal_probe.hpp"
#include "support/memory_console.hpp"
#include "support/virtual_terminal.hpp"

namespace {

std::string render(std::string_view stream, TerminalCharset charset = TerminalCharset::utf8,
                   AmbiguousWidth ambiguous = AmbiguousWidth::narrow) {
    RecordingOutput out;
    Renderer renderer(out, charset, ambiguous);
    renderer.write(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
    return out.bytes;
}

struct Case {
    const char* what;
    std::string_view stream;
    std::string_view rendered;
};

TEST(Renderer, TurnsTheConsoleStreamIntoUtf8TerminalBytes) {
    const Case cases[] = {
        {"each attribute replaces the rendition", "\x1b[5;37m\x1b[36m\x1b[0m\x1b[m", "\x1b[0;5;37m\x1b[0;36m\x1b[0m\x1b[0m"},
        {"erase homes the cursor", "\x1b[2J", "\x1b[2J\x1b[1;1H"},
        {"positions are clamped to the console", "\x1b[0;0H\x1b[30;99H\x1b[H", "\x1b[1;1H\x1b[24;80H\x1b[1;1H"},
        {"cursor down and back become positions", "\x1b[3;11H\x1b[B\x1b[2D", "\x1b[3;11H\x1b[4;11H\x1b[4;9H"},
        {"line feed keeps the column", "\x1b[5;7H\r\n", "\x1b[5;7H\r\x1b[6;1H"},
        {"bell passes, other control bytes do not", "\a\t\x08\x7f", "\a"},
        {"private modes pass unchanged", "\x1b[?7h\x1b[?25h", "\x1b[?7h\x1b[?25h"},
        {"other sequences are dropped", "\x1b[6n\x1b]0;x\a", "0;x\a"},
        {"two-byte text", "\x82\xa0\x8a\xbf", "あ漢"},
        {"half-width katakana", "\xd8\xc0\xb0\xdd\xa5", "ﾘﾀｰﾝ･"},
        {"an ambiguous symbol is padded", "\x81\x89", "♂ "},
        {"the horizontal frame piece is doubled", "\x86\xa3", "━━"},
        {"the vertical frame piece is padded", "\x86\xa5", "┃ "},
        {"a code with no character shows a geta mark", "\x85\x40", "〓"},
        {"a lead byte without its trail", "\x82 ", "? "},
        {"wrap at column 80 on any terminal", "\x1b[1;79H\x82\xa0\x82\xa0", "\x1b[1;79Hあ\x1b[2;1Hあ"},
        {"a wide character never straddles column 80", "\x1b[1;80H\x82\xa0", "\x1b[1;80H\x1b[2;1Hあ"},
        {"text over the right half of a wide character", "\x82\xa0\x1b[1;2HA", "あ\x1b[1;2H\x1b[1;1H  \x1b[1;2HA"},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.stream), c.rendered) << c.what;
}

TEST(Renderer, ShiftJisTerminalsGetTheTextUnchanged) {
    EXPECT_EQ(render("\x82\xa0\x81\x89\xb1", TerminalCharset::shift_jis), "\x82\xa0\x81\x89\xb1");
    // The console's own frame pieces become code page 932 box lines.
    EXPECT_EQ(render("\x86\xa3\x86\xa5", TerminalCharset::shift_jis), "\x84\xaa\x84\xab");
}

TEST(Renderer, AmbiguousWidthKinds) {
    EXPECT_EQ(render("\x81\x89", TerminalCharset::utf8, AmbiguousWidth::wide), "♂");
    EXPECT_EQ(render("\x86\xa3", TerminalCharset::utf8, AmbiguousWidth::wide), "━");
    EXPECT_EQ(render("\x1b[3;5H\x81\x89", TerminalCharset::utf8, AmbiguousWidth::unknown),
              "\x1b[3;5H\x1b[3;6H \x1b[3;5H♂\x1b[3;7H");
}

TEST(Renderer, HoldsBackOnlyALeadByteWaitingForItsTrail) {
    RecordingOutput out;
    Renderer renderer(out, TerminalCharset::utf8, AmbiguousWidth::narrow);
    const std::uint8_t first[] = {'A', 0x82};
    const std::uint8_t second[] = {0xa0};
    renderer.write(first);
    EXPECT_EQ(out.bytes, "A");
    renderer.write(second);
    EXPECT_EQ(out.bytes, "Aあ");
    ASSERT_EQ(out.writes.size(), 2u);
}

TEST(Renderer, TracksTheCursor) {
    const struct {
        std::string_view stream;
        int row, col;
    } cases[] = {
        {"\x1b[2J", 1, 1},
        {"\x1b[4;14H\x82\xa0" "A", 4, 17},
        {"\x1b[1;80H" "A", 1, 81},
        {"\x1b[1;80H" "AB", 2, 2},
        {"\x1b[24;80H" "AB", 24, 2},
        {"\x1b[10;10H\r\n\n", 12, 1},
        {"\x1b[1;1H\x1b[2D\x1b[99B", 24, 1},
    };
    for (const auto& c : cases) {
        RecordingOutput out;
        Renderer renderer(out, TerminalCharset::utf8, AmbiguousWidth::narrow);
        renderer.write(std::span(reinterpret_cast<const std::uint8_t*>(c.stream.data()), c.stream.size()));
        EXPECT_EQ(renderer.cursor().row, c.row) << c.stream;
        EXPECT_EQ(renderer.cursor().col, c.col) << c.stream;
    }
}

// A whole session fed in one piece and fed a byte at a time (splitting every two-byte
// character and every sequence) leaves the same screen.
TEST(Renderer, SplitsAnywhereGiveTheSameScreen) {
    MemoryRun session("a2\r1\r2\r1\r1\r1\r1\r\r2w");
    session.run();
    const std::string& stream = session.bytes();

    VirtualTerminal whole(24, 80), bytewise(24, 80);
    Renderer to_whole(whole, TerminalCharset::utf8, AmbiguousWidth::narrow);
    Renderer to_bytewise(bytewise, TerminalCharset::utf8, AmbiguousWidth::narrow);
    to_whole.write(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
    for (char c : stream) {
        const std::uint8_t b = static_cast<std::uint8_t>(c);
        to_bytewise.write(std::span(&b, 1));
    }
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(whole.text(row, 1, 80), bytewise.text(row, 1, 80)) << row;
    EXPECT_EQ(whole.cursor().col, bytewise.cursor().col);
}

TEST(Codeset, ShiftJisNamesPassThroughEverythingElseIsUtf8) {
    for (const char* sjis : {"SHIFT_JIS", "Shift-JIS", "SJIS", "CP932", "WINDOWS-31J"})
        EXPECT_EQ(charset_for_codeset(sjis), TerminalCharset::shift_jis) << sjis;
    for (const char* utf8 : {"UTF-8", "utf8", "ANSI_X3.4-1968", "", "EUC-JP"})
        EXPECT_EQ(charset_for_codeset(utf8), TerminalCharset::utf8) << utf8;
}

TEST(WindowSize, EightyByTwentyFourOrNoSizeAtAll) {
    EXPECT_TRUE(large_enough({80, 24}));
    EXPECT_TRUE(large_enough({200, 60}));
    EXPECT_TRUE(large_enough({0, 0}));
    EXPECT_FALSE(large_enough({79, 24}));
    EXPECT_FALSE(large_enough({80, 23}));
    EXPECT_FALSE(large_enough({60, 20}));
}

// The terminal's side of the probe: a pipe standing in for the keyboard.
struct ProbeCase {
    const char* what;
    std::string_view answer;  // what the terminal (and the user) send
    AmbiguousWidth expected;
    std::string_view kept;    // keys handed on to the key reads
};

TEST(WidthProbe, ReadsTheCursorReportAndKeepsTypedKeys) {
    const ProbeCase cases[] = {
        {"one column", "\x1b[7;2R", AmbiguousWidth::narrow, ""},
        {"two columns", "\x1b[7;3R", AmbiguousWidth::wide, ""},
        {"no answer", "", AmbiguousWidth::unknown, ""},
        {"keys before and after the report", "zx\x1b[1;2Rm", AmbiguousWidth::narrow, "zxm"},
        {"keys but no report", "a\x1b[", AmbiguousWidth::unknown, "a\x1b["},
    };
    for (const ProbeCase& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.answer.data(), c.answer.size()), static_cast<ssize_t>(c.answer.size()));
        RecordingOutput out;
        std::vector<std::uint8_t> early;
        AmbiguousWidth got = probe_ambiguous_width(fds[0], out, early, std::chrono::milliseconds(50));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(std::string(early.begin(), early.end()), c.kept) << c.what;
        EXPECT_EQ(out.bytes, "\r♂\x1b[6n\r\x1b[K") << c.what;
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(WidthProbe, ALateReportIsTakenOutOfTheKeysOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string_view typed = "a\x1b[7;2Rb\x1b[7;2R";
    ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(fds[1]);
    FdKeySource keys(fds[0]);
    keys.expect_late_position_report();
    std::string got;
    while (auto key = keys.next()) got += static_cast<char>(*key);
    EXPECT_EQ(got, "ab\x1b[7;2R");  // only the one answer that was asked for
    close(fds[0]);
}

}  // namespace
