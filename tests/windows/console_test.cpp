// The Windows parts on a console: the modes and code pages taken and given back, keys from
// console input events (written into the console's own input here) and window changes.
// Run with standard input and output on the console: under wine, on a pseudo-terminal.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "terminal/key_reader.hpp"
#include "platform/windows/windows.hpp"
#include "tests/windows/on_console.hpp"

namespace {

using namespace std::chrono_literals;
using platform::Arrival;
using platform::windows::ConsoleTerminal;
using platform::windows::HandleInput;
using namespace on_console;

// Everything that comes within a short wait.
std::string read_all(HandleInput& input) {
    std::string got;
    // Smaller than the 500-byte paste one test sends, so that paste takes at least 32 reads and
    // what one read has no room for must come with the next.
    std::uint8_t block[16];
    platform::ReadResult r;
    while ((r = input.read(block, 100ms)).arrival == Arrival::bytes) got.append(block, block + r.count);
    // The loop ends at the first read that brings no bytes. A window event ends it as well as a
    // timeout, so text queued behind such an event would be missing here.
    return got;
}

TEST_F(OnConsole, TheTerminalIsTheConsoleWithAWindow) {
    ConsoleTerminal terminal;
    EXPECT_TRUE(terminal.input_is_terminal());
    EXPECT_TRUE(terminal.output_is_terminal());
    EXPECT_TRUE(terminal.same_terminal());
    const auto size = terminal.window_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_GT(size->columns, 0);
    EXPECT_GT(size->rows, 0);
}

// Each row takes the keyboard twice and gives it back by both ways: first by give_back(), then by
// the terminal's destructor. Both times the state must equal what the row's user had.
TEST_F(OnConsole, CodePagesAndModesForTheRunAndBackAfterIt) {
    // A user on 932 stays there and gets SHIFT_JIS; the other pages listed run as UTF-8, so 437
    // becomes 65001 for the run and 437 again after it. The 65001 row is the case where nothing
    // has to change.
    const struct {
        UINT user_code_page;
        const char* codeset;
        UINT run_code_page;
    } table[] = {
        {437, "UTF-8", 65001},
        {1252, "UTF-8", 65001},
        {65001, "UTF-8", 65001},
        {932, "SHIFT_JIS", 932},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.user_code_page);
        ASSERT_TRUE(SetConsoleCP(row.user_code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.user_code_page));
        // Taken after the row's code pages are set, so the comparisons below cover those pages
        // too, not just the modes.
        const Modes user = current_modes();
        {
            ConsoleTerminal terminal;
            EXPECT_EQ(terminal.codeset(), row.codeset);
            terminal.take_keyboard();
            const Modes run = current_modes();
            EXPECT_EQ(run.input_code_page, row.run_code_page);
            EXPECT_EQ(run.output_code_page, row.run_code_page);
            // With line input on, a read would wait for Return, and with echo on the console would
            // draw the typed keys over the screen.
            EXPECT_EQ(run.input & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
            // Processed input stays on, so the system still turns Ctrl-C into its signal instead
            // of passing it on as a key.
            EXPECT_NE(run.input & ENABLE_PROCESSED_INPUT, 0u);
            EXPECT_NE(run.input & ENABLE_WINDOW_INPUT, 0u);
            EXPECT_EQ(run.input & (ENABLE_QUICK_EDIT_MODE | ENABLE_MOUSE_INPUT), 0u) << "a click would hold the output";
            EXPECT_NE(run.output & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
            terminal.give_back();
            EXPECT_EQ(current_modes(), user);
            // Taken again so that the destructor has something to undo; without this the last
            // check would pass on what give_back() had already restored.
            terminal.take_keyboard();
        }  // the terminal's end gives back too
        EXPECT_EQ(current_modes(), user);
    }
}

// The screens on the console, the keys from a pipe: Quick Edit would still hold every
// write while a click's selection lasts, so it goes off on the console's input all the
// same, and comes back with the rest; keys typed there stay for the shell.
TEST_F(OnConsole, WithKeysFromAPipeQuickEditIsOffAllTheSame) {
    // CONIN$ names the console's input buffer wherever standard input points, so the mode can
    // still be set and read once a pipe has taken that place.
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(keyboard, INVALID_HANDLE_VALUE);
    // SetConsoleMode heeds the Quick Edit bit only together with ENABLE_EXTENDED_FLAGS, hence both
    // here and the flag again at the clean-up.
    ASSERT_TRUE(SetConsoleMode(keyboard, before_.input | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS));
    DWORD user = 0;
    // Read back instead of reusing the value set: the console may keep different bits, and the
    // final comparison needs what it really holds.
    GetConsoleMode(keyboard, &user);
    ASSERT_NE(user & ENABLE_QUICK_EDIT_MODE, 0u) << "the console keeps no Quick Edit to test with";
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Must come before the terminal is built, which is then expected to find a pipe and no console
    // as its input.
    SetStdHandle(STD_INPUT_HANDLE, read_end);
    {
        ConsoleTerminal terminal;
        EXPECT_FALSE(terminal.input_is_terminal());
        EXPECT_TRUE(terminal.output_is_terminal());
        terminal.take_keyboard();
        DWORD run = 0;
        GetConsoleMode(keyboard, &run);
        EXPECT_EQ(run & ENABLE_QUICK_EDIT_MODE, 0u) << "a click would hold the output";
        // The extended flag is masked out on both sides because it goes along with a change of
        // Quick Edit and may differ for that reason alone.
        EXPECT_EQ(run & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS),
                  user & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS))
            << "only Quick Edit changes";
        const INPUT_RECORD typed = key(L'q');
        DWORD written = 0;
        EXPECT_TRUE(WriteConsoleInputW(keyboard, &typed, 1, &written));
        // The opposite of a run with its keys from the console, where giving back empties the
        // input: here the queued q must survive.
        terminal.give_back();
        DWORD back = 0;
        GetConsoleMode(keyboard, &back);
        EXPECT_EQ(back, user);
        DWORD pending = 0;
        GetNumberOfConsoleInputEvents(keyboard, &pending);
        EXPECT_EQ(pending, 1u) << "the key typed on the console was the shell's";
    }
    // The console goes back in as standard input before the pipe is closed, so the process is not
    // left with a closed handle there.
    SetStdHandle(STD_INPUT_HANDLE, input);
    CloseHandle(read_end);
    CloseHandle(write_end);
    SetConsoleMode(keyboard, before_.input | ENABLE_EXTENDED_FLAGS);
    CloseHandle(keyboard);
    // Removes the q left pending above, which a later test would otherwise read as its own.
    FlushConsoleInputBuffer(console_input());
}

