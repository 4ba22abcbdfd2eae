// The Windows parts on a console: the modes and code pages taken and given back, keys from
// console input events (written into the console's own input here), window changes, and
// the keyboard break ending a real shindan.exe that holds the keyboard of this console.
// Run with standard input and output on the console: under wine, on a pseudo-terminal.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "terminal/key_reader.hpp"
#include "platform/windows/windows.hpp"
#include "shell/main_windows.hpp"

namespace {

using namespace std::chrono_literals;
using platform::Arrival;
using platform::windows::ConsoleTerminal;
using platform::windows::HandleInput;

// Stays empty when no argument is given. The last test needs it and checks for that itself, so the
// others run without a program.
std::string g_shindan;  // the program, from the command line

// The standard handles belong to the process, so nothing here closes them. They are asked for on
// every use and not kept.
HANDLE console_input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE console_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// The settings a console keeps for all processes on it, so what a child program changes or puts
// back shows up here too. The defaulted comparison needs all four to match: one changed code page
// makes two snapshots unequal.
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

// Skips each test unless both standard handles are a console. The tests set the console's code
// pages row by row, and TearDown puts the earlier ones back. The console modes are not put back
// here; that rests on each test's ConsoleTerminal.
class OnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD mode = 0;
        // GetConsoleMode fails on a pipe or a file, so its success tells a console from other
        // handles. The mode it gives is not used.
        if (!GetConsoleMode(console_input(), &mode) || !GetConsoleMode(console_output(), &mode))
            GTEST_SKIP() << "standard input and output are not a console";
        before_ = current_modes();
        // Events left by an earlier test, or typed by someone at the console, would otherwise be
        // read as keys of this test.
        FlushConsoleInputBuffer(console_input());
    }
    void TearDown() override {
        SetConsoleCP(before_.input_code_page);
        SetConsoleOutputCP(before_.output_code_page);
    }
    Modes before_;
};

// One record of the console's input. A repeat count stands for that many presses in a single
// record, so key(L'z', true, 3) is a held z read as "zzz". The record starts zeroed, so no
// modifier is set.
INPUT_RECORD key(wchar_t c, bool down = true, WORD repeat = 1, WORD virtual_key = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    return r;
}

// A press alone, with the letter in the record and Alt only as a modifier bit: no ESC record comes
// before it, and no release follows.
INPUT_RECORD alt_key(wchar_t c, WORD virtual_key) {
    INPUT_RECORD r = key(c, true, 1, virtual_key);
    r.Event.KeyEvent.dwControlKeyState = LEFT_ALT_PRESSED;
    return r;
}

// A record that carries no key. Apart from the buffer size given to the window event, its contents
// stay zero.
INPUT_RECORD other(WORD type) {
    INPUT_RECORD r{};
    r.EventType = type;
    if (type == WINDOW_BUFFER_SIZE_EVENT) r.Event.WindowBufferSizeEvent.dwSize = {100, 30};
    return r;
}

