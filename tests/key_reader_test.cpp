// The key reader over a scripted input: what one key is on a terminal (an escape sequence,
// a character of the keyboard's set, a lone ESC after its wait), what never becomes a key
// (position reports, Ctrl-L), the bytes of a pipe left as they are, and keys held back
// while the screen cannot be shown. Every decoding case is fed whole, split in two at
// every position, and one byte per read: a key is the same however the reads cut it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/key_reader.hpp"

// Every allocation of this test program is counted, so a test can tell that reading keys
// allocates nothing.
namespace {
std::size_t allocations = 0;
}
#if defined(__GNUC__) && !defined(__clang__)
// The replacements below pair malloc with free, which this warning cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::string_literals;
using platform::Arrival;
using std::chrono::milliseconds;

constexpr char W = static_cast<char>(KeyReader::whole_key);

// What the input does next: bytes, a pause longer than any wait, an event, its end.
struct Step {
    enum class Kind { bytes, pause, event, end } kind;
    std::string bytes{};
};
Step bytes(std::string b) { return {Step::Kind::bytes, std::move(b)}; }
const Step pause{Step::Kind::pause};
const Step event{Step::Kind::event};
const Step end{Step::Kind::end};

// A ByteInput that plays the steps. A read takes what it has room for from the current
// bytes; a pause makes a read with a time limit time out and is passed over by a read
// without one; after the last step the input has ended.
class ScriptedInput final : public platform::ByteInput {
public:
    explicit ScriptedInput(std::vector<Step> steps) : steps_(std::move(steps)) { waits.reserve(64); }

    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<milliseconds> wait) override {
        if (wait) waits.push_back(*wait);
        while (step_ < steps_.size()) {
            Step& s = steps_[step_];
            switch (s.kind) {
            case Step::Kind::pause:
                ++step_;
                if (wait) return {Arrival::timed_out};
                continue;
            case Step::Kind::event:
                ++step_;
                return {Arrival::event};
            case Step::Kind::end:
                return {Arrival::ended};
            case Step::Kind::bytes: {
                const std::size_t n = std::min(into.size(), s.bytes.size() - offset_);
                for (std::size_t i = 0; i < n; ++i) into[i] = static_cast<std::uint8_t>(s.bytes[offset_ + i]);
                offset_ += n;
                if (offset_ == s.bytes.size()) {
                    ++step_;
                    offset_ = 0;
                }
                if (n > 0) return {Arrival::bytes, n};
                continue;
            }
            }
        }
        return {Arrival::ended};
    }

    bool all_read() const { return step_ >= steps_.size() || steps_[step_].kind == Step::Kind::end; }

    std::vector<milliseconds> waits;  // the time limit of every read that had one

private:
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t offset_ = 0;
};

struct Report {
    int row;
    int column;
    bool operator==(const Report&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Report& r) { return os << r.row << ";" << r.column; }

// Notes what the reader tells it. Holds keys from the start when asked to, and lets them
// go at the first event (as a window grown large enough again would).
class RecordingAttendant final : public TerminalAttendant {
public:
    explicit RecordingAttendant(bool hold = false) : held(hold) { reports.reserve(256); }
    void events_arrived() override {
        ++events;
        held = false;
    }
    void repaint_requested() override { ++repaints; }
    void position_reported(int row, int column) override { reports.push_back({row, column}); }
    bool keys_held() const override { return held; }

