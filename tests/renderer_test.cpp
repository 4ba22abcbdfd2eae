// The renderer byte for byte, its cursor tracking, and the terminal width probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "terminal/renderer.hpp"
#include "terminal/terminal_screen.hpp"
#include "support/memory_console.hpp"
#include "support/memory_platform.hpp"
#include "support/virtual_terminal.hpp"

namespace {

std::string render(std::string_view stream, Charset charset = Charset::utf8,
                   AmbiguousWidth ambiguous = AmbiguousWidth::narrow) {
    RecordingOutput out;
    Renderer renderer(out, charset, ambiguous);
    renderer.write(as_bytes(stream));
    return out.bytes;
}

struct Case {
    const char* what;
    std::string_view stream;
    std::string_view rendered;
};

TEST(Renderer, TurnsTheStreamIntoUtf8) {
    const Case cases[] = {
        {"each attribute replaces the rendition", "\x1b[5;37m\x1b[36m\x1b[0m\x1b[m", "\x1b[0;5;37m\x1b[0;36m\x1b[0m\x1b[0m"},
        {"erase homes the cursor, then erases below", "\x1b[2J", "\x1b[H\x1b[J"},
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

TEST(Renderer, ShiftJisAndEucJpOwnCodes) {
    const struct {
        const char* what;
        std::string_view stream;
        Charset charset;
        AmbiguousWidth width;
        std::string_view rendered;
    } cases[] = {
        {"Shift-JIS text unchanged", "\x82\xa0\x81\x89\xb1", Charset::shift_jis, AmbiguousWidth::wide,
         "\x82\xa0\x81\x89\xb1"},
        // The console's own frame pieces become code page 932 box lines.
        {"Shift-JIS frame pieces", "\x86\xa3\x86\xa5", Charset::shift_jis, AmbiguousWidth::wide,
         "\x84\xaa\x84\xab"},
        // One-column ambiguous characters are padded as on a UTF-8 terminal.
        {"Shift-JIS padded", "\x82\xa0\x81\x89\xb1", Charset::shift_jis, AmbiguousWidth::narrow,
         "\x82\xa0\x81\x89 \xb1"},
        {"Shift-JIS frame pieces padded", "\x86\xa3\x86\xa5", Charset::shift_jis, AmbiguousWidth::narrow,
         "\x84\xaa\x84\xaa\x84\xab "},
        // EUC-JP: JIS X 0208 row and cell with the high bit, katakana after SS2, the frame
        // pieces as row 8's heavy lines, and a code past row 94 as the geta mark.
        {"EUC-JP text", "\x82\xa0\x8a\xbf\x81\x89", Charset::euc_jp, AmbiguousWidth::wide,
         "\xa4\xa2\xb4\xc1\xa1\xe9"},
        {"EUC-JP katakana", "\xd8\xb1", Charset::euc_jp, AmbiguousWidth::wide, "\x8e\xd8\x8e\xb1"},
        {"EUC-JP frame pieces", "\x86\xa3\x86\xa5", Charset::euc_jp, AmbiguousWidth::wide, "\xa8\xac\xa8\xad"},
        {"EUC-JP no such code", "\xf0\x40", Charset::euc_jp, AmbiguousWidth::wide, "\xa2\xae"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.stream, c.charset, c.width), c.rendered) << c.what;
}

TEST(Renderer, AmbiguousWidthKinds) {
    EXPECT_EQ(render("\x81\x89", Charset::utf8, AmbiguousWidth::wide), "♂");
    EXPECT_EQ(render("\x86\xa3", Charset::utf8, AmbiguousWidth::wide), "━");
    EXPECT_EQ(render("\x1b[3;5H\x81\x89", Charset::utf8, AmbiguousWidth::unknown),
              "\x1b[3;5H\x1b[3;6H \x1b[3;5H♂\x1b[3;7H");
}

// Some terminals (mlterm) leave cells behind on ED 2 after certain sequences: every erase
// of the whole display, the repaint's too, reaches the terminal as cursor home and erase
// below, in every character set and width, and leaves the cursor at row 1, column 1.
TEST(Renderer, EraseIsHomeAndEraseBelow) {
    constexpr std::string_view ed2 = "\x1b[2J";
    // Text, a frame corner, a pending wrap at column 81, then the erase.
    constexpr std::string_view drawn = "\x1b[3;1H\x81\x89\x1b[3;30HXXXXXX\x1b[1;79H\x82\xa0";
    for (Charset charset : {Charset::utf8, Charset::shift_jis, Charset::euc_jp})
        for (AmbiguousWidth width : {AmbiguousWidth::narrow, AmbiguousWidth::wide, AmbiguousWidth::unknown}) {
            const std::string what = "charset " + std::to_string(static_cast<int>(charset)) + ", width " +
                                     std::to_string(static_cast<int>(width));
            RecordingOutput out;
            Renderer renderer(out, charset, width);
            renderer.write(as_bytes(drawn));
            const std::size_t before = out.bytes.size();
            renderer.write(as_bytes(ed2));
            const std::string erase = out.bytes.substr(before);
            EXPECT_EQ(erase.find(ed2), std::string::npos) << what;
            EXPECT_EQ(renderer.cursor().row, 1) << what;
            EXPECT_EQ(renderer.cursor().col, 1) << what;
            // On a real emulator: nothing left behind, the cursor at row 1, column 1.
            VirtualTerminal vt(24, 80);
            vt.write(as_bytes(out.bytes));
            EXPECT_EQ(vt.cursor().row, 1) << what;
            EXPECT_EQ(vt.cursor().col, 1) << what;
            for (int row = 1; row <= 24; ++row) EXPECT_EQ(vt.text(row, 1, 80), std::string(80, ' ')) << what << ", row " << row;
            // The repaint erases the same way, and shows only what is there.
            renderer.write(as_bytes("\x1b[12;30HXXXXXX\x1b[5;7H"));
            const std::size_t painted = out.bytes.size();
            renderer.repaint();
            EXPECT_EQ(out.bytes.find(ed2, painted), std::string::npos) << what << ": the repaint";
            VirtualTerminal again(24, 80);
            again.write(as_bytes("\x1b[3;30HYYYYYY"));
            again.write(as_bytes(std::string_view(out.bytes).substr(painted)));
            for (int row = 1; row <= 24; ++row)
                EXPECT_EQ(again.text(row, 1, 80), row == 12 ? std::string(29, ' ') + "XXXXXX" + std::string(45, ' ') : std::string(80, ' '))
                    << what << ", row " << row;
            EXPECT_EQ(again.cursor().row, 5) << what;
            EXPECT_EQ(again.cursor().col, 7) << what;
        }
}

// On a terminal that shows ambiguous characters one column wide, a corner's padding is a
// one-column edge piece while an edge follows it, whichever is written first, so the left
// corners join their edges as the right ones do; a blank otherwise.
TEST(Renderer, PaddedCornersJoinTheEdge) {
    const struct {
        const char* what;
        std::string_view stream;
        Charset charset;
        std::string_view rendered;
    } cases[] = {
        {"an edge after the corner", "\x81\x89\x86\xa3", Charset::utf8, "♂ \x1b[1;2H━━━"},
        {"Shift-JIS", "\x81\x89\x86\xa3", Charset::shift_jis, "\x81\x89 \x1b[1;2H\x84\xaa\x84\xaa\x84\xaa"},
        {"EUC-JP", "\x81\x89\x86\xa3", Charset::euc_jp, "\xa1\xe9 \x1b[1;2H\xa8\xac\xa8\xac\xa8\xac"},
        {"the edge first", "\x1b[1;3H\x86\xa3\x1b[1;1H\x81\x89", Charset::utf8, "\x1b[1;3H━━\x1b[1;1H♂━"},
        {"no edge after it", "\x81\x89\x82\xa0", Charset::utf8, "♂ あ"},
        {"the edge written over", "\x81\x89\x86\xa3\x1b[1;3HA", Charset::utf8, "♂ \x1b[1;2H━━━\x1b[1;3H\x1b[1;2H A"},
        {"the corner's padding itself written over", "\x81\x89\x86\xa3\x1b[1;2HA", Charset::utf8, "♂ \x1b[1;2H━━━\x1b[1;2HA"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.stream, c.charset), c.rendered) << c.what;
    EXPECT_EQ(render("\x81\x89\x86\xa3", Charset::utf8, AmbiguousWidth::wide), "♂━") << "two columns: nothing to pad";
}

// Before the terminal's width is known, each ambiguous character goes out so that either
// kind shows it in its place: a blank in its second column, the glyph in the first (which
// covers both on a two-column terminal), then the cursor after the pair. A two-column
// emulator then shows the plain drawing; a one-column one the padded drawing, but for the
// paddings that are more than a blank; nothing passes column 80 on either. Once the width
// is found, no erase: on a one-column terminal just those paddings are drawn, and then
// both show what the drawing in that width would have.
TEST(Renderer, ForEitherWidthUntilKnown) {
    const struct {
        const char* what;
        std::string_view stream;
    } cases[] = {
        {"a frame", "\x1b[3;11H\x81\x89\x86\xa3\x86\xa3\x81\x89\x1b[B\x1b[2D\x86\xa5\x1b[4;11H\x86\xa5\x1b[B\x1b[2D"
                    "\x81\x89\x86\xa3\x86\xa3\x81\x89"},
        {"a cyan frame by white text", "\x1b[36m\x1b[1;1H\x81\x89\x86\xa3\x81\x89\x1b[37m\x1b[2;3H\x82\xa0"},
        {"the frame's right column at 79", "\x1b[1;75H\x86\xa3\x86\xa3\x81\x89\x1b[B\x1b[2D\x86\xa5"},
        {"a corner in text", "\x1b[4;14H\x82\xa0\x81\x69\x81\x89\x81\x6a\x82\xcc"},
        {"the edge first", "\x1b[1;3H\x86\xa3\x1b[1;1H\x81\x89"},
        {"the edge written over", "\x81\x89\x86\xa3\x1b[1;3HAB"},
        {"over a wide character's half", "\x1b[2;1H\x82\xa0\x82\xa0\x1b[2;2H\x81\x89\x1b[2;1HZ"},
        {"wrapping at column 80", "\x1b[6;79H\x81\x89\x81\x89" "A\x1b[7;80H\x86\xa3"},
        // After an erase, a blank second column is not blanked again.
        {"a frame after an erase", "\x1b[2J\x1b[3;11H\x81\x89\x86\xa3\x81\x89\x1b[B\x1b[2D\x86\xa5\x1b[4;11H\x86\xa5"
                                   "\x1b[B\x1b[2D\x81\x89\x86\xa3\x81\x89"},
        {"after an erase, over what is drawn", "\x1b[2J\x1b[1;2HXY\x1b[1;1H\x81\x89\x82\xa0\x1b[1;3H\x81\x89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "two columns" : "one column");
            VirtualTerminal either(24, 100, wide), known(24, 100, wide);
            Renderer for_either(either, Charset::utf8, AmbiguousWidth::unknown);
            Renderer for_known(known, Charset::utf8, wide ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
            for_either.write(as_bytes(c.stream));
            for_known.write(as_bytes(c.stream));
            for (int row = 1; row <= 24; ++row) {
                EXPECT_EQ(either.text(row, 81, 20), std::string(20, ' ')) << "row " << row;
                // Cell by cell, a cell written blank and one never written alike.
                const std::string shown = either.text(row, 1, 80), drawn = known.text(row, 1, 80);
                for (int col = 1; col <= 80; ++col) {
                    const std::string here = either.text(row, col, 1), there = known.text(row, col, 1);
                    const bool blank_padding = !wide && here == " " && there == "━";
                    if (!blank_padding && !either.right_half(row, col)) {
                        EXPECT_EQ(here, there) << row << "," << col << ": " << shown << " against " << drawn;
                    }
                }
            }
            const std::size_t sent = either.received.size();
            for_either.settle_ambiguous_width(wide ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
            const std::string settled = either.received.substr(sent);
            EXPECT_EQ(settled.find("\x1b[J"), std::string::npos) << "no erase";
            if (wide) {
                EXPECT_EQ(settled, "") << "a two-column terminal shows it right already";
            }
            for (int row = 1; row <= 24; ++row) {
                EXPECT_EQ(either.text(row, 1, 100), known.text(row, 1, 100)) << "row " << row;
                EXPECT_EQ(either.attributes(row), known.attributes(row)) << "row " << row;
            }
            EXPECT_EQ(either.cursor().row, known.cursor().row);
            EXPECT_EQ(either.cursor().col, known.cursor().col);
        }
    }
    // The bytes: a corner with the edge after it, each with a blank in its second column;
    // on a one-column terminal the corner's padding and the edge's, drawn afterwards.
    const std::string_view corner_and_edge = "\x81\x89\x86\xa3";
    RecordingOutput out;
    Renderer renderer(out, Charset::utf8, AmbiguousWidth::unknown);
    renderer.write(as_bytes(corner_and_edge));
    EXPECT_EQ(out.bytes, "\x1b[1;2H \x1b[1;1H♂\x1b[1;3H\x1b[1;4H \x1b[1;3H━\x1b[1;5H");
    out.bytes.clear();
    renderer.settle_ambiguous_width(AmbiguousWidth::narrow);
    EXPECT_EQ(out.bytes, "\x1b[1;2H━\x1b[1;4H━\x1b[1;5H");
    // After an erase the second column is blank on the terminal already: the glyph, then
    // the cursor; over something drawn it is blanked first.
    EXPECT_EQ(render("\x1b[2J\x81\x89\x86\xa3\x1b[1;5HZ\x1b[1;4H\x86\xa5", Charset::utf8, AmbiguousWidth::unknown),
              "\x1b[H\x1b[J♂\x1b[1;3H━\x1b[1;5H\x1b[1;5HZ\x1b[1;4H\x1b[1;3H  \x1b[1;4H\x1b[1;5H \x1b[1;4H┃\x1b[1;6H");
}

// After the width is found, what follows joins what was drawn for either width as in
// that width from the start, and a repaint draws it all in that width.
TEST(Renderer, GoesOnInTheWidthFound) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "two columns" : "one column");
        VirtualTerminal settled(24, 80, wide), known(24, 80, wide);
        Renderer late(settled, Charset::utf8, AmbiguousWidth::unknown);
        Renderer from_start(known, Charset::utf8, wide ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
        const std::string_view before = "\x1b[3;11H\x81\x89\x1b[4;14H\x81\x69\x81\x89\x81\x6a\x1b[6;1H\x86\xa3";
        const std::string_view after = "\x1b[3;13H\x86\xa3\x86\xa3\x81\x89\x1b[4;16HA\x1b[6;1HB";
        late.write(as_bytes(before));
        late.settle_ambiguous_width(wide ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
        EXPECT_EQ(late.ambiguous_width(), wide ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
        late.write(as_bytes(after));
        from_start.write(as_bytes(before));
        from_start.write(as_bytes(after));
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(settled.text(row, 1, 80), known.text(row, 1, 80)) << row;
        const std::size_t painted = settled.received.size();
        late.repaint();
        VirtualTerminal repainted(24, 80, wide);
        repainted.write(as_bytes(std::string_view(settled.received).substr(painted)));
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(repainted.text(row, 1, 80), known.text(row, 1, 80)) << row;
    }
}

TEST(Renderer, HoldsBackOnlyALeadByte) {
    RecordingOutput out;
    Renderer renderer(out, Charset::utf8, AmbiguousWidth::narrow);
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
        Renderer renderer(out, Charset::utf8, AmbiguousWidth::narrow);
        renderer.write(as_bytes(c.stream));
        EXPECT_EQ(renderer.cursor().row, c.row) << c.stream;
        EXPECT_EQ(renderer.cursor().col, c.col) << c.stream;
    }
}

// Three two-byte characters from columns 77-79 of a middle row and of the last: each one
// that would not fit wraps to column 1 below (on row 24, column 1 of row 24, as the console
// does, without scrolling), none is drawn at column 80 alone, and the cursor never passes
// column 81.
TEST(Renderer, WideAtTheRowEndWraps) {
    const struct {
        int row, col;
        int wrapped_from;  // which of the three is the first on the next row
    } cases[] = {
        {5, 77, 2}, {5, 78, 1}, {5, 79, 1}, {24, 77, 2}, {24, 78, 1}, {24, 79, 1},
    };
    const std::string glyphs[] = {"あ", "い", "う"};
    for (const auto& c : cases) {
        const std::string place = "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.col) + "H";
        const std::string stream = place + "\x82\xa0\x82\xa2\x82\xa4";
        VirtualTerminal terminal(24, 80);
        Renderer renderer(terminal, Charset::utf8, AmbiguousWidth::narrow);
        renderer.write(as_bytes(stream));
        const std::string where = "row " + std::to_string(c.row) + ", column " + std::to_string(c.col);
        const int next_row = std::min(c.row + 1, 24);
        int col = c.col;
        for (int i = 0; i < c.wrapped_from; ++i, col += 2)
            EXPECT_EQ(terminal.text(c.row, col), glyphs[i]) << where << ", character " << i;
        if (col == 80) {
            EXPECT_EQ(terminal.text(c.row, 80), "") << where << ": column 80 stays empty";
        }
        col = 1;
        for (int i = c.wrapped_from; i < 3; ++i, col += 2)
            EXPECT_EQ(terminal.text(next_row, col), glyphs[i]) << where << ", character " << i;
        EXPECT_EQ(renderer.cursor().row, next_row) << where;
        EXPECT_EQ(renderer.cursor().col, col) << where;
        EXPECT_EQ(terminal.cursor().row, next_row) << where;
        EXPECT_EQ(terminal.cursor().col, col) << where;
    }
}

// A whole session fed in one piece and fed a byte at a time (splitting every two-byte
// character and every sequence) leaves the same screen.
TEST(Renderer, AnySplitGivesTheSameScreen) {
    MemoryRun session("a2\r1\r2\r1\r1\r1\r1\r\r2w");
    session.run();
    const std::string& stream = session.bytes();

    VirtualTerminal whole(24, 80), bytewise(24, 80);
    Renderer to_whole(whole, Charset::utf8, AmbiguousWidth::narrow);
    Renderer to_bytewise(bytewise, Charset::utf8, AmbiguousWidth::narrow);
    to_whole.write(as_bytes(stream));
    for (char c : stream) {
        const std::uint8_t b = static_cast<std::uint8_t>(c);
        to_bytewise.write(std::span(&b, 1));
    }
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(whole.text(row, 1, 80), bytewise.text(row, 1, 80)) << row;
    EXPECT_EQ(whole.cursor().col, bytewise.cursor().col);
}

TEST(Codeset, ShiftJisEucJpElseUtf8) {
    for (const char* sjis : {"SHIFT_JIS", "Shift-JIS", "SJIS", "CP932", "WINDOWS-31J"})
        EXPECT_EQ(platform::charset_of_codeset(sjis), Charset::shift_jis) << sjis;
    for (const char* euc : {"EUC-JP", "eucJP", "EUC-JP-MS", "ujis"})
        EXPECT_EQ(platform::charset_of_codeset(euc), Charset::euc_jp) << euc;
    for (const char* utf8 : {"UTF-8", "utf8", "ANSI_X3.4-1968", ""})
        EXPECT_EQ(platform::charset_of_codeset(utf8), Charset::utf8) << utf8;
}

TEST(Codeset, OnlyJapaneseOnesShowScreens) {
    for (const char* can : {"UTF-8", "SHIFT_JIS", "CP932", "EUC-JP", "ANSI_X3.4-1968", ""})
        EXPECT_TRUE(platform::charset_of_codeset(can).has_value()) << can;
    for (const char* cannot : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "GB18030", "BIG5"})
        EXPECT_FALSE(platform::charset_of_codeset(cannot).has_value()) << cannot;
}

TEST(WindowSize, EightyByTwentyFourOrNone) {
    using platform::WindowSize;
    const struct {
        std::optional<WindowSize> size;
        bool enough;
    } cases[] = {
        {WindowSize{80, 24}, true},  {WindowSize{200, 60}, true}, {WindowSize{0, 0}, true}, {std::nullopt, true},
        {WindowSize{79, 24}, false}, {WindowSize{80, 23}, false}, {WindowSize{60, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size ? std::to_string(c.size->columns) + "x" + std::to_string(c.size->rows) : "no size");
        EXPECT_EQ(large_enough(c.size), c.enough);
    }
}

// The terminal's side of the probe: what the terminal (and the user) send, in the pieces
// the reads get them in, then nothing more (or the end of the input).
struct ProbeCase {
    const char* what;
    std::vector<std::string> answer;
    platform::Arrival then;
    AmbiguousWidth expected;  // unknown: no answer, the width stays as it was
    std::string_view kept;    // the keys the screens get
};

// A terminal's screen that has just asked the probe's question.
struct Probed {
    Probed(std::vector<std::string> answer, platform::Arrival then, Charset charset)
        : in(with_clock(std::move(answer), then, clock)),
          screen(terminal, in, out, clock, messages, charset, AmbiguousWidth::unknown, {}) {
        screen.probe_width(std::chrono::milliseconds(50));
    }
    static ScriptedInput with_clock(std::vector<std::string> answer, platform::Arrival then, FakeClock& clock) {
        ScriptedInput in(std::move(answer), then);
        in.clock = &clock;
        return in;
    }
    // What the screens get after the probe, to the end of the input.
    std::string keys() {
        in.then = platform::Arrival::ended;
        std::string keys;
        while (const std::optional<Byte> key = screen.next()) keys += static_cast<char>(*key);
        return keys;
    }

    FakeClock clock;
    ScriptedInput in;
    RecordingOutput out;
    ScriptedTerminal terminal;
    EnglishMessages messages;
    TerminalScreen screen;
};

// The probe writes the corner in the terminal's own character set.
TEST(WidthProbe, CornerInTheTerminalsSet) {
    const struct {
        Charset charset;
        std::string_view sent;
    } cases[] = {
        {Charset::utf8, "\r\xe2\x99\x82\x1b[6n\r\x1b[K"},
        {Charset::shift_jis, "\r\x81\x89\x1b[6n\r\x1b[K"},
        {Charset::euc_jp, "\r\xa1\xe9\x1b[6n\r\x1b[K"},
    };
    for (const auto& c : cases) {
        Probed probed({"\x1b[1;3R"}, platform::Arrival::timed_out, c.charset);
        EXPECT_EQ(probed.screen.renderer().ambiguous_width(), AmbiguousWidth::wide);
        EXPECT_EQ(probed.out.bytes, c.sent);
    }
}

// Unanswered, the screens are drawn for either width for two seconds from the question,
// then in the likely width, taken as an answer of that width would be: what is drawn is
// settled to it (on a one-column terminal the paddings that are more than a blank).
TEST(WidthProbe, LikelyAfterTwoSeconds) {
    for (const AmbiguousWidth likely : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
        SCOPED_TRACE(likely == AmbiguousWidth::narrow ? "one column likely" : "two columns likely");
        FakeClock clock;
        ScriptedInput in({}, platform::Arrival::timed_out);
        in.clock = &clock;
        RecordingOutput out;
        ScriptedTerminal terminal;
        EnglishMessages messages;
        TerminalScreen screen(terminal, in, out, clock, messages, Charset::utf8, likely, {});
        screen.probe_width(std::chrono::milliseconds(100));
        EXPECT_EQ(screen.renderer().ambiguous_width(), AmbiguousWidth::unknown);
        screen.write(as_bytes("\x1b[2J\x81\x89\x86\xa3"));
        const std::size_t drawn = out.bytes.size();
        clock.time += std::chrono::milliseconds(1899);  // 1,999 ms from the question
        screen.after_pause();
        EXPECT_EQ(screen.renderer().ambiguous_width(), AmbiguousWidth::unknown) << "before the two seconds";
        clock.time += std::chrono::milliseconds(1);
        screen.after_pause();
        EXPECT_EQ(screen.renderer().ambiguous_width(), likely) << "after them";
        RecordingOutput answered_out;
        Renderer answered(answered_out, Charset::utf8, AmbiguousWidth::unknown);
        answered.write(as_bytes("\x1b[2J\x81\x89\x86\xa3"));
        const std::size_t answered_drawn = answered_out.bytes.size();
        answered.settle_ambiguous_width(likely);
        EXPECT_EQ(out.bytes.substr(drawn), answered_out.bytes.substr(answered_drawn));
        EXPECT_EQ(out.bytes.size() == drawn, likely == AmbiguousWidth::wide) << "settled as it stood";
    }
}

TEST(WidthProbe, ReadsReportKeepsKeys) {
    using enum platform::Arrival;
    const auto none = AmbiguousWidth::unknown;
    const ProbeCase cases[] = {
        {"one column", {"\x1b[7;2R"}, timed_out, AmbiguousWidth::narrow, ""},
        {"two columns", {"\x1b[7;3R"}, timed_out, AmbiguousWidth::wide, ""},
        {"no answer", {}, timed_out, none, ""},
        {"input ended", {}, ended, none, ""},
        {"keys before and after the report", {"zx\x1b[1;2Rm"}, timed_out, AmbiguousWidth::narrow, "zxm"},
        {"report split over two reads", {"z\x1b[1", ";3R"}, timed_out, AmbiguousWidth::wide, "z"},
        {"report with a private marker", {"\x1b[?1;3R"}, timed_out, AmbiguousWidth::wide, ""},
        {"report with a page", {"\x1b[1;2;1R"}, timed_out, AmbiguousWidth::narrow, ""},
        {"report in 8-bit form", {"\x9b" "1;3R"}, timed_out, AmbiguousWidth::wide, ""},
        {"keys but no report", {"a\x1b["}, timed_out, none, "a\x81"},
        {"a column the probe cannot mean", {"\x1b[7;9R"}, timed_out, none, ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Probed probed(c.answer, c.then, Charset::utf8);
        EXPECT_EQ(probed.screen.renderer().ambiguous_width(), c.expected);
        EXPECT_EQ(probed.out.bytes, "\r♂\x1b[6n\r\x1b[K");
        // Every read waits no longer than what is left of the probe's wait; the first
        // waits at all.
        ASSERT_FALSE(probed.in.waits.empty());
        EXPECT_GT(probed.in.waits.front().value_or(std::chrono::milliseconds(0)).count(), 0);
        for (const auto& wait : probed.in.waits) {
            ASSERT_TRUE(wait.has_value());
            EXPECT_LE(wait->count(), 50);
        }
        EXPECT_EQ(probed.keys(), c.kept);
    }
}

}  // namespace