// Puts the records behind those already waiting, so they are read in the order given. ASSERT needs
// a function returning void and leaves only this one: after a failure the calling test runs on,
// marked as failed.
void type_into_console(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(console_input(), records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

// Everything that comes within a short wait.
std::string read_all(HandleInput& input) {
    std::string got;
    // Smaller than the long inputs on purpose of the loop below: 500 characters take at least 32
    // reads, so joins between reads are covered as well.
    std::uint8_t block[16];
    // Declared outside the loop because the loop ends on its arrival: the first result other than
    // bytes stops it, be it a time-out, a window event or the end of input. What came until then
    // is returned.
    platform::ReadResult r;
    while ((r = input.read(block, 100ms)).arrival == Arrival::bytes) got.append(block, block + r.count);
    return got;
}

// Input and output are two handles, yet they lead to one console, so same_terminal() has to hold.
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
    // The code page found decides the one for the run: 932 is kept and gives SHIFT_JIS, while 437,
    // 1252 and 65001 all lead to 65001 and UTF-8.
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
        // Set before the terminal is made, so that each row's terminal meets the console as that
        // user would have left it.
        ASSERT_TRUE(SetConsoleCP(row.user_code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.user_code_page));
        const Modes user = current_modes();
        {
            ConsoleTerminal terminal;
            // Asked before take_keyboard(), while the user's code page is still set: the answer is
            // the codeset of the run to come, so for 437 it is already UTF-8.
            EXPECT_EQ(terminal.codeset(), row.codeset);
            terminal.take_keyboard();
            const Modes run = current_modes();
            EXPECT_EQ(run.input_code_page, row.run_code_page);
            EXPECT_EQ(run.output_code_page, row.run_code_page);
            // Without line input a key arrives at once and not only after Return; echo would print
            // the keys over the page.
            EXPECT_EQ(run.input & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
            // With processed input on, Ctrl-C raises a break for the console's processes and does
            // not arrive as a character.
            EXPECT_NE(run.input & ENABLE_PROCESSED_INPUT, 0u);
            // Only with this flag does the console put changes of its buffer size among the input
            // records.
            EXPECT_NE(run.input & ENABLE_WINDOW_INPUT, 0u);
            EXPECT_EQ(run.input & (ENABLE_QUICK_EDIT_MODE | ENABLE_MOUSE_INPUT), 0u) << "a click would hold the output";
            EXPECT_NE(run.output & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
            terminal.give_back();
            EXPECT_EQ(current_modes(), user);
            // Taken a second time so that the end of the scope has something to give back; it also
            // shows that taking works again after giving back.
            terminal.take_keyboard();
        }  // the terminal's end gives back too
        EXPECT_EQ(current_modes(), user);
    }
}

TEST_F(OnConsole, GivingBackDropsKeysNotRead) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    // Left in the console's buffer, these would go to whatever reads the console next, such as the
    // shell, with the Return completing a line.
    type_into_console({key(L'x'), key(L';'), key(L'\r')});
    terminal.give_back();
    // Starts at 1 so that a count never filled in cannot pass for an empty buffer.
    DWORD pending = 1;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(console_input(), &pending));
    EXPECT_EQ(pending, 0u);
}

TEST_F(OnConsole, KeyPressesBecomeBytesOfTheRunsCodePage) {
    // The code page is the user's, so the rows with 437 run in UTF-8. U+3042 becomes e3 81 82
    // there and 82 a0 on 932. The halves D83D and DE00 join to U+1F600, four bytes, and nothing
    // may come out for the first half alone. A release gives no byte, except Alt's release
    // carrying a character typed on the keypad.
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
        // Made anew for each row, after its code pages are set, so no half of a pair or unread key
        // passes from one row to the next.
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
    // All 1000 records, a press and a release for each of 500 characters, are written before the
    // first read, so the console holds the whole paste.
    std::vector<INPUT_RECORD> events;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        // The letters run a to z and begin again: i = 25 gives z, i = 26 gives a. A lost, doubled
        // or swapped piece breaks the run and shows in the comparison.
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
    // Both records make the console's input ready without bringing a key. The read has to take
    // them up and go on waiting for the rest of the 80 ms, and not return early with nothing.
    type_into_console({key(L'q', false, 1, 'Q'), other(FOCUS_EVENT)});
    std::uint8_t block[8];
    const auto start = platform::Clock::now();
    EXPECT_EQ(input.read(block, 80ms).arrival, Arrival::timed_out);
    EXPECT_GE(platform::Clock::now() - start, 80ms);
}

TEST_F(OnConsole, AWindowChangeIsAnEventAfterTheKeysBeforeIt) {
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    // All three wait together, and the block has room for both letters. Still the first read must
    // stop at "a", the second report the change, and the "b" behind it be kept for the third.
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

// Keys typed on the console as the screens get them: one key each.
TEST_F(OnConsole, KeysTheCodePageLacksAndAltWithALetterAreOneKeyEach) {
    // Each row's events make up one key for the reader, whatever bytes stand for it. On 932 there
    // is no à, and an emoji comes as two records; neither may turn into a plain letter or into two
    // keys.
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
        // The reader has to split the bytes by the same encoding the terminal makes them in, so
        // its charset follows the codeset of the run.
        KeyReader keys(input, terminal.codeset() == "SHIFT_JIS" ? Charset::shift_jis : Charset::utf8, clock);
        std::vector<INPUT_RECORD> events = row.events;
        // A marker behind the key. If Alt-a came apart into ESC and a, the second next() would
        // give the rest of it and not q.
        events.push_back(key(L'q', true, 1, 'Q'));
        type_into_console(events);
        EXPECT_EQ(keys.next(), KeyReader::whole_key);
        EXPECT_EQ(keys.next(), std::optional<std::uint8_t>('q')) << "the key came as more than one";
    }
}

