// The input parser and the key reader over a scripted input: what one key is on a terminal
// (an escape sequence, a character of the keyboard's set, a lone ESC after its wait), what
// never becomes a key (position reports, Ctrl-L), the bytes of a pipe left as they are, the
// terminal's queue read empty at every wake, and keys held back by the terminal's screen
// while the window is too small. Every decoding case goes through the parser byte by byte
// and through the reader whole, split in two at every position, and one byte per read: a
// key is the same however the reads cut it.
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

#include "support/memory_platform.hpp"
#include "terminal/input_parser.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/terminal_screen.hpp"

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

// What the input does next: bytes, a pause (longer than any wait unless given), an event,
// its end.
struct Step {
    enum class Kind { bytes, pause, event, end } kind;
    std::string bytes{};
    milliseconds length = std::chrono::hours(1);
};
Step bytes(std::string b) { return {Step::Kind::bytes, std::move(b)}; }
const Step pause{Step::Kind::pause};
Step pause_of(milliseconds length) { return {Step::Kind::pause, {}, length}; }
const Step event{Step::Kind::event};
const Step end{Step::Kind::end};

// A ByteInput that plays the steps. A read takes what it has room for from the current
// bytes; a pause makes a read whose time limit is shorter time out, and is passed over by
// a read that waits longer or without a limit; after the last step the input has ended.
// The time a pause takes passes on its clock.
class SteppedInput final : public platform::ByteInput {
public:
    explicit SteppedInput(std::vector<Step> steps) : steps_(std::move(steps)) { waits.reserve(64); }

    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<milliseconds> wait) override {
        if (wait) waits.push_back(*wait);
        ++reads;
        while (step_ < steps_.size()) {
            Step& s = steps_[step_];
            switch (s.kind) {
            case Step::Kind::pause:
                if (wait && *wait < s.length) {
                    s.length -= *wait;
                    clock.time += *wait;
                    return {Arrival::timed_out};
                }
                clock.time += s.length;
                ++step_;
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
    // The waits with a time limit other than none at all (the queue's polls).
    std::vector<milliseconds> real_waits() const {
        std::vector<milliseconds> real;
        for (milliseconds w : waits)
            if (w.count() > 0) real.push_back(w);
        return real;
    }

    std::vector<milliseconds> waits;  // the time limit of every read that had one
    std::size_t reads = 0;
    FakeClock clock;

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

// Reads every key as the terminal's screen does, noting what else came.
struct Recorder {
    explicit Recorder(KeyReader& r) : reader(r) { reports.reserve(256); }

    std::optional<Byte> next() {
        while (true) {
            if (reader.key_ready()) return reader.take_key();
            if (reader.ended()) return reader.has_keys() ? std::optional<Byte>(reader.take_key()) : std::nullopt;
            reader.read();
            note();
        }
    }
    std::string all_keys() {
        std::string keys;
        while (const std::optional<Byte> key = next()) keys += static_cast<char>(*key);
        note();
        return keys;
    }
    void note() {
        while (const std::optional<InputNotice> n = reader.take_notice()) {
            if (n->kind == InputNotice::Kind::events) ++events;
            if (n->kind == InputNotice::Kind::repaint) ++repaints;
            if (n->kind == InputNotice::Kind::position_report) reports.push_back({n->row, n->column});
        }
    }

    KeyReader& reader;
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
    SteppedInput input(c.steps);
    KeyReader reader(input, Charset::utf8, input.clock);
    Recorder recorder(reader);
    EXPECT_EQ(shown(recorder.all_keys()), shown(c.keys));
    EXPECT_EQ(recorder.events, c.events);
    // Only the wait after an ESC has a time limit (the queue's polls apart), and it is the
    // escape wait.
    for (milliseconds wait : input.real_waits()) EXPECT_EQ(wait, KeyReader::escape_wait);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Timing,
    testing::Values(
        TimingCase{"lone_escape", {bytes("\x1b"), pause, bytes("x")}, "\x1bx"},
        TimingCase{"escape_behind_a_key", {bytes("a\x1b"), pause, bytes("b")}, "a\x1b" "b"},
        TimingCase{"key_within_the_wait", {bytes("\x1b"), bytes("x")}, {W}},
        TimingCase{"escape_then_escape", {bytes("\x1b"), pause, bytes("\x1b"), pause}, "\x1b\x1b"},
        TimingCase{"escape_event_rest", {bytes("\x1b"), event, bytes("[A")}, {W}, 1},
        // A sequence begun is waited for without a limit: a late rest still belongs to it.
        TimingCase{"sequence_after_pause", {bytes("\x1b["), pause, bytes("A")}, {W}},
        TimingCase{"report_after_pause", {bytes("\x1b[12;"), pause, pause, bytes("3Ra")}, "a"},
        // What the input ends in is still one key.
        TimingCase{"ends_after_escape", {bytes("a\x1b"), end}, "a\x1b"},
        TimingCase{"ends_inside_a_sequence", {bytes("\x1b[12"), end}, {W}},
        TimingCase{"ends_inside_a_character", {bytes("\xe3\x81"), end}, {W}},
        TimingCase{"events_between_keys", {event, bytes("a"), event, bytes("b")}, "ab", 2}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// A lone ESC is a key after about 50 ms without a byte: what follows within 40 ms still
// belongs to it, what follows after 60 ms is a key of its own.
TEST(LoneEscape, IsAKeyAfterAbout50Ms) {
    const struct {
        milliseconds gap;
        std::string keys;
    } cases[] = {
        {milliseconds(1), {W}},
        {milliseconds(40), {W}},
        {milliseconds(60), "\x1bx"},
        {milliseconds(300), "\x1bx"},
    };
    for (const auto& c : cases) {
        SteppedInput input({bytes("\x1b"), pause_of(c.gap), bytes("x")});
        KeyReader reader(input, Charset::utf8, input.clock);
        EXPECT_EQ(shown(Recorder(reader).all_keys()), shown(c.keys)) << c.gap.count() << " ms";
    }
}

// The wait runs from when the ESC came, not afresh at each read: a window change or a
// resumption between the ESC and the next byte does not lengthen it, for the 50 ms or,
// while the probe's answer is awaited, the second.
TEST(LoneEscape, WaitsFromWhenItCame) {
    const struct {
        const char* what;
        bool report_awaited;
        milliseconds before, after;  // the pauses around the event
        std::string keys;
    } cases[] = {
        {"30 ms, an event, 30 ms", false, milliseconds(30), milliseconds(30), "\x1bx"},
        {"20 ms, an event, 20 ms", false, milliseconds(20), milliseconds(20), {W}},
        {"awaited: 600 ms, an event, 600 ms", true, milliseconds(600), milliseconds(600), "\x1bx"},
        {"awaited: 400 ms, an event, 400 ms", true, milliseconds(400), milliseconds(400), {W}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedInput input({bytes("\x1b"), pause_of(c.before), event, pause_of(c.after), bytes("x")});
        KeyReader reader(input, Charset::utf8, input.clock);
        reader.expect_report(c.report_awaited);
        Recorder recorder(reader);
        EXPECT_EQ(shown(recorder.all_keys()), shown(c.keys));
        EXPECT_EQ(recorder.events, 1);
    }
}

// While the width probe's answer is awaited, an ESC waits longer for the rest: an answer
// whose bytes come apart is still an answer, up to the bound; past it, its bytes are keys.
TEST(AwaitedReport, TakenAcrossAGap) {
    const struct {
        const char* what;
        bool expected;
        milliseconds gap;
        std::string keys;
        std::vector<Report> reports;
    } cases[] = {
        {"awaited, a short gap", true, milliseconds(300), "q", {{1, 3}}},
        {"awaited, just within the bound", true, KeyReader::report_gap - milliseconds(1), "q", {{1, 3}}},
        {"awaited, past the bound", true, KeyReader::report_gap + milliseconds(1), "\x1b[1;3Rq", {}},
        {"not awaited", false, milliseconds(300), "\x1b[1;3Rq", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedInput input({bytes("\x1b"), pause_of(c.gap), bytes("[1;3R"), bytes("q")});
        KeyReader reader(input, Charset::utf8, input.clock);
        reader.expect_report(c.expected);
        Recorder recorder(reader);
        EXPECT_EQ(shown(recorder.all_keys()), shown(c.keys));
        EXPECT_EQ(recorder.reports, c.reports);
    }
}

// ---- The terminal's queue, read empty at every wake --------------------------------------

// However full the ring, a read takes everything queued (so the terminal's driver never
// sits on a full queue with an interrupt key behind it): the oldest keys are kept, the
// rest dropped, and a report or Ctrl-L among them is still seen.
TEST(Queue, IsReadEmptyWhenRingIsFull) {
    const std::string paste(3000, 'p');
    SteppedInput input({bytes(std::string(KeyReader::capacity, 'k')), bytes(paste), bytes("\x1b[2;3R\x0c"),
                        bytes(paste), pause, bytes("z")});
    KeyReader reader(input, Charset::utf8, input.clock);
    Recorder recorder(reader);
    ASSERT_EQ(recorder.next(), 'k');
    recorder.note();
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{2, 3}}));
    EXPECT_EQ(recorder.repaints, 1);
    EXPECT_EQ(recorder.all_keys(), std::string(KeyReader::capacity - 1, 'k') + "z");
}

// A flood that never stops is read no further than the bound at one wake.
TEST(Queue, ReadsToTheBoundAtOneWake) {
    std::vector<Step> flood;
    for (std::size_t i = 0; i < KeyReader::drain_limit / KeyReader::block_size + 100; ++i)
        flood.push_back(bytes(std::string(KeyReader::block_size, 'f')));
    SteppedInput input(flood);
    KeyReader reader(input, Charset::utf8, input.clock);
    reader.read();
    EXPECT_EQ(input.reads, 1 + KeyReader::drain_limit / KeyReader::block_size);
}

// On a pipe nothing is dropped: no more is read than the ring has room for.
TEST(Queue, OnAPipeReadsOnlyWhatFits) {
    const std::string many(KeyReader::capacity + 300, 'k');
    SteppedInput input({bytes(many)});
    KeyReader reader(input);
    EXPECT_EQ(all_keys(reader), many);
}

// ---- On a pipe, bytes are keys --------------------------------------------------------------

TEST(PipeKeys, AreTheBytesAsTheyCame) {
    const std::string in = "\x1b[A\x1b[12;3R\x0c\x1b\xe3\x81\x82\x9b" "A\x81\x40\r";
    SteppedInput input({bytes(in.substr(0, 5)), pause, event, bytes(in.substr(5))});
    KeyReader reader(input);
    EXPECT_EQ(shown(all_keys(reader)), shown(in));
    EXPECT_TRUE(input.waits.empty()) << "a pipe's reads wait without a limit";
}

// A terminal keyboard whose screens go to a file decodes the same, and drops what it
// has no screen for.
TEST(KeyboardWithoutScreen, DropsReports) {
    SteppedInput input({bytes("a\x1b[A\x1b[1;3R\x0c" "b\xe3\x81\x82"), event, bytes("c")});
    KeyReader reader(input, Charset::utf8, input.clock);
    EXPECT_EQ(shown(all_keys(reader)), shown("a"s + W + "b" + W + "c"));
}

// ---- Keys held back by the terminal's screen ----------------------------------------------

// A terminal whose window has each size in turn, one per event.
struct ResizedTerminal final : platform::Terminal {
    explicit ResizedTerminal(std::vector<platform::WindowSize> s) : sizes(std::move(s)) {}
    bool input_is_terminal() const override { return true; }
    bool output_is_terminal() const override { return true; }
    bool same_terminal() const override { return true; }
    std::optional<platform::WindowSize> window_size() const override { return size; }
    std::string codeset() const override { return "UTF-8"; }
    void take_keyboard() override {}
    void give_back() override {}
    void set_farewell(std::span<const std::uint8_t>) override {}
    platform::TerminalEvents take_events() override {
        if (sizes.empty()) return {};
        size = sizes.front();
        sizes.erase(sizes.begin());
        return {true, false};
    }
    std::vector<platform::WindowSize> sizes;
    platform::WindowSize size{80, 24};
};

const platform::WindowSize small{60, 20}, large{80, 24};

struct RecordingOutput final : platform::ByteOutput {
    void write(std::span<const std::uint8_t> b) override { bytes.append(b.begin(), b.end()); }
    std::string bytes;
};

struct HeldScreen {
    explicit HeldScreen(std::vector<Step> steps)
        : input(std::move(steps)),
          screen(terminal, input, out, input.clock, messages, Charset::utf8, AmbiguousWidth::narrow, {}) {}
    std::string all_keys() {
        std::string keys;
        while (const std::optional<Byte> key = screen.next()) keys += static_cast<char>(*key);
        return keys;
    }
    SteppedInput input;
    ResizedTerminal terminal{{small, large}};
    RecordingOutput out;
    EnglishMessages messages;
    TerminalScreen screen;
};

// While the window is too small, keys are read and decoded but none is handed out, and
// Ctrl-L draws nothing; once it is large again, the screen is repainted and the keys come
// in the order typed.
TEST(HeldKeys, WaitForALargeWindow) {
    HeldScreen held({event, bytes("a\x1b[A"), bytes("\x1b[5;7R\x0c" "b"), event, bytes("c")});
    const std::optional<Byte> first = held.screen.next();
    EXPECT_TRUE(held.terminal.sizes.empty()) << "a key was handed out while held";
    EXPECT_NE(held.out.bytes.find("The window must be at least 80x24"), std::string::npos);
    EXPECT_EQ(held.out.bytes.find("\x1b[H\x1b[J", held.out.bytes.find("80x24")), held.out.bytes.rfind("\x1b[H\x1b[J"))
        << "one repaint, after the window grew; none for Ctrl-L";
    ASSERT_TRUE(first);
    EXPECT_EQ(shown(static_cast<char>(*first) + held.all_keys()), shown("a"s + W + "bc"));
}

TEST(HeldKeys, KeptByThePause) {
    HeldScreen held({event, bytes("xy"), event, bytes("z")});
    held.screen.after_pause();
    EXPECT_TRUE(held.terminal.sizes.empty());
    EXPECT_FALSE(held.input.all_read()) << "read on after the window grew";
    EXPECT_EQ(held.all_keys(), "xyz");
}

TEST(HeldKeys, EndWithTheInput) {
    HeldScreen held({event, bytes("xy"), end});
    EXPECT_EQ(held.screen.next(), std::nullopt);
    held.screen.after_pause();  // returns: nothing can let them go any more
}

// More keys than the reader keeps: the first ones are kept, and reading goes on, so the
// event that lets them go is still seen.
TEST(HeldKeys, BeyondTheCapacityAreDropped) {
    const std::string many(KeyReader::capacity + 100, 'k');
    HeldScreen held({event, bytes(many), event, pause, bytes("z")});
    EXPECT_EQ(held.all_keys(), std::string(KeyReader::capacity, 'k') + "z");
}

// An answer that comes late, after the probe gave up, still sets the width, even when its
// bytes come apart by more than the wait after a lone ESC. Until it comes the screens are
// drawn for either width; within the wait for it, what is drawn stays (no repaint); after
// it, the likely width has been taken meanwhile and the screen is repainted in the new one.
TEST(LateAnswer, InPiecesRepaints) {
    const struct {
        const char* what;
        milliseconds before;  // the answer's first byte comes this long after the question
        bool repainted;
    } cases[] = {
        {"within the wait for it", milliseconds(500), false},
        {"ending just within its two seconds", milliseconds(1399), false},
        {"beginning just after them", milliseconds(2001), true},
        {"long after it", std::chrono::hours(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldScreen late({pause_of(c.before), bytes("\x1b"), pause_of(milliseconds(300)), bytes("[1;3"),
                         pause_of(milliseconds(300)), bytes("R"), bytes("q")});
        late.terminal.sizes.clear();
        late.screen.probe_width(milliseconds(20));
        EXPECT_EQ(late.screen.renderer().ambiguous_width(), AmbiguousWidth::unknown) << "the answer came too late";
        late.out.bytes.clear();
        EXPECT_EQ(late.all_keys(), "q");
        EXPECT_EQ(late.screen.renderer().ambiguous_width(), AmbiguousWidth::wide);
        EXPECT_EQ(late.out.bytes.find("\x1b[H\x1b[J") != std::string::npos, c.repainted);
    }
}

// ---- No allocation while reading ------------------------------------------------------------

TEST(Reading, AllocatesNothing) {
    std::string in;
    for (int i = 0; i < 50; ++i) in += "a\x1b[A\x1bOP\x1b[1;3R\xe3\x81\x82\x0c\x1bx\x9b?4;5;6R";
    SteppedInput input({bytes(in), pause, event, bytes("\x1b"), pause, end});
    KeyReader reader(input, Charset::utf8, input.clock);
    Recorder recorder(reader);
    const std::size_t before = allocations;
    std::size_t keys = 0;
    while (recorder.next()) ++keys;
    recorder.note();
    EXPECT_EQ(allocations - before, 0u);
    EXPECT_EQ(keys, 50u * 5 + 1);
    EXPECT_EQ(recorder.reports.size(), 100u);
}

}  // namespace
