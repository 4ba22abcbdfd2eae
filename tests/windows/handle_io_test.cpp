// The Windows parts on pipes and files (no console): writes whole and failing, reads that
// wait, end and fail, the pacing timer, and the terminal's answers without a console.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/output_lock.hpp"
#include "platform/windows/windows.hpp"

namespace {

using namespace std::chrono_literals;
using platform::Arrival;
using platform::windows::HandleInput;
using platform::windows::HandleOutput;

// Owns both ends. Closing an end sets it to nullptr, so a test may close one early and the
// destructor passes it by. A copy would close the same handles again, so it is not to be copied.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // The size is only a suggestion to the system, so the tests send far more than that or almost
    // nothing.
    Pipe() { EXPECT_TRUE(CreatePipe(&read, &write, nullptr, 4096)); }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read != nullptr) CloseHandle(read);
        read = nullptr;
    }
    void close_write() {
        if (write != nullptr) CloseHandle(write);
        write = nullptr;
    }
};

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(HandleOutput, HandsOverEveryByteOfALargeWriteThroughASmallPipe) {
    Pipe pipe;
    // Many times what the pipe holds, so the write can only finish while the reader keeps emptying
    // it.
    std::vector<std::uint8_t> sent(300000);
    // The i / 251 part keeps the pattern from repeating every 256 bytes: i = 0 gives 0, but i =
    // 256 gives 1792 + 1, which is 1 as a byte. A block lost or moved therefore shows.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::vector<std::uint8_t> received;
    // Has to run beside the write: a full pipe holds the writer until someone reads, and on one
    // thread that would never happen.
    std::thread reader([&] {
        std::uint8_t block[1000];
        DWORD got = 0;
        while (ReadFile(pipe.read, block, sizeof block, &got, nullptr) && got > 0) received.insert(received.end(), block, block + got);
    });
    HandleOutput(pipe.write).write(sent);
    // Closing the only write end makes the reader's next ReadFile on the empty pipe fail, which
    // ends its loop. After join() it would be too late, as the reader would wait for ever.
    pipe.close_write();
    reader.join();
    EXPECT_EQ(received, sent);
}

// A pipe that does not wait takes no byte while it is full, and says so by success.
TEST(HandleOutput, AFullPipeThatDoesNotWaitIsWrittenAsItEmpties) {
    const wchar_t* name = L"\\\\.\\pipe\\shindan-handle-output-nowait";
    // With PIPE_NOWAIT a write to the full pipe returns at once, with success and no bytes taken.
    // HandleOutput has to go by the count and try again, or most of the 20000 bytes would be
    // missing.
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    ConnectNamedPipe(server, nullptr);  // already connected: ERROR_PIPE_CONNECTED
    std::vector<std::uint8_t> sent(20000);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::uint8_t block[300];
        DWORD got = 0;
        // Ends by the count and not by the end of the pipe, because the server's end is closed
        // only after this thread is joined.
        while (received.size() < sent.size()) {
            Sleep(1);  // slower than the writer, so the pipe fills
            if (!ReadFile(client, block, sizeof block, &got, nullptr)) break;
            received.insert(received.end(), block, block + got);
        }
    });
    EXPECT_NO_THROW(HandleOutput(server).write(sent));
    reader.join();
    EXPECT_EQ(received, sent);
    CloseHandle(client);
    CloseHandle(server);
}

TEST(HandleOutput, AClosedPipeIsTheReaderGone) {
    Pipe pipe;
    // With the last read end closed the write fails, and that failure has to come out as EPIPE
    // with reader_gone set.
    pipe.close_read();
    try {
        HandleOutput(pipe.write).write(bytes_of("menu"));
        FAIL() << "the write to a pipe without reader succeeded";
    } catch (const platform::OutputFailed& failure) {
        EXPECT_EQ(failure.error, EPIPE);
        EXPECT_TRUE(failure.reader_gone);
    }
}

TEST(HandleOutput, AnotherFailureIsNoReaderGone) {
    Pipe pipe;
    try {
        HandleOutput(pipe.read).write(bytes_of("menu"));  // the read end takes no bytes
        FAIL() << "the write to the read end succeeded";
    } catch (const platform::OutputFailed& failure) {
        // Which number it is stays open. What counts is that there is one, and that the failure is
        // not taken for a reader that left.
        EXPECT_NE(failure.error, 0);
        EXPECT_FALSE(failure.reader_gone);
    }
}

TEST(HandleOutput, AFileGetsTheBytesUnchanged) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "shindan-handle-output.bin";
    // Bytes that a text mode would alter: a bare line feed would become CR LF, and 0x1a can end a
    // text file when read. ESC and two bytes above 0x7f go along.
    const std::string stream = "\x1b[2J\r\n\x1a\n\x82\xa0";
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HandleOutput(file).write(bytes_of(stream));
    CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stream);
    in.close();
    std::filesystem::remove(path);
}