// A change of the window that the console does not announce (wine sends no event for
// it, nor do some Windows consoles).
TEST_F(OnConsole, AChangeOfTheWindowAloneIsAResize) {
    // Taken before anything changes: the expected width is worked out from it, and the window is
    // put back to it at the end.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console_output(), &before));
    ConsoleTerminal terminal;
    terminal.take_keyboard();
    HandleInput input(console_input(), terminal);
    std::uint8_t block[8];

    SMALL_RECT smaller = before.srWindow;
    // Right and Bottom are the last column and row inside the window, so the width is Right - Left
    // + 1. A window from 0 to 79 has 80 columns and then, ending at 69, has 70.
    smaller.Right -= 10;
    smaller.Bottom -= 2;
    ASSERT_TRUE(SetConsoleWindowInfo(console_output(), TRUE, &smaller));
    FlushConsoleInputBuffer(console_input());  // any buffer event the console sent after all
    // With the input buffer emptied no record can announce the change, so the read must find it by
    // looking at the window itself.
    EXPECT_EQ(input.read(block, 1000ms).arrival, Arrival::event);
    EXPECT_TRUE(terminal.take_events().resized);
    const auto size = terminal.window_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->columns, before.srWindow.Right - before.srWindow.Left + 1 - 10);

    // A change while a read waits is seen within a second.
    std::thread back([&] {
        // Gives the main thread time to be inside its read, so that the change falls into the wait
        // and not before it.
        std::this_thread::sleep_for(200ms);
        SetConsoleWindowInfo(console_output(), TRUE, &before.srWindow);
        FlushConsoleInputBuffer(console_input());
    });
    const auto start = platform::Clock::now();
    const platform::ReadResult r = input.read(block, 3000ms);
    // Counted from the start of the read, so the 200 ms pause of the thread is in it: 200 ms and
    // up to a second to notice give the limit of 1200 ms.
    const auto waited = platform::Clock::now() - start;
    // The thread uses this test's variables by reference, and a thread object still joinable at
    // its end would terminate the program.
    back.join();
    EXPECT_EQ(r.arrival, Arrival::event);
    EXPECT_LT(waited, 1200ms);
    EXPECT_TRUE(terminal.take_events().resized);
    // Done again whatever came of the thread's call, whose result is not looked at, so that later
    // tests find the old window.
    SetConsoleWindowInfo(console_output(), TRUE, &before.srWindow);
}

// The legacy console: setting virtual-terminal processing fails there, as here.
int without_virtual_terminal(platform::windows::Handle handle, unsigned long mode) {
    // 0 is how SetConsoleMode reports failure. Modes without the flag go to the real call, so the
    // program can still set and restore everything else.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return 0;
    return SetConsoleMode(handle, mode);
}

// The whole screen buffer, row after row without line breaks, and then the cursor as
// "@column,row". With the cursor in the text, even output that leaves no visible character, such
// as a blank or a line feed, makes two snapshots differ.
std::wstring screen_text() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_output(), &info);
    std::wstring text(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(console_output(), text.data(), static_cast<DWORD>(text.size()), {0, 0}, &got);
    text.resize(got);
    text += L"@" + std::to_wstring(info.dwCursorPosition.X) + L"," + std::to_wstring(info.dwCursorPosition.Y);
    return text;
}

TEST_F(OnConsole, WithoutVirtualTerminalProcessingTheProgramDrawsNothingAndSaysSo) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "shindan-legacy-stderr.txt";
    // Keys for a run that should not happen, so that one would end.
    type_into_console({key(L'z'), key(L'z', false), key(L'm'), key(L'm', false)});
    // Text still held in the C streams would otherwise come out later, on the screen between the
    // two snapshots or in the file meant for the program's message.
    std::fflush(stdout);
    std::fflush(stderr);
    const Modes user = current_modes();
    const std::wstring screen = screen_text();

    // run_windows runs inside this process, so its errors are caught by pointing descriptor 2 at a
    // file; this copy is the way back.
    const int saved = _dup(2);
    // Binary mode keeps a line feed from becoming CR LF, so the file can be compared with the
    // message byte for byte.
    const int file = _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    // Checked before descriptor 2 is changed, so that a failure here leaves the errors where they
    // were.
    ASSERT_GE(file, 0);
    _dup2(file, 2);
    char name[] = "shindan";
    char* argv[] = {name, nullptr};
    const int status = run_windows(1, argv, without_virtual_terminal);
    // Has to come before descriptor 2 is put back: what the stream still holds would go to the
    // console and be missing from the file.
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(file);
    _close(saved);

    // Compared first, before a failing check can print its own report on the same screen.
    EXPECT_EQ(screen_text(), screen) << "something was drawn";
    EXPECT_EQ(current_modes(), user);
    EXPECT_EQ(status, 1);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), platform::windows::legacy_console_message);
    // Windows does not delete a file that is open this way, so the stream is closed first.
    in.close();
    std::filesystem::remove(path);
    // The first line feed is also the last character, so the message has exactly one and ends with
    // it.
    EXPECT_EQ(std::string(platform::windows::legacy_console_message).find('\n'),
              std::string(platform::windows::legacy_console_message).size() - 1)
        << "one line";
}

