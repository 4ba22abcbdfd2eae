// The console operations: the exact bytes of each one, how they are handed to the output,
// and the two key reads.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/key_reader.hpp"
#include "support/case_names.hpp"
#include "support/memory_console.hpp"
#include "support/memory_platform.hpp"

namespace {

using namespace std::string_literals;
using support::PrintTo;

// ---------------------------------------------------------------------------------------
// Each operation's bytes, handed over as one write before the operation returns.

struct OperationCase {
    // The names in the table are distinct and purely alphanumeric, as GoogleTest requires of a
    // name that becomes the suffix of a parameterized test.
    const char* name;
    std::function<void(Console&)> operation;
    // A std::string rather than a char pointer, because one row expects a lone NUL and another has
    // a NUL in the middle of its text.
    std::string bytes;
};

class OpBytes : public testing::TestWithParam<OperationCase> {};

TEST_P(OpBytes, WritesExactlyItsBytesInOneWrite) {
    MemoryConsole rig;
    GetParam().operation(rig.console);
    // Comparing the whole list of writes checks the bytes and the number of writes together: a
    // sequence split in two would fail even if its bytes were right. Nothing is flushed in
    // between, so the operation itself must have handed the bytes over.
    EXPECT_EQ(rig.out.writes, std::vector<std::string>{GetParam().bytes});
    // The pacer has recorded no pause, so none of these operations waits.
    EXPECT_TRUE(rig.pacer.output_size_at_pause.empty());
}

// The rows pin down which parameters are left out. A cursor count of 1 is omitted, giving ESC [ B,
// but 0 and -1 are spelled out. Row and column vanish only when both are 0; with one zero, as in
// (0, 5), both are written. An empty attribute list gives ESC [ m, while attribute 0 gives ESC [ 0
// m. The s suffix on literals holding a NUL keeps the bytes from that NUL onward.
const OperationCase operation_cases[] = {
    {"MoveToOrigin", [](Console& c) { c.move_to(0, 0); }, "\x1b[H"},
    {"MoveToRowZero", [](Console& c) { c.move_to(0, 5); }, "\x1b[0;5H"},
    {"MoveToColumnZero", [](Console& c) { c.move_to(5, 0); }, "\x1b[5;0H"},
    {"MoveToRow23Col10", [](Console& c) { c.move_to(23, 10); }, "\x1b[23;10H"},
    {"MoveToRow1Col1", [](Console& c) { c.move_to(1, 1); }, "\x1b[1;1H"},
    {"MoveToExtremes", [](Console& c) { c.move_to(-32768, 32767); }, "\x1b[-32768;32767H"},
    {"CursorDownOne", [](Console& c) { c.cursor_down(1); }, "\x1b[B"},
    {"CursorDownZero", [](Console& c) { c.cursor_down(0); }, "\x1b[0B"},
    {"CursorDownTwelve", [](Console& c) { c.cursor_down(12); }, "\x1b[12B"},
    {"CursorBackTwo", [](Console& c) { c.cursor_back(2); }, "\x1b[2D"},
    {"CursorBackOne", [](Console& c) { c.cursor_back(1); }, "\x1b[D"},
    {"CursorBackMinusOne", [](Console& c) { c.cursor_back(-1); }, "\x1b[-1D"},
    {"ClearScreen", [](Console& c) { c.clear_screen(); }, "\x1b[2J"},
    {"Attribute200", [](Console& c) { c.set_attributes(200); }, "\x1b[200m"},
    {"AttributeMinusOne", [](Console& c) { c.set_attributes(-1); }, "\x1b[-1m"},
    {"AttributeZero", [](Console& c) { c.set_attributes(0); }, "\x1b[0m"},
    {"Attribute37", [](Console& c) { c.set_attributes(37); }, "\x1b[37m"},
    {"AttrUnderlineWhite", [](Console& c) { c.set_attributes(AttrSpec{4, 37}); }, "\x1b[4;37m"},
    {"AttributeBlinkWhite", [](Console& c) { c.set_attributes(AttrSpec{5, 37}); }, "\x1b[5;37m"},
    {"AttributeEmptyList", [](Console& c) { c.set_attributes(AttrSpec{}); }, "\x1b[m"},
    {"WriteByteNul", [](Console& c) { c.write_byte(0); }, "\0"s},
    {"WriteByteEsc", [](Console& c) { c.write_byte(27); }, "\x1b"},
    {"WriteByte255", [](Console& c) { c.write_byte(255); }, "\xff"},
    {"Beep", [](Console& c) { c.beep(); }, "\a"},
    {"WriteTextUnchanged", [](Console& c) { c.write_text("a\r\nb\0\xff\x81\x89"s); }, "a\r\nb\0\xff\x81\x89"s},
    {"NumberZero", [](Console& c) { c.write_number(0); }, "0"},
    {"Number21", [](Console& c) { c.write_number(21); }, "21"},
    {"Number100", [](Console& c) { c.write_number(100); }, "100"},
    {"NumberMinusFive", [](Console& c) { c.write_number(-5); }, "-5"},
    {"NumberLowest", [](Console& c) { c.write_number(-32768); }, "-32768"},
    {"NumberHighest", [](Console& c) { c.write_number(32767); }, "32767"},
    {"NewLine", [](Console& c) { c.new_line(); }, "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Console, OpBytes, testing::ValuesIn(operation_cases), support::case_name);

// The decimal writer under the console and the renderer, over the whole range of an int.
TEST(Decimal, EveryLengthIsWhole) {
    const std::pair<int, std::string> cases[] = {
        {0, "0"},       {9, "9"},       {10, "10"},         {99, "99"},
        {100, "100"},   {101, "101"},   {9999, "9999"},     {10000, "10000"},
        {-1, "-1"},     {-100, "-100"}, {1000000000, "1000000000"},
        {INT_MAX, "2147483647"},        {INT_MIN + 1, "-2147483647"},
    };
    for (const auto& [n, text] : cases) {
        Byte out[seq::max_decimal_size + 1] = {};
        Byte* const end = seq::put_decimal(out, n);
        EXPECT_EQ(std::string(out, end), text) << n;
        EXPECT_EQ(out[seq::max_decimal_size], 0) << n << ": wrote past max_decimal_size";
    }
}

// ---------------------------------------------------------------------------------------
// Write boundaries: long texts go out in 128-byte blocks plus the rest.

std::string varied_bytes(std::size_t n) {
    std::string text;
    // Starts A B C CR LF F G H. The pattern repeats only after 182 bytes (7 times 26), which is
    // not a multiple of 128, so neighbouring blocks differ and a repeated or swapped one shows up.
    // In texts longer than 256 bytes a CR at index 255 and its LF at 256 fall into different
    // blocks, so the pair must survive the split.
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>(i % 7 == 3 ? '\r' : i % 7 == 4 ? '\n' : 'A' + i % 26);
    return text;
}

TEST(ConsoleWrites, LongTextIn128Blocks) {
    // The lengths surround the block size. 128 and 256 must not leave an empty write behind, 129
    // leaves a single byte, and 1392 is ten full blocks (1280) plus 112.
    const struct {
        std::size_t length;
        std::vector<std::size_t> chunks;
    } cases[] = {
        {1, {1}},
        {127, {127}},
        {128, {128}},
        {129, {128, 1}},
        {256, {128, 128}},
        {300, {128, 128, 44}},
        {1392, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        MemoryConsole rig;
        const std::string text = varied_bytes(c.length);
        rig.console.write_text(text);
        std::vector<std::size_t> sizes;
        for (const std::string& w : rig.out.writes) sizes.push_back(w.size());
        EXPECT_EQ(sizes, c.chunks);
        // The sizes alone would not notice lost, reordered or translated bytes, so the joined
        // output is compared as well.
        EXPECT_EQ(rig.out.bytes, text);
    }
}

TEST(ConsoleWrites, EmptyTextWritesNothing) {
    MemoryConsole rig;
    rig.console.write_text("");
    EXPECT_TRUE(rig.out.bytes.empty());
}

TEST(ConsoleWrites, NewWriteAfterLongText) {
    MemoryConsole rig;
    rig.console.write_text(varied_bytes(200));
    rig.console.move_to(2, 3);
    // Stops the test here on a wrong count, since the next lines index into the list. The 200
    // bytes make two writes, 128 and 72, and the cursor move is the third, not appended to the
    // rest of the text.
    ASSERT_EQ(rig.out.writes.size(), 3u);
    EXPECT_EQ(rig.out.writes[1].size(), 72u);
    EXPECT_EQ(rig.out.writes[2], "\x1b[2;3H");
}

TEST(ConsoleWrites, EachOperationGoesOut) {
    MemoryConsole rig;
    Console& c = rig.console;
    c.set_attributes(33);
    c.move_to(17, 45);
    c.write_text("xy");
    c.new_line();
    c.write_number(9);
    c.beep();
    const std::vector<std::string> expected{"\x1b[33m", "\x1b[17;45H", "xy", "\r\n", "9", "\a"};
    EXPECT_EQ(rig.out.writes, expected);
}

TEST(ConsoleWrites, WriteBytePastBuffer) {
    MemoryConsole rig;
    // The count goes past both the 128-byte block and the range of a byte. The cast wraps, so 256
    // is sent as 0 and 299 as 43; the expected value below wraps the same way.
    for (int i = 0; i < 300; ++i) rig.console.write_byte(static_cast<std::uint8_t>(i));
    ASSERT_EQ(rig.out.writes.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(rig.out.writes[i], std::string(1, static_cast<char>(i)));
}

TEST(ConsoleWrites, FailedWriteIsReported) {
    const struct {
        const char* name;
        // 300 fails while a full 128-byte block is being written, 40 while the short remainder is,
        // so both ways out of the text writer are covered.
        std::size_t length;
    } cases[] = {{"full block", 300}, {"rest", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingOutput out(0, EIO);  // the first write fails; later ones are kept
        ScriptedKeys keys;
        NoPause pacer;
        Console console(out, keys, pacer, false);
        try {
            console.write_text(varied_bytes(c.length));
            // Reached only when write_text returns normally. It records the failure without ending
            // the test, so the check after the catch still runs.
            ADD_FAILURE() << "no OutputFailed";
        } catch (const OutputFailed& failure) {
            EXPECT_EQ(failure.error, EIO);
        }
        console.move_to(1, 1);
        // The text that failed must be dropped: if any of it stayed buffered, it would go out in
        // front of this cursor move.
        EXPECT_EQ(out.after_failure, std::vector<std::string>{"\x1b[1;1H"});
    }
}

// ---------------------------------------------------------------------------------------
// Key reads.

TEST(ConsoleKeys, ReadKeyGivesEveryByte) {
    // The suffix keeps the NUL and what follows it. The NUL must come back as an ordinary key, and
    // 0xff as 255 rather than a negative number; the end of input is told apart by an exception,
    // not by a key value.
    MemoryConsole rig("a\x00\xff\r"s);
    EXPECT_EQ(rig.console.read_key(), 'a');
    EXPECT_EQ(rig.console.read_key(), 0);
    EXPECT_EQ(rig.console.read_key(), 255);
    EXPECT_EQ(rig.console.read_key(), 13);
    EXPECT_THROW(rig.console.read_key(), InputExhausted);
}

TEST(ConsoleKeys, EchoesPrintableAndReturn) {
    // Echo covers 32 to 126 plus carriage return, with 31 and 127 as the nearest keys outside.
    // Line feed is not echoed, and the echoed return gets no line feed added.
    const struct {
        std::uint8_t key;
        bool echoed;
    } cases[] = {
        {' ', true},   {'!', true},   {'a', true},    {'~', true},    {'\r', true},
        {0, false},    {7, false},    {'\n', false},  {27, false},    {31, false},
        {127, false},  {128, false},  {0x81, false},  {0xA5, false},  {255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        MemoryConsole rig(std::string(1, static_cast<char>(c.key)), true);
        // The key is returned whether or not it was echoed.
        EXPECT_EQ(rig.console.read_key(), c.key);
        EXPECT_EQ(rig.out.writes, c.echoed ? std::vector<std::string>{std::string(1, static_cast<char>(c.key))}
                                           : std::vector<std::string>{});
    }
}

TEST(ConsoleKeys, NoEchoWritesNothing) {
    MemoryConsole rig("a \r\x1b\x7f\xff"s, false);
    // Six reads for the six bytes; a seventh would throw InputExhausted.
    for (int i = 0; i < 6; ++i) rig.console.read_key();
    EXPECT_TRUE(rig.out.bytes.empty());
}

TEST(ConsoleKeys, SignificantEchoesBlanks) {
    MemoryConsole rig("\r w", true);
    EXPECT_EQ(rig.console.read_significant_key(), 'w');
    // Keys that are skipped are echoed too, one write each, because the echo belongs to every key
    // read and not just to the one returned.
    const std::vector<std::string> echoes{"\r", " ", "w"};
    EXPECT_EQ(rig.out.writes, echoes);
}

TEST(ConsoleKeys, SignificantSkipsControls) {
    // Both lists meet at the edges of the skipped ranges: 32 is discarded and 33 kept, 126 kept
    // and 127 discarded, 128 discarded and 129 kept, 252 kept and 253 discarded.
    const std::uint8_t discarded[] = {0, 1, 10, 13, 27, 31, 32, 127, 128, 253, 254, 255};
    for (std::uint8_t key : discarded) {
        SCOPED_TRACE(static_cast<int>(key));
        MemoryConsole rig(std::string{static_cast<char>(key), 'x'});
        EXPECT_EQ(rig.console.read_significant_key(), 'x');
        // One key discarded and one returned. In the loop for kept keys the count is 1, which
        // shows that the x behind the key stays unread for the next call.
        EXPECT_EQ(rig.keys.taken, 2u);
    }
    const std::uint8_t kept[] = {33, 'W', 126, 129, 0xA5, 252};
    for (std::uint8_t key : kept) {
        SCOPED_TRACE(static_cast<int>(key));
        MemoryConsole rig(std::string{static_cast<char>(key), 'x'});
        EXPECT_EQ(rig.console.read_significant_key(), key);
        EXPECT_EQ(rig.keys.taken, 1u);
    }
}

TEST(ConsoleKeys, EndOfInputThrows) {
    MemoryConsole empty;
    EXPECT_THROW(empty.console.read_key(), InputExhausted);
    // All three keys are skipped, so the search runs into the end of the input. The exception must
    // pass through the skipping loop instead of being retried forever.
    MemoryConsole only_blanks("\r \xff"s);
    EXPECT_THROW(only_blanks.console.read_significant_key(), InputExhausted);
}

// ---------------------------------------------------------------------------------------
// Keys from the platform's input: KeyReader.

std::string all_keys(KeyReader& keys) {
    // The loop tests whether a key is present, not its value, so a NUL key does not end it.
    std::string got;
    while (auto key = keys.next()) got += static_cast<char>(*key);
    return got;
}

TEST(KeyReader, EachByteInOrderThenEnd) {
    ScriptedInput input({"ab\0"s, "\xff", "c"});
    KeyReader keys(input);
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and c is one.
    EXPECT_EQ(all_keys(keys), "ab\0\xff" "c"s);
    EXPECT_EQ(keys.next(), std::nullopt);
    // Four reads (the last one met the end), none after the end, none with a time limit.
    EXPECT_EQ(input.waits.size(), 4u);
    for (const auto& wait : input.waits) EXPECT_EQ(wait, std::nullopt);
}

TEST(KeyReader, ReadsAtMost128Bytes) {
    // A single delivery larger than one read, so the reader's own limit decides where the reads
    // fall.
    ScriptedInput input({std::string(300, 'k')});
    KeyReader keys(input);
    // A new read happens only when the previous 128 bytes are used up: key 128 still comes from
    // the first read, key 129 causes the second and key 257 the third, which holds the remaining
    // 44.
    const struct {
        std::size_t keys_taken;  // after this many keys
        std::size_t reads;       // this many reads
    } steps[] = {{1, 1}, {128, 1}, {129, 2}, {256, 2}, {257, 3}, {300, 3}};
    std::size_t taken = 0;
    for (const auto& step : steps) {
        // The counter carries over between steps, so the step values are running totals and must
        // be in ascending order.
        for (; taken < step.keys_taken; ++taken) ASSERT_EQ(keys.next(), 'k');
        EXPECT_EQ(input.waits.size(), step.reads) << "after " << taken << " keys";
    }
}

}  // namespace