TEST(SystemErrors, BecomeTheCLibrarysNumbers) {
    // Several system errors share one number: both disk-full errors become ENOSPC, and a broken,
    // closing or unconnected pipe becomes EPIPE.
    const struct {
        DWORD system;
        int expected;
    } table[] = {
        {ERROR_DISK_FULL, ENOSPC},      {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_NO_DATA, EPIPE},         {ERROR_PIPE_NOT_CONNECTED, EPIPE}, {ERROR_INVALID_HANDLE, EBADF},
        {ERROR_ACCESS_DENIED, EBADF},   {ERROR_FILE_TOO_LARGE, EFBIG},     {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& row : table) EXPECT_EQ(platform::windows::detail::error_number(row.system), row.expected) << row.system;
}

// The counterpart of a console run: these tests need standard input redirected, and are skipped
// when GetConsoleMode succeeds on it.
struct NoConsole : ::testing::Test {
    void SetUp() override {
        DWORD mode = 0;
        if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) GTEST_SKIP() << "standard input is a console here";
    }
};

TEST_F(NoConsole, APipeWaitsTimesOutReadsAndEnds) {
    platform::windows::ConsoleTerminal terminal;
    Pipe pipe;
    HandleInput input(pipe.read, terminal);
    std::uint8_t block[16];

    const auto start = platform::Clock::now();
    // The write end is still open, so an empty pipe means waiting and then a time-out, not the
    // end.
    EXPECT_EQ(input.read(block, 60ms).arrival, Arrival::timed_out);
    EXPECT_GE(platform::Clock::now() - start, 60ms);

    DWORD written = 0;
    // Return has to stay a lone CR, and 0x1a has to arrive as a byte like the others and not end
    // the input.
    ASSERT_TRUE(WriteFile(pipe.write, "a\r\x1a", 3, &written, nullptr));
    // Three bytes are fewer than the block holds; the read returns with them and does not wait for
    // more.
    const platform::ReadResult got = input.read(block, 1000ms);
    ASSERT_EQ(got.arrival, Arrival::bytes);
    EXPECT_EQ(std::string(block, block + got.count), "a\r\x1a");

    pipe.close_write();
    EXPECT_EQ(input.read(block, std::nullopt).arrival, Arrival::ended);
    // The end stays the end: a later read with a time limit reports it again and not a time-out.
    EXPECT_EQ(input.read(block, 50ms).arrival, Arrival::ended);
}

TEST_F(NoConsole, AFileIsReadToItsEnd) {
    platform::windows::ConsoleTerminal terminal;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "shindan-keys.bin";
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is opened for reading.
    std::ofstream(path, std::ios::binary) << "a2\r1\r";
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HandleInput input(file, terminal);
    // Shorter than the five bytes of the file, so at least two reads are needed and the rest has
    // to follow in order.
    std::uint8_t block[3];
    std::string keys;
    platform::ReadResult got;
    while ((got = input.read(block, std::nullopt)).arrival == Arrival::bytes) keys.append(block, block + got.count);
    EXPECT_EQ(got.arrival, Arrival::ended);
    EXPECT_EQ(keys, "a2\r1\r");
    CloseHandle(file);
    std::filesystem::remove(path);
}

TEST_F(NoConsole, AnInvalidHandleIsAReadFailure) {
    platform::windows::ConsoleTerminal terminal;
    HandleInput input(INVALID_HANDLE_VALUE, terminal);
    std::uint8_t block[4];
    // A failure must be thrown and not pass for the end of input, which is an ordinary arrival.
    EXPECT_THROW(input.read(block, std::nullopt), platform::InputFailed);
}

TEST_F(NoConsole, TheTerminalIsNoTerminalAndChangesNothing) {
    platform::windows::ConsoleTerminal terminal;
    EXPECT_FALSE(terminal.input_is_terminal());
    EXPECT_FALSE(terminal.output_is_terminal());
    EXPECT_FALSE(terminal.same_terminal());
    EXPECT_FALSE(terminal.window_size().has_value());
    // There is no console to take, so this and both calls of give_back() must do nothing and raise
    // nothing, even the second one in a row.
    terminal.take_keyboard();
    terminal.give_back();
    terminal.give_back();
    EXPECT_FALSE(terminal.take_events().any());
}

TEST(TimerSleeper, NeverWakesEarlyAndKeepsThePace) {
    platform::windows::TimerSleeper sleeper;
    // 100 pauses of 4.7 ms to deadlines one after the other, as a page is typed.
    constexpr auto period = std::chrono::microseconds(4700);
    const auto start = platform::Clock::now();
    auto deadline = start;
    for (int i = 0; i < 100; ++i) {
        // Each deadline is counted from the one before and not from the time of waking, so one
        // late pause does not push back the rest. The 100 pauses come to 470 ms, and the limit
        // below is 570 ms.
        deadline += period;
        sleeper.sleep_until(deadline);
        ASSERT_GE(platform::Clock::now(), deadline) << "woke early at pause " << i;
    }
    const auto total = platform::Clock::now() - start;
    EXPECT_LT(total, 100 * period + 100ms) << "the pauses drifted";
    sleeper.sleep_until(platform::Clock::now() - 1s);  // a deadline gone by returns at once
}

}  // namespace
