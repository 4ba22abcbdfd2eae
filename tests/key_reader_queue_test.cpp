// What the key reader takes from its input at each wake, over a scripted input: the
// terminal's queue read empty however full the ring (to a bound), a pipe's bytes left as
// they came with nothing dropped, a keyboard whose screens go elsewhere, and nothing
// allocated while reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stepped_input.hpp"
#include "terminal/key_reader.hpp"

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
using support::bytes;
using support::end;
using support::event;
using support::pause;
using support::Recorder;
using support::Report;
using support::shown;
using support::Step;
using support::SteppedInput;
using support::W;

std::string all_keys(KeyReader& reader) {
    std::string keys;
    while (std::optional<std::uint8_t> key = reader.next()) keys += static_cast<char>(*key);
    return keys;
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
