// The renderer's model of the screen: a repaint, at any moment of a run and onto a
// terminal another program scribbled on, gives exactly the cells, renditions and cursor
// of the original rendering, in each width mode and character set; the typing goes on
// afterwards as if nothing had happened.
#include <gtest/gtest.h>

#include <functional>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

#include "terminal/renderer.hpp"
#include "console/typing_pacer.hpp"
#include "shell/shell.hpp"
#include "support/memory_console.hpp"
#include "support/virtual_terminal.hpp"

namespace {

// The UTF-8 form of every character some terminals show one column wide and others two,
// each with a wide stand-in of its own (a CJK ideograph), so the emulator, which shows
// them one column wide, can play a terminal that shows them two.
std::vector<std::pair<std::string, std::string>> wide_stand_ins() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const Glyph& g = glyph_for(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            if (g.kind != GlyphKind::ambiguous && g.kind != GlyphKind::line) continue;
            const unsigned cp = 0x4E00 + static_cast<unsigned>(pairs.size());
            const char ideograph[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                                       static_cast<char>(0x80 | (cp & 0x3F))};
            pairs.emplace_back(std::string(g.utf8, g.length), std::string(ideograph, 3));
        }
    }
    return pairs;
}

std::string with_wide_stand_ins(std::string utf8) {
    static const auto pairs = wide_stand_ins();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        for (const auto& [from, to] : pairs) {
            if (utf8.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += utf8[i++];
    }
    return out;
}

// What a terminal in another character set shows, by way of the emulator (which speaks
// UTF-8): its bytes are converted as they arrive. With wide, it plays a terminal that
// shows ambiguous characters two columns wide.
class ConvertingTerminal final : public ByteOutput {
public:
    ConvertingTerminal(VirtualTerminal& vt, Charset charset, bool wide = false) : vt_(vt), wide_(wide) {
        if (charset == Charset::shift_jis) cd_ = iconv_open("UTF-8", "CP932");
        if (charset == Charset::euc_jp) cd_ = iconv_open("UTF-8", "EUC-JP");
    }
    ~ConvertingTerminal() override {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        std::string out(bytes.begin(), bytes.end());
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            std::string in = out;
            out.assign(in.size() * 3 + 8, '\0');
            char* ip = in.data();
            char* op = out.data();
            size_t il = in.size(), ol = out.size();
            ASSERT_NE(iconv(cd_, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << "not in the terminal's character set";
            out.resize(out.size() - ol);
        }
        if (wide_) out = with_wide_stand_ins(out);
        vt_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
    }

private:
    VirtualTerminal& vt_;
    bool wide_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Where the renderer's bytes go; the test moves it from one terminal to another.
struct Switch final : ByteOutput {
    ByteOutput* to = nullptr;
    void write(std::span<const std::uint8_t> bytes) override { to->write(bytes); }
};

// At the chosen pause: the screen is lost (another terminal, scribbled over) and repainted.
struct RepaintAtPause final : Pacer {
    int pauses = 0;
    int repaint_at = -1;  // -1: after the run
    std::function<void()> lose_and_repaint;
    void pause() override {
        if (++pauses == repaint_at) lose_and_repaint();
    }
};

void scribble(VirtualTerminal& vt) {
    std::string junk = "\x1b[31;4m";
    for (int i = 0; i < 24 * 80; ++i) junk += static_cast<char>('A' + i % 26);
    junk += "\x1b[5;5H\x1b[0;35m";
    vt.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
}

struct Case {
    const char* name;
    const char* keys;
    Charset charset;
    AmbiguousWidth width;
    int repaint_at_pause;  // -1: when the run is over
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// A cell as the user sees it. The right half of a wide character shows the left half's
// rendition, whatever the emulator keeps for it.
std::string describe(const VirtualTerminal& vt, int row, int col) {
    if (vt.right_half(row, col)) return "right half";
    const VTermScreenCell c = vt.cell(row, col);
    if (c.chars[0] == 0) return "blank";  // an erased cell shows nothing, whatever its pen
    return "'" + vt.text(row, col) + "' width " + std::to_string(c.width) + " fg " +
           std::to_string(vt.foreground(row, col)) + " underline " + std::to_string(c.attrs.underline) + " blink " +
           std::to_string(c.attrs.blink);
}

class Repaint : public ::testing::TestWithParam<Case> {};

TEST_P(Repaint, GivesTheOriginalCellsRenditionsAndCursor) {
    const Case& c = GetParam();
    // The original: the whole run straight onto one terminal.
    VirtualTerminal original(24, 80);
    {
        ConvertingTerminal to_original(original, c.charset, c.width == AmbiguousWidth::wide);
        Renderer renderer(to_original, c.charset, c.width);
        ScriptedKeys keys(c.keys);
        NoPause pacer;
        Console console(renderer, keys, pacer, /*echo=*/true);
        run_session(console);
    }
    // The same run, whose screen is lost at some moment and repainted from the model.
    VirtualTerminal first(24, 80), second(24, 80);
    const bool wide = c.width == AmbiguousWidth::wide;
    ConvertingTerminal to_first(first, c.charset, wide), to_second(second, c.charset, wide);
    Switch output;
    output.to = &to_first;
    Renderer renderer(output, c.charset, c.width);
    auto lose_and_repaint = [&] {
        scribble(second);
        output.to = &to_second;
        renderer.repaint();
    };
    ScriptedKeys keys(c.keys);
    RepaintAtPause pacer;
    pacer.repaint_at = c.repaint_at_pause;
    pacer.lose_and_repaint = lose_and_repaint;
    Console console(renderer, keys, pacer, /*echo=*/true);
    run_session(console);
    if (c.repaint_at_pause < 0) lose_and_repaint();
    ASSERT_EQ(output.to, &to_second) << "the run ended before the chosen pause";

    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(describe(second, row, col), describe(original, row, col)) << "row " << row << ", column " << col;
    EXPECT_EQ(second.cursor().row, original.cursor().row);
    EXPECT_EQ(second.cursor().col, original.cursor().col);
}

constexpr const char* verdict_with_table = "a2\r1\r2\r1\r1\r1\r1\r\r2";

INSTANTIATE_TEST_SUITE_P(
    Model, Repaint,
    ::testing::Values(
        Case{"menu_narrow", "", Charset::utf8, AmbiguousWidth::narrow, -1},
        Case{"menu_wide", "", Charset::utf8, AmbiguousWidth::wide, -1},
        Case{"menu_shift_jis", "", Charset::shift_jis, AmbiguousWidth::wide, -1},
        Case{"menu_shift_jis_narrow", "", Charset::shift_jis, AmbiguousWidth::narrow, -1},
        Case{"menu_euc_jp", "", Charset::euc_jp, AmbiguousWidth::narrow, -1},
        Case{"question_narrow", "a2", Charset::utf8, AmbiguousWidth::narrow, -1},
        Case{"question_shift_jis", "a2", Charset::shift_jis, AmbiguousWidth::wide, -1},
        Case{"verdict_narrow", verdict_with_table, Charset::utf8, AmbiguousWidth::narrow, -1},
        Case{"verdict_wide", verdict_with_table, Charset::utf8, AmbiguousWidth::wide, -1},
        Case{"verdict_shift_jis", verdict_with_table, Charset::shift_jis, AmbiguousWidth::wide, -1},
        Case{"verdict_euc_jp", verdict_with_table, Charset::euc_jp, AmbiguousWidth::wide, -1},
        Case{"page_typing_narrow", "b", Charset::utf8, AmbiguousWidth::narrow, 300},
        Case{"page_typing_wide", "b", Charset::utf8, AmbiguousWidth::wide, 300},
        Case{"page_typing_shift_jis", "b", Charset::shift_jis, AmbiguousWidth::narrow, 300},
        Case{"menu_typing_unknown", "", Charset::utf8, AmbiguousWidth::unknown, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// The farewell leaves the cursor at column 1 of a line of its own, below what was drawn,
// in the default rendition and visible.
TEST(Farewell, CursorBelowLowestRowDrawn) {
    struct FarewellCase {
        const char* keys;
        int lowest_row;
    };
    for (const FarewellCase& fc : {FarewellCase{"", 23}, FarewellCase{"zm", 23}, FarewellCase{"a5", 24}}) {
        VirtualTerminal vt(30, 80);
        Renderer renderer(vt, Charset::utf8, AmbiguousWidth::narrow);
        ScriptedKeys keys(fc.keys);
        NoPause pacer;
        Console console(renderer, keys, pacer, /*echo=*/true);
        run_session(console);
        EXPECT_EQ(renderer.lowest_row_drawn(), fc.lowest_row) << fc.keys;
        const seq::Sequence farewell = renderer.farewell();
        vt.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(farewell.view().data()),
                                               farewell.view().size()));
        const std::string marker = "$";
        vt.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size()));
        EXPECT_EQ(vt.text(fc.lowest_row + 1, 1), "$") << fc.keys;
        EXPECT_EQ(vt.foreground(fc.lowest_row + 1, 1), -1) << fc.keys;
        EXPECT_EQ(vt.cell(fc.lowest_row + 1, 1).attrs.blink, 0u) << fc.keys;
    }
}

// NO_COLOR: no colour anywhere, but the blinking menu entry still blinks and the layout
// is the same.
TEST(NoColour, KeepsBlinkAndLayout) {
    VirtualTerminal coloured(24, 80), plain(24, 80);
    for (auto [vt, colour] : {std::pair{&coloured, true}, std::pair{&plain, false}}) {
        RenderOptions options;
        options.colour = colour;
        Renderer renderer(*vt, Charset::utf8, AmbiguousWidth::narrow, options);
        ScriptedKeys keys("");
        NoPause pacer;
        Console console(renderer, keys, pacer, true);
        run_session(console);
    }
    EXPECT_EQ(coloured.foreground(20, 20), 3);
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(plain.text(row, col), coloured.text(row, col)) << row << "," << col;
            ASSERT_EQ(plain.foreground(row, col), -1) << row << "," << col;
            ASSERT_EQ(plain.cell(row, col).attrs.blink, coloured.cell(row, col).attrs.blink) << row << "," << col;
        }
    EXPECT_EQ(plain.cell(8, 15).attrs.blink, 1u);  // " a   自己診断 "
}

// The renderer takes runs of text in a loop of their own when they come in one piece, and
// a character at a time when they come split: the terminal gets the same bytes either way,
// in every character set and width, and a repaint afterwards is the same too. The stream
// is the whole session as a terminal sends it (keys echoed), then text that writes over
// halves of wide characters and runs past column 80.
TEST(Pieces, AnyPiecesGiveTheSameBytes) {
    MemoryRun session("a2\r1\r2\r1\r1\r1\r1\r\r2wbmzm", /*echo=*/true);
    session.run();
    std::vector<std::string> pieces = session.rig.out.writes;
    pieces.push_back("\x1b[0m\x1b[3;1H\x88\x9f\x88\xa0\x88\xa1\x81\x89\x86\xa3\x86\xa5 A \xb1\xb2");
    pieces.push_back("\x1b[3;2HB\x1b[3;5H\x82\xa0\x1b[3;60H");
    std::string past_the_edge;
    for (int i = 0; i < 12; ++i) past_the_edge += "\x88\x9fx\x86\xa5";
    pieces.push_back(past_the_edge);
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;

    struct Bytes final : ByteOutput {
        std::string bytes;
        void write(std::span<const std::uint8_t> chunk) override { bytes.append(chunk.begin(), chunk.end()); }
    };
    for (const Charset charset : {Charset::utf8, Charset::shift_jis, Charset::euc_jp})
        for (const AmbiguousWidth width : {AmbiguousWidth::narrow, AmbiguousWidth::wide, AmbiguousWidth::unknown}) {
            SCOPED_TRACE(testing::Message() << "charset " << static_cast<int>(charset) << ", width "
                                            << static_cast<int>(width));
            Bytes as_written, in_one, bytewise;
            Renderer written_to(as_written, charset, width), one_to(in_one, charset, width),
                bytewise_to(bytewise, charset, width);
            for (const std::string& piece : pieces) written_to.write(as_bytes(piece));
            one_to.write(as_bytes(whole));
            for (const char c : whole) {
                const auto b = static_cast<std::uint8_t>(c);
                bytewise_to.write(std::span(&b, 1));
            }
            EXPECT_EQ(in_one.bytes, as_written.bytes);
            EXPECT_EQ(bytewise.bytes, as_written.bytes);
            const std::size_t drawn = as_written.bytes.size();
            written_to.repaint();
            one_to.repaint();
            EXPECT_EQ(in_one.bytes.substr(drawn), as_written.bytes.substr(drawn)) << "the repaints differ";
        }
}

}  // namespace