TEST_F(OnConsole, GivingBackDropsKeysNotRead) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    type_into_console({key(L'x'), key(L';'), key(L'\r')});
    terminal.give_back();
    // Starts at 1 so that a count never written could not pass for an empty queue.
    DWORD pending = 1;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(console_input(), &pending));
    EXPECT_EQ(pending, 0u);
}

TEST_F(OnConsole, KeyPressesBecomeBytesOfTheRunsCodePage) {
    // code_page is the user's page, not the run's: rows with 437 expect UTF-8, rows with 932
    // Shift-JIS. The pair D83D DE00 stands for U+1F600, so its two records give the four bytes f0
    // 9f 98 80.
    const struct {
        const char* what;
        UINT code_page;
        std::vector<INPUT_RECORD> events;
        std::string bytes;
    } table[] = {
        {"letters and Return", 437, {key(L'a'), key(L'a', false), key(L'2'), key(L'\r'), key(L'\r', false)}, "a2\r"},
        {"releases, a key without character", 437, {key(L'w', false, 1, 'W'), key(0, true, 1, VK_SHIFT), key(L'w')}, "w"},
        {"focus, menu and mouse pass", 437, {other(FOCUS_EVENT), other(MENU_EVENT), other(MOUSE_EVENT), key(L'm')}, "m"},
        {"a held key with a count", 437, {key(L'z', true, 3)}, "zzz"},
        {"an arrow as its sequence", 437, {key(L'\x1b'), key(L'['), key(L'A')}, "\x1b[A"},
        {"Ctrl-L as its control", 437, {key(L'\x0c')}, "\x0c"},
        {"hiragana in UTF-8", 437, {key(L'\u3042')}, "\xe3\x81\x82"},
        {"hiragana in Shift-JIS", 932, {key(L'\u3042')}, "\x82\xa0"},
        {"beyond the BMP in UTF-8", 437, {key(L'\xd83d'), key(L'\xde00')}, "\xf0\x9f\x98\x80"},
        {"a lone low surrogate is no key", 437, {key(L'\xde00'), key(L'a')}, "a"},
        {"Alt and keypad digits, on Alt's release", 437, {key(L'\u00e9', false, 1, VK_MENU)}, "\xc3\xa9"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetConsoleCP(row.code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.code_page));
        // Built after the row's code pages are set, since the codeset follows from them. It ends
        // with the row, so the next one starts from a console given back.
        ConsoleTerminal terminal;
        terminal.take_keyboard();
        HandleInput input(console_input(), terminal);
        type_into_console(row.events);
        EXPECT_EQ(read_all(input), row.bytes);
    }
}

TEST_F(OnConsole, APasteLongerThanEveryBufferComesWholeAndInOrder) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    std::vector<INPUT_RECORD> events;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        // The letters run from a to z and start over, so i = 26 is a again. A lost stretch of 26
        // would leave the order looking right but the length wrong, and comparing whole strings
        // catches both.
        const wchar_t c = static_cast<wchar_t>(L'a' + i % 26);
        events.push_back(key(c));
        // The releases double the queue to 1000 records and must add no byte.
        events.push_back(key(c, false));
        expected += static_cast<char>(c);
    }
    type_into_console(events);
    EXPECT_EQ(read_all(input), expected);
}

