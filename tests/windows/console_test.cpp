// The Windows parts on a console: the modes and code pages taken and given back, keys from
// console input events (written into the console's own input here), window changes, and
// the keyboard break ending a real shindan.exe that holds the keyboard of this console.
// Run with standard input and output on the console: under wine, on a pseudo-terminal.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/windows.hpp"

namespace {

using namespace std::chrono_literals;
using platform::Arrival;
using platform::windows::ConsoleTerminal;
using platform::windows::HandleInput;

std::string g_shindan;  // the program, from the command line

HANDLE console_input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE console_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

struct Modes {
    DWORD input = 0;
    DWORD output = 0;
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    bool operator==(const Modes&) const = default;
};

Modes current_modes() {
    Modes m;
    GetConsoleMode(console_input(), &m.input);
    GetConsoleMode(console_output(), &m.output);
    m.input_code_page = GetConsoleCP();
    m.output_code_page = GetConsoleOutputCP();
    return m;
}

class OnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD mode = 0;
        if (!GetConsoleMode(console_input(), &mode) || !GetConsoleMode(console_output(), &mode))
            GTEST_SKIP() << "standard input and output are not a console";
        before_ = current_modes();
        FlushConsoleInputBuffer(console_input());
    }
    void TearDown() override {
        SetConsoleCP(before_.input_code_page);
        SetConsoleOutputCP(before_.output_code_page);
    }
    Modes before_;
};

INPUT_RECORD key(wchar_t c, bool down = true, WORD repeat = 1, WORD virtual_key = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    return r;
}

INPUT_RECORD other(WORD type) {
    INPUT_RECORD r{};
    r.EventType = type;
    if (type == WINDOW_BUFFER_SIZE_EVENT) r.Event.WindowBufferSizeEvent.dwSize = {100, 30};
    return r;
}

void type_into_console(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(console_input(), records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

// Everything that comes within a short wait.
std::string read_all(HandleInput& input) {
    std::string got;
    std::uint8_t block[16];
    platform::ReadResult r;
    while ((r = input.read(block, 100ms)).arrival == Arrival::bytes) got.append(block, block + r.count);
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

TEST_F(OnConsole, CodePagesAndModesForTheRunAndBackAfterIt) {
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
        const Modes user = current_modes();
        {
            ConsoleTerminal terminal;
            EXPECT_EQ(terminal.codeset(), row.codeset);
            terminal.take_keyboard();
            const Modes run = current_modes();
            EXPECT_EQ(run.input_code_page, row.run_code_page);
            EXPECT_EQ(run.output_code_page, row.run_code_page);
            EXPECT_EQ(run.input & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
            EXPECT_NE(run.input & ENABLE_PROCESSED_INPUT, 0u);
            EXPECT_NE(run.input & ENABLE_WINDOW_INPUT, 0u);
            EXPECT_NE(run.output & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
            terminal.give_back();
            EXPECT_EQ(current_modes(), user);
            terminal.take_keyboard();
        }  // the terminal's end gives back too
        EXPECT_EQ(current_modes(), user);
    }
}

TEST_F(OnConsole, GivingBackDropsKeysNotRead) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    type_into_console({key(L'x'), key(L';'), key(L'\r')});
    terminal.give_back();
    DWORD pending = 1;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(console_input(), &pending));
    EXPECT_EQ(pending, 0u);
}

TEST_F(OnConsole, KeyPressesBecomeBytesOfTheRunsCodePage) {
    const struct {
        const char* what;
        UINT code_page;
        std::vector<INPUT_RECORD> events;
        std::string bytes;
    } table[] = {
        {"letters and Return", 437, {key(L'a'), key(L'a', false), key(L'2'), key(L'\r'), key(L'\r', false)}, "a2\r"},
        {"releases, a key without character", 437, {key(L'w', false), key(0, true, 1, VK_SHIFT), key(L'w')}, "w"},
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
        const wchar_t c = static_cast<wchar_t>(L'a' + i % 26);
        events.push_back(key(c));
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
    type_into_console({key(L'q', false), other(FOCUS_EVENT)});
    std::uint8_t block[8];
    const auto start = platform::Clock::now();
    EXPECT_EQ(input.read(block, 80ms).arrival, Arrival::timed_out);
    EXPECT_GE(platform::Clock::now() - start, 80ms);
}

TEST_F(OnConsole, AWindowChangeIsAnEventAfterTheKeysBeforeIt) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    type_into_console({key(L'a'), other(WINDOW_BUFFER_SIZE_EVENT), key(L'b')});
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

// The test's own answer to the break it sends to every process on the console (its own
// process group, which the program shares).
BOOL WINAPI ignore_break(DWORD event) { return event == CTRL_C_EVENT; }

// A real shindan.exe on this console ends with status 0 and the console given back, by
// its own keys or by Ctrl-C. (Wine passes Ctrl-C on to the program's handler; Ctrl-Break
// it does not, so that one is on the manual checklist, doc/windows.md.)
TEST_F(OnConsole, TheProgramEndsWithStatusZeroAndGivesTheConsoleBack) {
    ASSERT_FALSE(g_shindan.empty()) << "the program's path is the first argument";
    const struct {
        const char* what;
        std::vector<INPUT_RECORD> keys;
        bool keyboard_break;
    } table[] = {
        {"the closing page's m", {key(L'z'), key(L'z', false), key(L'm'), key(L'm', false)}, false},
        {"a wrong key at a Return confirmation", {key(L'a'), key(L'2'), key(L'x')}, false},
        {"Ctrl-C while the menu is typed", {}, true},
    };
    SetConsoleCtrlHandler(ignore_break, TRUE);
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetConsoleCP(437));
        ASSERT_TRUE(SetConsoleOutputCP(437));
        const Modes user = current_modes();

        std::string command = "\"" + g_shindan + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
        // The program holds the keyboard once the console is on UTF-8 for it.
        const auto give_up = platform::Clock::now() + 20s;
        while (GetConsoleOutputCP() != 65001 && platform::Clock::now() < give_up) Sleep(10);
        EXPECT_EQ(GetConsoleOutputCP(), 65001u) << "the program did not take the console";
        Sleep(300);  // well into the menu's typing
        if (!row.keys.empty()) type_into_console(row.keys);
        if (row.keyboard_break) {
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        }

        const bool ended = WaitForSingleObject(child.hProcess, 20000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "the program did not end";
        if (!ended) TerminateProcess(child.hProcess, 99);
        DWORD status = 99;
        GetExitCodeProcess(child.hProcess, &status);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(current_modes(), user);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    SetConsoleCtrlHandler(ignore_break, FALSE);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_shindan = argv[1];
    return RUN_ALL_TESTS();
}
