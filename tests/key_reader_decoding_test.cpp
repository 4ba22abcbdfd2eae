// What a run of bytes is on a terminal, through the input parser and the key reader over a
// scripted input: an escape sequence, a character of the keyboard's set, a sequence or
// character cut short, each one key; position reports and Ctrl-L, never keys. Every case
// goes through the parser byte by byte and through the reader whole, split in two at every
// position, and one byte per read: a key is the same however the reads cut it.
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/stepped_input.hpp"
#include "terminal/input_parser.hpp"
#include "terminal/key_reader.hpp"

namespace {

using support::bytes;
using support::pause;
using support::Recorder;
using support::Report;
using support::shown;
using support::Step;
using support::SteppedInput;
using support::W;

// ---- What one key is on a terminal ----------------------------------------------------------

struct DecodeCase {
    const char* name;
    Charset charset;
    std::string input;
    std::string keys;
    std::vector<Report> reports{};
    int repaints = 0;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name << " " << shown(c.input); }

const auto utf8 = Charset::utf8;
const auto sjis = Charset::shift_jis;
const auto euc = Charset::euc_jp;

const DecodeCase decode_cases[] = {
    // Single bytes stay as they are, control keys too.
    {"ascii_and_controls", utf8, "a1 \r\t\x08\x7f", "a1 \r\t\x08\x7f"},
    // Escape sequences: one key each, and the keys around them stay themselves.
    {"up", utf8, "\x1b[A", {W}},
    {"home", utf8, "\x1b[1~", {W}},
    {"f5", utf8, "\x1b[15~", {W}},
    {"ctrl_up", utf8, "\x1b[1;5A", {W}},
    {"f1_ss3", utf8, "\x1bOP", {W}},
    {"shift_f1_ss3", utf8, "\x1bO2P", {W}},
    {"alt_x", utf8, "\x1bx", {W}},
    {"alt_return", utf8, "\x1b\r", {W}},
    {"keys_around_csi", utf8, "a\x1b[Ab\x1bOPc", {'a', W, 'b', W, 'c'}},
    {"csi_8bit", utf8, "\x9b" "A", {W}},
    {"csi_8bit_euc", euc, "\x9b" "A", {W}},
    {"two_escapes_a_key", utf8, "\x1b\x1bx", {'\x1b', W}},
    // A sequence cut short by a byte that cannot be in it: one key, then that byte.
    {"csi_cut_by_return", utf8, "\x1b[12\r", {W, '\r'}},
    {"csi_cut_by_escape", utf8, "\x1b[1\x1b[B", {W, W}},
    {"ss3_cut_by_return", utf8, "\x1bO\r", {W, '\r'}},
    // Characters of several bytes: one key each.
    {"utf8_hiragana", utf8, "\xe3\x81\x82", {W}},
    {"utf8_two_byte", utf8, "\xc3\xa9z", {W, 'z'}},
    {"utf8_four_byte", utf8, "\xf0\x9f\x98\x80", {W}},
    {"utf8_alt_char", utf8, "\x1b\xe3\x81\x82", {W}},
    {"utf8_cut_short", utf8, "\xe3\x81" "a", {W, 'a'}},
    {"utf8_stray_bytes", utf8, "\x80\xff\xc0", {W, W, W}},
    {"sjis_hiragana", sjis, "\x82\xa0", {W}},
    {"sjis_ascii_trail", sjis, "\x81\x40" "a", {W, 'a'}},
    {"sjis_0x9b_lead", sjis, "\x9b\x41", {W}},
    {"sjis_halfwidth", sjis, "\xb1\xb2", {W, W}},
    {"sjis_lead_cut_short", sjis, "\x82\r", {W, '\r'}},
    {"euc_kanji", euc, "\xb0\xa1", {W}},
    {"euc_halfwidth", euc, "\x8e\xb1", {W}},
    {"euc_jis_x0212", euc, "\x8f\xb0\xa1", {W}},
    {"euc_ss2_cut_short", euc, "\x8e" "a", {W, 'a'}},
    // Position reports, in every shape a terminal answers, never keys.
    {"report", utf8, "\x1b[12;3R", "", {{12, 3}}},
    {"report_private", utf8, "\x1b[?12;3R", "", {{12, 3}}},
    {"report_with_page", utf8, "\x1b[1;3;1R", "", {{1, 3}}},
    {"report_8bit", utf8, "\x9b" "5;2R", "", {{5, 2}}},
    {"report_8bit_euc", euc, "\x9b" "5;2R", "", {{5, 2}}},
    {"report_huge_numbers", utf8, "\x1b[123456;99999999999999R", "", {{KeyReader::report_limit, KeyReader::report_limit}}},
    {"report_amid_keys", utf8, "a\x1b[24;80Rb\x1b[1;2R", "ab", {{24, 80}, {1, 2}}},
    // Sequences ending in "R" that are no report: keys like any other sequence.
    {"r_one_number", utf8, "\x1b[5R", {W}},
    {"r_four_numbers", utf8, "\x1b[1;2;3;4R", {W}},
    {"r_other_marker", utf8, "\x1b[>1;2R", {W}},
    {"r_intermediate", utf8, "\x1b[1;2 R", {W}},
    {"r_empty_number", utf8, "\x1b[;2R", {W}},
    // Ctrl-L asks for a repaint and is no key; inside a sequence it cuts it short.
    {"ctrl_l", utf8, "a\x0c" "b\x0c", "ab", {}, 2},
    {"alt_ctrl_l", utf8, "\x1b\x0c", {W}},
};

class Decoding : public testing::TestWithParam<DecodeCase> {
protected:
    void expect(std::vector<Step> steps, const std::string& how) {
        const DecodeCase& c = GetParam();
        SteppedInput input(std::move(steps));
        KeyReader reader(input, c.charset, input.clock);
        Recorder recorder(reader);
        EXPECT_EQ(shown(recorder.all_keys()), shown(c.keys)) << how;
        EXPECT_EQ(recorder.reports, c.reports) << how;
        EXPECT_EQ(recorder.repaints, c.repaints) << how;
        EXPECT_EQ(recorder.events, 0) << how;
    }
};
// A suite for each way of reading, so that a case is named by the suite and its label.
using Parsing = Decoding;
using CutReads = Decoding;

// The parser alone, one byte at a time, then the end of the input: the same events.
TEST_P(Parsing, ParsesTheBytesIntoTheEvents) {
    const DecodeCase& c = GetParam();
    InputParser parser(c.charset);
    std::string keys;
    std::vector<Report> reports;
    int repaints = 0;
    auto note = [&](const InputEvents& events) {
        for (const InputEvent& e : events) {
            if (e.kind == InputEvent::Kind::key) keys += static_cast<char>(e.key);
            if (e.kind == InputEvent::Kind::position_report) reports.push_back({e.row, e.column});
            if (e.kind == InputEvent::Kind::repaint) ++repaints;
        }
    };
    for (char b : c.input) note(parser.take(static_cast<Byte>(b)));
    note(parser.end());
    EXPECT_EQ(shown(keys), shown(c.keys));
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(repaints, c.repaints);
}

TEST_P(CutReads, GivesTheSameKeysHoweverTheReadsCutTheBytes) {
    const std::string& in = GetParam().input;
    expect({bytes(in)}, "in one read");
    for (std::size_t cut = 1; cut < in.size(); ++cut)
        expect({bytes(in.substr(0, cut)), bytes(in.substr(cut))}, "cut after byte " + std::to_string(cut));
    std::vector<Step> one_by_one;
    for (char b : in) one_by_one.push_back(bytes(std::string(1, b)));
    expect(one_by_one, "one byte per read");
}

const auto decode_name = [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Keys, Parsing, testing::ValuesIn(decode_cases), decode_name);
INSTANTIATE_TEST_SUITE_P(Keys, CutReads, testing::ValuesIn(decode_cases), decode_name);

// A ring filled by one read, with a lone ESC after it: the keys are handed out first, so
// the ESC and what is typed after it are not read into a full ring and lost.
TEST(FullRing, LosesNothingAfterAnEscape) {
    SteppedInput input({bytes(std::string(KeyReader::capacity, 'k') + "\x1b"), pause, bytes("x")});
    KeyReader reader(input, Charset::utf8, input.clock);
    EXPECT_EQ(Recorder(reader).all_keys(), std::string(KeyReader::capacity, 'k') + "\x1bx");
}

}  // namespace
