// The encoder as a table: what each kind of character becomes in each character set and
// width of ambiguous characters, padded or not, or left to the renderer to position.
#include <gtest/gtest.h>

#include <string>

#include "terminal/encoder.hpp"

namespace {

struct Case {
    const char* what;
    Charset charset;
    AmbiguousWidth width;
    std::string code;  // the stream's bytes: two for a two-byte code, one for a one-column one
    std::string sent;  // for a character that needs positioning: its glyph alone
    bool padded = false;
    bool positioned = false;
};

using enum AmbiguousWidth;
constexpr Charset utf8 = Charset::utf8, sjis = Charset::shift_jis, euc = Charset::euc_jp;

const Case cases[] = {
    // A kanji: two columns everywhere, in any width.
    {"kanji", utf8, narrow, "\x8a\xbf", "漢"},
    {"kanji", utf8, unknown, "\x8a\xbf", "漢"},
    {"kanji", sjis, narrow, "\x8a\xbf", "\x8a\xbf"},
    {"kanji", euc, wide, "\x8a\xbf", "\xb4\xc1"},
    // The corner, ambiguous: padded with a blank where one column, as it is where two,
    // positioned where not known.
    {"corner", utf8, narrow, "\x81\x89", "♂ ", true},
    {"corner", utf8, wide, "\x81\x89", "♂"},
    {"corner", utf8, unknown, "\x81\x89", "♂", false, true},
    {"corner", sjis, narrow, "\x81\x89", "\x81\x89 ", true},
    {"corner", sjis, wide, "\x81\x89", "\x81\x89"},
    {"corner", euc, narrow, "\x81\x89", "\xa1\xe9 ", true},
    {"corner", euc, unknown, "\x81\x89", "\xa1\xe9", false, true},
    // The console's own frame pieces: heavy box lines; the horizontal one drawn twice where
    // padded, so an edge runs on.
    {"horizontal edge", utf8, narrow, "\x86\xa3", "━━", true},
    {"horizontal edge", utf8, wide, "\x86\xa3", "━"},
    {"horizontal edge", sjis, narrow, "\x86\xa3", "\x84\xaa\x84\xaa", true},
    {"horizontal edge", euc, wide, "\x86\xa3", "\xa8\xac"},
    {"vertical edge", utf8, narrow, "\x86\xa5", "┃ ", true},
    {"vertical edge", sjis, wide, "\x86\xa5", "\x84\xab"},
    {"vertical edge", euc, narrow, "\x86\xa5", "\xa8\xad ", true},
    {"vertical edge", euc, unknown, "\x86\xa5", "\xa8\xad", false, true},
    // A code no character set has: the geta mark, two columns everywhere.
    {"no character", utf8, narrow, "\x85\x40", "〓"},
    {"no character", utf8, unknown, "\x85\x40", "〓"},
    {"no character", euc, wide, "\xf0\x40", "\xa2\xae"},
    {"no character", sjis, narrow, "\x85\x40", "\x85\x40"},
    // One column: ASCII as it is, half-width katakana in the terminal's own form.
    {"ascii", utf8, narrow, "A", "A"},
    {"ascii", euc, narrow, "A", "A"},
    {"half-width katakana", utf8, narrow, "\xb1", "ｱ"},
    {"half-width katakana", sjis, narrow, "\xb1", "\xb1"},
    {"half-width katakana", euc, narrow, "\xb1", "\x8e\xb1"},
};

TEST(Encoder, EachKindSetAndWidth) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " charset " + std::to_string(static_cast<int>(c.charset)) + " width " +
                     std::to_string(static_cast<int>(c.width)));
        Byte out[16] = {};
        std::string sent;
        if (c.code.size() == 1) {
            sent.assign(out, encoder::put_narrow(c.charset, static_cast<Byte>(c.code[0]), out));
        } else {
            const auto lead = static_cast<Byte>(c.code[0]), trail = static_cast<Byte>(c.code[1]);
            const Glyph& g = glyph_for(lead, trail);
            EXPECT_EQ(encoder::padded(g, c.width), c.padded);
            EXPECT_EQ(encoder::needs_positioning(g, c.width), c.positioned);
            if (c.positioned) {
                sent.assign(out, out + encoder::put_glyph(c.charset, lead, trail, g, out));
            } else {
                sent.assign(out, encoder::put_two_columns(c.charset, lead, trail, g, c.width, out));
            }
        }
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace
