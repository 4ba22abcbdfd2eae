// The character sets' facts as tables: how long a character is from each first byte, which
// bytes may follow, where a Shift-JIS code stands in JIS X 0208, and the screens' own
// characters in each set, every range at its edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/glyphs.hpp"
#include "terminal/input_parser.hpp"
#include "vocabulary/charset.hpp"

namespace {

constexpr Charset utf8_set = Charset::utf8, sjis_set = Charset::shift_jis, euc_set = Charset::euc_jp;

const char* name(Charset c) { return c == utf8_set ? "UTF-8" : c == sjis_set ? "Shift-JIS" : "EUC-JP"; }

std::string hex(unsigned b) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%02X", b);
    return s;
}

// Every first byte, in ranges that cover 0x00-0xFF in order: the length of the character
// it begins (0: none).
struct Lengths {
    Charset charset;
    unsigned first, last;
    int length;
};
const Lengths lengths[] = {
    {utf8_set, 0x00, 0x7F, 1}, {utf8_set, 0x80, 0xBF, 0},  // continuation bytes
    {utf8_set, 0xC0, 0xC1, 0},                               // only an overlong ASCII
    {utf8_set, 0xC2, 0xDF, 2}, {utf8_set, 0xE0, 0xEF, 3}, {utf8_set, 0xF0, 0xF4, 4},
    {utf8_set, 0xF5, 0xFF, 0},  // past U+10FFFF
    {sjis_set, 0x00, 0x7F, 1}, {sjis_set, 0x80, 0x80, 0}, {sjis_set, 0x81, 0x9F, 2}, {sjis_set, 0xA0, 0xA0, 0},
    {sjis_set, 0xA1, 0xDF, 1},  // half-width katakana
    {sjis_set, 0xE0, 0xFC, 2}, {sjis_set, 0xFD, 0xFF, 0},
    {euc_set, 0x00, 0x7F, 1}, {euc_set, 0x80, 0x8D, 0}, {euc_set, 0x8E, 0x8E, 2},  // SS2 and a katakana
    {euc_set, 0x8F, 0x8F, 3},                                                     // SS3 and JIS X 0212
    {euc_set, 0x90, 0xA0, 0}, {euc_set, 0xA1, 0xFE, 2}, {euc_set, 0xFF, 0xFF, 0},
};

TEST(Facts, EveryFirstBytesLength) {
    for (Charset charset : {utf8_set, sjis_set, euc_set}) {
        unsigned next = 0;
        for (const Lengths& row : lengths) {
            if (row.charset != charset) continue;
            ASSERT_EQ(row.first, next) << name(charset) << ": the table leaves a gap";
            for (unsigned b = row.first; b <= row.last; ++b)
                EXPECT_EQ(sequence_length(charset, static_cast<Byte>(b)), row.length) << name(charset) << " " << hex(b);
            next = row.last + 1;
        }
        EXPECT_EQ(next, 0x100u) << name(charset);
    }
}

// 0xC0 and 0xC1 begin nothing in UTF-8, and a key that begins with one is a key of its own
// at once, as any byte that begins nothing is: the byte after it is a key again.
TEST(Facts, C0AndC1BeginNoUtf8Character) {
    for (Byte b : {Byte{0xC0}, Byte{0xC1}}) {
        EXPECT_EQ(utf8::sequence_length(b), 0) << hex(b);
        InputParser keys(Charset::utf8);
        const InputEvents first = keys.take(b);
        ASSERT_FALSE(first.empty()) << hex(b);
        EXPECT_EQ(first.begin()->key, InputParser::whole_key) << hex(b);
        const InputEvents then = keys.take('a');
        ASSERT_FALSE(then.empty()) << hex(b);
        EXPECT_EQ(then.begin()->key, 'a') << hex(b);
    }
    EXPECT_EQ(utf8::sequence_length(0xC2), 2);
}

// The bytes that may follow a first byte: exactly these ranges.
struct Trails {
    Charset charset;
    Byte lead;
    unsigned first, last;
};
const Trails trails[] = {
    {utf8_set, 0xC2, 0x80, 0xBF}, {utf8_set, 0xE3, 0x80, 0xBF}, {utf8_set, 0xF0, 0x80, 0xBF},
    {sjis_set, 0x81, 0x40, 0x7E}, {sjis_set, 0x81, 0x80, 0xFC},
    {sjis_set, 0xFC, 0x40, 0x7E}, {sjis_set, 0xFC, 0x80, 0xFC},
    {euc_set, 0xA1, 0xA1, 0xFE}, {euc_set, 0xFE, 0xA1, 0xFE},
    {euc_set, euc::SS2, 0xA1, 0xDF},  // half-width katakana
    {euc_set, euc::SS3, 0xA1, 0xFE},
};

TEST(Facts, TrailRanges) {
    for (const Trails& row : trails) {
        int count = 0;
        for (unsigned b = 0; b < 0x100; ++b) {
            const bool in = b >= row.first && b <= row.last;
            bool elsewhere = false;  // in another range of the same lead
            for (const Trails& other : trails) {
                const bool same_lead = &other != &row && other.charset == row.charset && other.lead == row.lead;
                if (same_lead && b >= other.first && b <= other.last) elsewhere = true;
            }
            if (elsewhere) continue;
            EXPECT_EQ(is_trail(row.charset, row.lead, static_cast<Byte>(b)), in)
                << name(row.charset) << " after " << hex(row.lead) << ": " << hex(b);
            count += in;
        }
        EXPECT_EQ(count, static_cast<int>(row.last - row.first + 1));
    }
}

TEST(Facts, ShiftJisPlacesAndRanges) {
    // The lead and trail bytes' places, at every range's edges.
    const std::pair<Byte, int> leads[] = {{0x81, 0}, {0x9F, 30}, {0xE0, 31}, {0xFC, 59}};
    for (auto [b, place] : leads) {
        EXPECT_TRUE(sjis::is_lead(b)) << hex(b);
        EXPECT_EQ(sjis::lead_index(b), place) << hex(b);
    }
    for (Byte b : {Byte{0x80}, Byte{0xA0}, Byte{0xDF}, Byte{0xFD}}) EXPECT_FALSE(sjis::is_lead(b)) << hex(b);
    const std::pair<Byte, int> trails_at[] = {{0x40, 0}, {0x7E, 62}, {0x80, 63}, {0xFC, 187}};
    for (auto [b, place] : trails_at) {
        EXPECT_TRUE(sjis::is_trail(b)) << hex(b);
        EXPECT_EQ(sjis::trail_index(b), place) << hex(b);
    }
    for (Byte b : {Byte{0x3F}, Byte{0x7F}, Byte{0xFD}}) EXPECT_FALSE(sjis::is_trail(b)) << hex(b);
    EXPECT_EQ(sjis::lead_index(0xFC) + 1, sjis::lead_count);
    EXPECT_EQ(sjis::trail_index(0xFC) + 1, sjis::trails_per_lead);
    EXPECT_FALSE(sjis::is_half_width_katakana(0xA0));
    EXPECT_TRUE(sjis::is_half_width_katakana(0xA1));
    EXPECT_TRUE(sjis::is_half_width_katakana(0xDF));
    EXPECT_FALSE(sjis::is_half_width_katakana(0xE0));
}

// Where Shift-JIS codes stand in JIS X 0208, and their EUC-JP bytes: each lead byte's two
// rows at their edges, and the codes past row 94, which EUC-JP has not.
struct Jis {
    Byte lead, trail;
    int row_byte, cell_byte;  // 0, 0: past JIS X 0208
};
const Jis jis[] = {
    {0x81, 0x40, 0x21, 0x21}, {0x81, 0x7E, 0x21, 0x5F}, {0x81, 0x80, 0x21, 0x60}, {0x81, 0x9E, 0x21, 0x7E},
    {0x81, 0x9F, 0x22, 0x21}, {0x81, 0xFC, 0x22, 0x7E}, {0x81, 0x89, 0x21, 0x69},  // the corner: row 1, cell 73
    {0x9F, 0xFC, 0x5E, 0x7E}, {0xE0, 0x40, 0x5F, 0x21}, {0xEF, 0xFC, 0x7E, 0x7E},
    {0xF0, 0x40, 0, 0},       {0xFC, 0xFC, 0, 0},
};

TEST(Facts, JisRowAndCellAndEucJp) {
    for (const Jis& row : jis) {
        const std::string where = hex(row.lead) + " " + hex(row.trail);
        const sjis::JisCode code = sjis::jis_code(row.lead, row.trail);
        Byte euc[2] = {0, 0};
        const bool has = euc::put_shift_jis(row.lead, row.trail, euc);
        EXPECT_EQ(sjis::in_jis_x0208(code), row.row_byte != 0) << where;
        EXPECT_EQ(has, row.row_byte != 0) << where;
        if (row.row_byte == 0) continue;
        EXPECT_EQ(code.row_byte, row.row_byte) << where;
        EXPECT_EQ(code.cell_byte, row.cell_byte) << where;
        EXPECT_EQ(euc[0], row.row_byte | 0x80) << where;
        EXPECT_EQ(euc[1], row.cell_byte | 0x80) << where;
        EXPECT_EQ(euc::sequence_length(euc[0]), 2) << where;
        EXPECT_TRUE(euc::is_trail(euc[0], euc[1])) << where;
    }
}

std::vector<Byte> utf8_of(char32_t c) {
    Byte bytes[utf8::longest] = {};
    return {bytes, utf8::put(c, bytes)};
}

TEST(Facts, Utf8FormsAtEveryLengthsEdges) {
    const std::pair<char32_t, std::vector<Byte>> forms[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const auto& [c, bytes] : forms) {
        const std::string where = hex(static_cast<unsigned>(c));
        EXPECT_EQ(utf8_of(c), bytes) << where;
        EXPECT_EQ(utf8::sequence_length(bytes[0]), static_cast<int>(bytes.size())) << where;
        EXPECT_EQ(utf8::code_point(bytes), c) << where;
        for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_TRUE(utf8::is_continuation(bytes[i]));
    }
}

std::vector<Byte> bytes_of(const char* text) { return {text, text + std::char_traits<char>::length(text)}; }

// The screens' own characters in each set, each written once and the same as what the
// conversions and the glyph table make of it.
TEST(Facts, TheScreensCharactersInEachSet) {
    Byte euc_bytes[2] = {};
    ASSERT_TRUE(euc::put_shift_jis(sjis::corner_lead, sjis::corner_trail, euc_bytes));
    EXPECT_EQ(bytes_of(euc::corner), std::vector<Byte>(euc_bytes, euc_bytes + 2));
    EXPECT_EQ(bytes_of(utf8::corner_text), utf8_of(utf8::corner));
    EXPECT_EQ(bytes_of(sjis::corner), (std::vector<Byte>{sjis::corner_lead, sjis::corner_trail}));
    EXPECT_EQ(bytes_of(sjis::frame_horizontal), (std::vector<Byte>{sjis::frame_lead, sjis::frame_horizontal_trail}));
    EXPECT_EQ(bytes_of(sjis::frame_vertical), (std::vector<Byte>{sjis::frame_lead, sjis::frame_vertical_trail}));
    EXPECT_EQ(sjis::corner_code, 0x8189u);

    const auto glyph = [](Byte lead, Byte trail) {
        const Glyph& g = glyph_for(lead, trail);
        return std::vector<Byte>(g.utf8, g.utf8 + g.length);
    };
    EXPECT_EQ(glyph(sjis::corner_lead, sjis::corner_trail), utf8_of(utf8::corner));
    EXPECT_EQ(glyph(sjis::geta_lead, sjis::geta_trail), utf8_of(utf8::geta));
    EXPECT_EQ(glyph(sjis::frame_lead, sjis::frame_horizontal_trail), utf8_of(utf8::frame_horizontal));
    EXPECT_EQ(glyph(sjis::frame_lead, sjis::frame_vertical_trail), utf8_of(utf8::frame_vertical));
    EXPECT_EQ(glyph(sjis::line_lead, sjis::line_horizontal_trail), utf8_of(utf8::frame_horizontal));
    EXPECT_EQ(glyph(sjis::line_lead, sjis::line_vertical_trail), utf8_of(utf8::frame_vertical));

    ASSERT_TRUE(euc::put_shift_jis(sjis::geta_lead, sjis::geta_trail, euc_bytes));
    EXPECT_EQ(std::vector<Byte>(euc_bytes, euc_bytes + 2), std::vector<Byte>(euc::geta.begin(), euc::geta.end()));
    EXPECT_EQ(euc::geta[0], 0xA2);
    EXPECT_EQ(euc::geta[1], 0xAE);

    // Half-width katakana, in the same order in Shift-JIS and in Unicode.
    EXPECT_EQ(utf8::half_width_katakana_last - utf8::half_width_katakana_first,
              static_cast<char32_t>(sjis::half_width_katakana_last - sjis::half_width_katakana_first));
    EXPECT_EQ(utf8_of(utf8::half_width_katakana_first), (std::vector<Byte>{0xEF, 0xBD, 0xA1}));
    EXPECT_EQ(utf8_of(utf8::half_width_katakana_last), (std::vector<Byte>{0xEF, 0xBE, 0x9F}));
}

}  // namespace