TEST_F(OnConsole, AWaitWithoutKeysRunsOut) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    // Both records make the console's input ready, yet neither yields a byte, so the read has to
    // swallow them and wait on.
    type_into_console({key(L'q', false, 1, 'Q'), other(FOCUS_EVENT)});
    std::uint8_t block[8];
    const auto start = platform::Clock::now();
    EXPECT_EQ(input.read(block, 80ms).arrival, Arrival::timed_out);
    // Records without a key must not cut the wait short: the full 80 ms have to pass.
    EXPECT_GE(platform::Clock::now() - start, 80ms);
}

TEST_F(OnConsole, AWindowChangeIsAnEventAfterTheKeysBeforeIt) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    type_into_console({key(L'a'), other(WINDOW_BUFFER_SIZE_EVENT), key(L'b')});
    // Room for both letters, so a and b can be parted by nothing but the event between them.
    std::uint8_t block[8];
    platform::ReadResult r = input.read(block, 500ms);
    ASSERT_EQ(r.arrival, Arrival::bytes);
    EXPECT_EQ(std::string(block, block + r.count), "a");
    EXPECT_EQ(input.read(block, 500ms).arrival, Arrival::event);
    EXPECT_TRUE(terminal.take_events().resized);
    EXPECT_FALSE(terminal.take_events().resized) << "an event is reported once";
    r = input.read(block, 500ms);
    ASSERT_EQ(r.arrival, Arrival::bytes);
    EXPECT_EQ(std::string(block, block + r.count), "b");
}

// Keys typed on the console as the screens get them: one key each.
TEST_F(OnConsole, KeysTheCodePageLacksAndAltWithALetterAreOneKeyEach) {
    // As above, 437 is a user's page that runs as 65001, which is why those rows are named so.
    const struct {
        const char* what;
        UINT code_page;
        std::vector<INPUT_RECORD> events;
    } table[] = {
        {"à on 932", 932, {key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}},
        {"à on 65001", 437, {key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}},
        {"an emoji on 932", 932, {key(L'\xd83d', true, 1, VK_PACKET), key(L'\xde00', true, 1, VK_PACKET)}},
        {"Alt-a on 932", 932, {alt_key(L'a', 'A')}},
        {"Alt-a on 65001", 437, {alt_key(L'a', 'A')}},
        {"F1 without sequences", 437, {key(0, true, 1, VK_F1), key(0, false, 1, VK_F1)}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetConsoleCP(row.code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.code_page));
        ConsoleTerminal terminal;
        terminal.take_keyboard();
        HandleInput input(console_input(), terminal);
        platform::TimeSource clock;
        // The reader's charset has to match the run's code page, or it would split the bytes of
        // one character in the wrong places.
        KeyReader keys(input, terminal.codeset() == "SHIFT_JIS" ? Charset::shift_jis : Charset::utf8, clock);
        std::vector<INPUT_RECORD> events = row.events;
        // A marker behind the key under test: had that key left a byte over, the second next()
        // would return it in place of q.
        events.push_back(key(L'q', true, 1, 'Q'));
        type_into_console(events);
        // One call must take the key's whole sequence, such as the two bytes c3 a0 for à on 65001
        // or the three of ESC O P for F1.
        EXPECT_EQ(keys.next(), KeyReader::whole_key);
        EXPECT_EQ(keys.next(), std::optional<std::uint8_t>('q')) << "the key came as more than one";
    }
}

// A change of the window that the console does not announce (wine sends no event for
// it, nor do some Windows consoles).
TEST_F(OnConsole, AChangeOfTheWindowAloneIsAResize) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console_output(), &before));
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    std::uint8_t block[8];

    // The edges are inclusive, so a window from column 0 to 79 is 80 wide, and with Right less 10
    // it is 70.
    SMALL_RECT smaller = before.srWindow;
    smaller.Right -= 10;
    smaller.Bottom -= 2;
    ASSERT_TRUE(SetConsoleWindowInfo(console_output(), TRUE, &smaller));
    FlushConsoleInputBuffer(console_input());  // any buffer event the console sent after all
    EXPECT_EQ(input.read(block, 1000ms).arrival, Arrival::event);
    EXPECT_TRUE(terminal.take_events().resized);
    const auto size = terminal.window_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->columns, before.srWindow.Right - before.srWindow.Left + 1 - 10);

    // A change while a read waits is seen within a second.
    std::thread back([&] {
        // Long enough for the main thread to be waiting in its read when the window changes.
        std::this_thread::sleep_for(200ms);
        SetConsoleWindowInfo(console_output(), TRUE, &before.srWindow);
        FlushConsoleInputBuffer(console_input());
    });
    const auto start = platform::Clock::now();
    const platform::ReadResult r = input.read(block, 3000ms);
    const auto waited = platform::Clock::now() - start;
    // Joined before the test can end: the thread uses before by reference, and destroying a thread
    // still joinable ends the process.
    back.join();
    EXPECT_EQ(r.arrival, Arrival::event);
    // The 200 ms before the change plus the one second allowed for noticing it.
    EXPECT_LT(waited, 1200ms);
    EXPECT_TRUE(terminal.take_events().resized);
    // Sets the same rectangle once more, so the window is back for later tests even if the
    // thread's call did not succeed.
    SetConsoleWindowInfo(console_output(), TRUE, &before.srWindow);
}

}  // namespace
