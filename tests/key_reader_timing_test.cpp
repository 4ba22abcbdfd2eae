// The key reader's waits over a scripted input on a clock of its own: a lone ESC is a key
// after about 50 ms without a byte, counted from when it came; a sequence begun is waited
// for without a limit; what the input ends in is still one key; and while the width
// probe's answer is awaited, an answer whose bytes come apart is still an answer.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stepped_input.hpp"
#include "terminal/key_reader.hpp"

namespace {

using std::chrono::milliseconds;
using support::bytes;
using support::end;
using support::event;
using support::pause;
using support::pause_of;
using support::Recorder;
using support::Report;
using support::shown;
using support::Step;
using support::SteppedInput;
using support::W;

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

}  // namespace