    bool held;
    int events = 0;
    int repaints = 0;
    std::vector<Report> reports;
};

std::string all_keys(KeyReader& reader) {
    std::string keys;
    while (std::optional<std::uint8_t> key = reader.next()) keys += static_cast<char>(*key);
    return keys;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

// ---- What one key is on a terminal ----------------------------------------------------------

struct DecodeCase {
    const char* name;
    KeyboardCharset charset;
    std::string input;
    std::string keys;
    std::vector<Report> reports{};
    int repaints = 0;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name << " " << shown(c.input); }

const auto utf8 = KeyboardCharset::utf8;
const auto sjis = KeyboardCharset::shift_jis;
const auto euc = KeyboardCharset::euc_jp;

const DecodeCase decode_cases[] = {
    // Single bytes stay as they are, control keys too.
    {"ascii_and_controls", utf8, "a1 \r\t\x08\x7f", "a1 \r\t\x08\x7f"},
    // Escape sequences: one key each, and the keys around them stay themselves.
    {"up", utf8, "\x1b[A", {W}},
    {"home", utf8, "\x1b[1~", {W}},
    {"f5", utf8, "\x1b[15~", {W}},
    {"ctrl_up", utf8, "\x1b[1;5A", {W}},
    {"f1_ss3", utf8, "\x1bOP", {W}},
    {"shift_f1_ss3_with_modifier", utf8, "\x1bO2P", {W}},
    {"alt_x", utf8, "\x1bx", {W}},
    {"alt_return", utf8, "\x1b\r", {W}},
    {"keys_around_a_sequence", utf8, "a\x1b[Ab\x1bOPc", {'a', W, 'b', W, 'c'}},
    {"csi_8bit", utf8, "\x9b" "A", {W}},
    {"csi_8bit_euc", euc, "\x9b" "A", {W}},
    {"two_escapes_then_a_key", utf8, "\x1b\x1bx", {'\x1b', W}},
    // A sequence cut short by a byte that cannot be in it: one key, then that byte.
    {"csi_cut_by_return", utf8, "\x1b[12\r", {W, '\r'}},
    {"csi_cut_by_escape", utf8, "\x1b[1\x1b[B", {W, W}},
    {"ss3_cut_by_return", utf8, "\x1bO\r", {W, '\r'}},
    // Characters of several bytes: one key each.
    {"utf8_hiragana", utf8, "\xe3\x81\x82", {W}},
    {"utf8_two_byte", utf8, "\xc3\xa9z", {W, 'z'}},
    {"utf8_four_byte", utf8, "\xf0\x9f\x98\x80", {W}},
    {"utf8_alt_with_a_character", utf8, "\x1b\xe3\x81\x82", {W}},
    {"utf8_cut_short", utf8, "\xe3\x81" "a", {W, 'a'}},
    {"utf8_stray_bytes", utf8, "\x80\xff\xc0", {W, W, W}},
    {"sjis_hiragana", sjis, "\x82\xa0", {W}},
    {"sjis_trail_in_ascii_range", sjis, "\x81\x40" "a", {W, 'a'}},
    {"sjis_0x9b_is_a_lead_byte", sjis, "\x9b\x41", {W}},
    {"sjis_halfwidth_katakana", sjis, "\xb1\xb2", {W, W}},
    {"sjis_lead_cut_short", sjis, "\x82\r", {W, '\r'}},
    {"euc_kanji", euc, "\xb0\xa1", {W}},
    {"euc_halfwidth_katakana", euc, "\x8e\xb1", {W}},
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
    {"r_with_one_number", utf8, "\x1b[5R", {W}},
    {"r_with_four_numbers", utf8, "\x1b[1;2;3;4R", {W}},
    {"r_with_another_marker", utf8, "\x1b[>1;2R", {W}},
    {"r_with_an_intermediate", utf8, "\x1b[1;2 R", {W}},
    {"r_with_an_empty_number", utf8, "\x1b[;2R", {W}},
    // Ctrl-L asks for a repaint and is no key; inside a sequence it cuts it short.
    {"ctrl_l", utf8, "a\x0c" "b\x0c", "ab", {}, 2},
    {"alt_ctrl_l", utf8, "\x1b\x0c", {W}},
};

class Decoding : public testing::TestWithParam<DecodeCase> {
protected:
    void expect(std::vector<Step> steps, const std::string& how) {
        const DecodeCase& c = GetParam();
        ScriptedInput input(std::move(steps));
        RecordingAttendant attendant;
        KeyReader reader(input, attendant, c.charset);
        EXPECT_EQ(shown(all_keys(reader)), shown(c.keys)) << how;
        EXPECT_EQ(attendant.reports, c.reports) << how;
        EXPECT_EQ(attendant.repaints, c.repaints) << how;
        EXPECT_EQ(attendant.events, 0) << how;
    }
};

TEST_P(Decoding, GivesTheSameKeysHoweverTheReadsCutTheBytes) {
    const std::string& in = GetParam().input;
    expect({bytes(in)}, "in one read");
    for (std::size_t cut = 1; cut < in.size(); ++cut)
        expect({bytes(in.substr(0, cut)), bytes(in.substr(cut))}, "cut after byte " + std::to_string(cut));
    std::vector<Step> one_by_one;
    for (char b : in) one_by_one.push_back(bytes(std::string(1, b)));
    expect(one_by_one, "one byte per read");
}

// Put back before the first read (the bytes read while the terminal was asked something),
// the same bytes make the same keys, and a report among them is passed on at once.
TEST_P(Decoding, GivesTheSameKeysFromBytesPutBack) {
    const DecodeCase& c = GetParam();
    const std::string& in = c.input;
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
        ScriptedInput input({bytes(in.substr(cut))});
        RecordingAttendant attendant;
        KeyReader reader(input, attendant, c.charset);
        const std::string early = in.substr(0, cut);
        reader.put_back(std::span(reinterpret_cast<const std::uint8_t*>(early.data()), early.size()));
        EXPECT_EQ(shown(all_keys(reader)), shown(c.keys)) << "put back " << cut;
        EXPECT_EQ(attendant.reports, c.reports) << "put back " << cut;
    }
}

// The probe's own bytes, put back with its answer among them: the answer is passed on as
// they are put back, before any key is read.
TEST(PutBack, PassesAReportOnAtOnce) {
    ScriptedInput input({bytes("b")});
    RecordingAttendant attendant;
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    const std::string early = "a\x1b[?1;3R";
    reader.put_back(std::span(reinterpret_cast<const std::uint8_t*>(early.data()), early.size()));
    EXPECT_EQ(attendant.reports, (std::vector<Report>{{1, 3}}));
    EXPECT_EQ(all_keys(reader), "ab");
}

// A ring filled by what was put back, with an ESC after it: the keys are handed out first,
// so what follows the ESC is not read into a full ring and lost.
TEST(PutBack, AFullRingLosesNothingAfterAnEscape) {
    ScriptedInput input({bytes("x")});
    RecordingAttendant attendant;
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    const std::string early = std::string(KeyReader::capacity, 'k') + "\x1b";
    reader.put_back(std::span(reinterpret_cast<const std::uint8_t*>(early.data()), early.size()));
    EXPECT_EQ(all_keys(reader), std::string(KeyReader::capacity, 'k') + W);
}

INSTANTIATE_TEST_SUITE_P(Keys, Decoding, testing::ValuesIn(decode_cases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// ---- A lone ESC, and a sequence the input ends in ---------------------------------------------

struct TimingCase {
    const char* name;
    std::vector<Step> steps;
    std::string keys;
    int events = 0;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class Timing : public testing::TestWithParam<TimingCase> {};

TEST_P(Timing, SettlesWhatIsLeftOpen) {
    const TimingCase& c = GetParam();
    ScriptedInput input(c.steps);
    RecordingAttendant attendant;
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    EXPECT_EQ(shown(all_keys(reader)), shown(c.keys));
    EXPECT_EQ(attendant.events, c.events);
    // Only the wait after an ESC has a time limit, and it is the escape wait; the reads
    // that take what has already come wait for nothing.
    for (milliseconds wait : input.waits) {
        if (wait != milliseconds(0)) {
            EXPECT_EQ(wait, KeyReader::escape_wait);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Timing,
    testing::Values(
        TimingCase{"lone_escape", {bytes("\x1b"), pause, bytes("x")}, "\x1bx"},
        TimingCase{"escape_after_a_key_in_the_same_read", {bytes("a\x1b"), pause, bytes("b")}, "a\x1b" "b"},
        TimingCase{"escape_then_a_key_within_the_wait", {bytes("\x1b"), bytes("x")}, {W}},
        TimingCase{"escape_then_escape", {bytes("\x1b"), pause, bytes("\x1b"), pause}, "\x1b\x1b"},
        TimingCase{"escape_then_an_event_then_the_rest", {bytes("\x1b"), event, bytes("[A")}, {W}, 1},
        // A sequence begun is waited for without a limit: a late rest still belongs to it.
        TimingCase{"sequence_finished_after_a_pause", {bytes("\x1b["), pause, bytes("A")}, {W}},
        TimingCase{"report_finished_after_a_pause", {bytes("\x1b[12;"), pause, pause, bytes("3Ra")}, "a"},
        // What the input ends in is still one key.
        TimingCase{"ends_after_escape", {bytes("a\x1b"), end}, "a\x1b"},
        TimingCase{"ends_inside_a_sequence", {bytes("\x1b[12"), end}, {W}},
        TimingCase{"ends_inside_a_character", {bytes("\xe3\x81"), end}, {W}},
        TimingCase{"events_between_keys", {event, bytes("a"), event, bytes("b")}, "ab", 2}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// ---- On a pipe, bytes are keys --------------------------------------------------------------

TEST(PipeKeys, AreTheBytesAsTheyCame) {
    const std::string in = "\x1b[A\x1b[12;3R\x0c\x1b\xe3\x81\x82\x9b" "A\x81\x40\r";
    ScriptedInput input({bytes(in.substr(0, 5)), pause, event, bytes(in.substr(5))});
    KeyReader reader(input);
    const std::string early = "\x1b[";
    reader.put_back(std::span(reinterpret_cast<const std::uint8_t*>(early.data()), early.size()));
    EXPECT_EQ(shown(all_keys(reader)), shown(early + in));
    EXPECT_TRUE(input.waits.empty()) << "a pipe's reads wait without a limit";
}

// A terminal keyboard whose screens go to a file decodes the same, and drops what it
// has no screen for.
TEST(KeyboardWithoutScreen, DecodesAndDropsReportsAndCtrlL) {
    ScriptedInput input({bytes("a\x1b[A\x1b[1;3R\x0c" "b\xe3\x81\x82"), event, bytes("c")});
    KeyReader reader(input, KeyboardCharset::utf8);
    EXPECT_EQ(shown(all_keys(reader)), shown("a"s + W + "b" + W + "c"));
}

// ---- Keys held back ---------------------------------------------------------------------------

// While held, keys are read and decoded but none is handed out; reports, Ctrl-L and
// events still reach the attendant. Once it lets go, the keys come in the order typed.
TEST(HeldKeys, WaitUntilTheAttendantLetsGo) {
    ScriptedInput input({bytes("a\x1b[A"), bytes("\x1b[5;7R\x0c" "b"), event, bytes("c")});
    RecordingAttendant attendant(true);
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    const std::optional<std::uint8_t> first = reader.next();
    EXPECT_EQ(attendant.events, 1) << "a key was handed out while held";
    EXPECT_EQ(attendant.reports, (std::vector<Report>{{5, 7}}));
    EXPECT_EQ(attendant.repaints, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(shown(static_cast<char>(*first) + all_keys(reader)), shown("a"s + W + "bc"));
}

TEST(HeldKeys, AreKeptByWaitWhileHeld) {
    ScriptedInput input({bytes("xy"), event, bytes("z")});
    RecordingAttendant attendant(true);
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    reader.wait_while_held();
    EXPECT_FALSE(attendant.held);
    EXPECT_FALSE(input.all_read()) << "read on after the attendant let go";
    EXPECT_EQ(all_keys(reader), "xyz");
}

TEST(HeldKeys, EndWithTheInput) {
    ScriptedInput input({bytes("xy"), end});
    RecordingAttendant attendant(true);
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    EXPECT_EQ(reader.next(), std::nullopt);
    reader.wait_while_held();  // returns: nothing can let them go any more
}

// More keys than the reader keeps: the first ones are kept, and reading goes on, so the
// event that lets them go is still seen.
TEST(HeldKeys, BeyondTheCapacityAreDropped) {
    const std::string many(KeyReader::capacity + 100, 'k');
    ScriptedInput input({bytes(many), event, bytes("z")});
    RecordingAttendant attendant(true);
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    const std::string keys = all_keys(reader);
    EXPECT_EQ(attendant.events, 1);
    EXPECT_EQ(keys, std::string(KeyReader::capacity, 'k') + "z");
}

// ---- No allocation while reading ------------------------------------------------------------

TEST(Reading, AllocatesNothing) {
    std::string in;
    for (int i = 0; i < 50; ++i) in += "a\x1b[A\x1bOP\x1b[1;3R\xe3\x81\x82\x0c\x1bx\x9b?4;5;6R";
    ScriptedInput input({bytes(in), pause, event, bytes("\x1b"), pause, end});
    RecordingAttendant attendant;
    KeyReader reader(input, attendant, KeyboardCharset::utf8);
    const std::size_t before = allocations;
    std::size_t keys = 0;
    while (reader.next()) ++keys;
    EXPECT_EQ(allocations - before, 0u);
    EXPECT_EQ(keys, 50u * 5 + 1);
    EXPECT_EQ(attendant.reports.size(), 100u);
}

}  // namespace