// The test's own answer to the break it sends to every process on the console (its own
// process group, which the program shares).
BOOL WINAPI ignore_break(DWORD event) { return event == CTRL_C_EVENT; }

// A real shindan.exe on this console ends with status 0 and the console given back, by
// its own keys or by Ctrl-C. (Wine passes Ctrl-C on to the program's handler; Ctrl-Break
// it does not, so that one is on the manual checklist, doc/windows.md.) A key the code
// page lacks and Alt-a at the menu are one wrong key, so "z" and "m" after them end the
// run; taken for "a", they would start the questionnaire, and the run would not end.
TEST_F(OnConsole, TheProgramEndsWithStatusZeroAndGivesTheConsoleBack) {
    ASSERT_FALSE(g_shindan.empty()) << "the program's path is the first argument";
    const std::vector<INPUT_RECORD> closing = {key(L'z'), key(L'z', false), key(L'm'), key(L'm', false)};
    // Takes its list by value, so the closing keys are added to a copy and each row has a list of
    // its own.
    auto after = [&](std::vector<INPUT_RECORD> first) {
        first.insert(first.end(), closing.begin(), closing.end());
        return first;
    };
    // The code page is the one the user has when the program starts. The Ctrl-C row types no keys,
    // so only the break can end its run.
    const struct {
        const char* what;
        UINT code_page;
        std::vector<INPUT_RECORD> keys;
        bool keyboard_break;
    } table[] = {
        {"the closing page's m", 437, closing, false},
        {"a wrong key at a Return confirmation", 437, {key(L'a'), key(L'2'), key(L'x')}, false},
        {"Ctrl-C while the menu is typed", 437, {}, true},
        {"à at the menu on 932", 932, after({key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}), false},
        {"à at the menu on 65001", 437, after({key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}), false},
        {"Alt-a at the menu", 437, after({alt_key(L'a', 'A')}), false},
        {"Alt-a at the menu on 932", 932, after({alt_key(L'a', 'A')}), false},
    };
    // Ctrl-C reaches this process as well; answering TRUE keeps it running to check the child.
    SetConsoleCtrlHandler(ignore_break, TRUE);
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetConsoleCP(row.code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.code_page));
        // Read before the child starts: it tells when the child has taken the keyboard, and what
        // the console must be like at the end.
        const Modes user = current_modes();

        // The quotes hold a path with spaces together as one word, and data() gives CreateProcess
        // the writable buffer its parameter asks for.
        std::string command = "\"" + g_shindan + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        // With creation flags of 0 the child shares this console and this process group, so its
        // modes can be watched and keys and breaks reach it.
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
        // The program holds the keyboard once the console's input mode is its own. (The
        // output mode alone is no sign: the program tries the terminal's sequences on it
        // and puts it back before it takes the keyboard.)
        const auto give_up = platform::Clock::now() + 20s;
        while (current_modes().input == user.input && platform::Clock::now() < give_up) Sleep(10);
        EXPECT_NE(current_modes().input, user.input) << "the program did not take the console";
        Sleep(300);  // well into the menu's typing
        if (!row.keys.empty()) type_into_console(row.keys);
        if (row.keyboard_break) {
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        }

        const bool ended = WaitForSingleObject(child.hProcess, 20000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "the program did not end";
        // A child left running would go on reading this console and take the next row's keys.
        if (!ended) TerminateProcess(child.hProcess, 99);
        // Not 0 to begin with, so a call that fills in nothing cannot look like a good end.
        DWORD status = 99;
        GetExitCodeProcess(child.hProcess, &status);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(current_modes(), user);
        // CreateProcess hands over both handles, and closing them is up to the caller.
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    SetConsoleCtrlHandler(ignore_break, FALSE);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest comes first because it takes its own flags out of argv; only then is argv[1]
    // the program's path.
    if (argc > 1) g_shindan = argv[1];
    return RUN_ALL_TESTS();
}
