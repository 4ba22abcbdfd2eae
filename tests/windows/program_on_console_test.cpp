// The Windows program on a console: run_windows itself on a console that fails a mode as
// the legacy console does, or that looks started by a double-click (a window of its own),
// and a real shindan.exe on this console ending by its keys and by Ctrl-C.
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
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/windows.hpp"
#include "shell/main_windows.hpp"
#include "tests/windows/on_console.hpp"

namespace {

using namespace std::chrono_literals;
using namespace on_console;

std::string g_shindan;  // the program, from the command line

// The legacy console: setting virtual-terminal processing fails there, as here.
int without_virtual_terminal(platform::windows::Handle handle, unsigned long mode) {
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return 0;
    return SetConsoleMode(handle, mode);
}

// The console's processes as a shell's window has them (the shell and the program), and
// as a window of the program's own has them (started by a double-click).
DWORD beside_a_shell(DWORD* ids, DWORD count) {
    if (count >= 2) {
        ids[0] = GetCurrentProcessId();
        ids[1] = GetCurrentProcessId() + 4;
    }
    return 2;
}
DWORD alone(DWORD* ids, DWORD count) {
    if (count >= 1) ids[0] = GetCurrentProcessId();
    return 1;
}

std::wstring screen_text(HANDLE buffer = console_output()) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(buffer, &info);
    std::wstring text(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(buffer, text.data(), static_cast<DWORD>(text.size()), {0, 0}, &got);
    text.resize(got);
    text += L"@" + std::to_wstring(info.dwCursorPosition.X) + L"," + std::to_wstring(info.dwCursorPosition.Y);
    return text;
}

char g_name[] = "shindan";
char* g_argv[] = {g_name, nullptr};

TEST_F(OnConsole, WithoutVirtualTerminalProcessingTheProgramDrawsNothingAndSaysSo) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "shindan-legacy-stderr.txt";
    // Keys for a run that should not happen, so that one would end.
    type_into_console({key(L'z'), key(L'z', false), key(L'm'), key(L'm', false)});
    std::fflush(stdout);
    std::fflush(stderr);
    const Modes user = current_modes();
    const std::wstring screen = screen_text();

    const int saved = _dup(2);
    const int file = _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(file, 0);
    _dup2(file, 2);
    const int status = run_windows(1, g_argv, {without_virtual_terminal, beside_a_shell});
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(file);
    _close(saved);

    EXPECT_EQ(screen_text(), screen) << "something was drawn";
    EXPECT_EQ(current_modes(), user);
    EXPECT_EQ(status, 1);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), platform::windows::legacy_console_message);
    in.close();
    std::filesystem::remove(path);
    EXPECT_EQ(std::string(platform::windows::legacy_console_message).find('\n'),
              std::string(platform::windows::legacy_console_message).size() - 1)
        << "one line";
}

// Started by a double-click, the program is its console's only process, and the window
// closes when it ends: a line on standard error (the console) says that a key closes it,
// and the window waits for that key (not one typed before the line). Beside a shell the
// line is the plain one and nothing waits.
TEST_F(OnConsole, InAWindowOfItsOwnAnErrorLineWaitsForAKey) {
    const std::string note = "; press a key to close this window\n";
    const std::string plain = platform::windows::legacy_console_message;
    const std::string noted = plain.substr(0, plain.size() - 1) + note;
    const struct {
        const char* what;
        platform::windows::ProcessLister processes;
        bool waits;
        std::string line;
    } table[] = {
        {"alone on its console", alone, true, noted},
        {"beside a shell", beside_a_shell, false, plain},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Standard error on a screen buffer of this console's own, to read the line from.
        HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
        std::fflush(stderr);
        const int saved = _dup(2);
        const int on_buffer = _open_osfhandle(reinterpret_cast<intptr_t>(buffer), _O_WRONLY | _O_BINARY);
        ASSERT_GE(on_buffer, 0);
        _dup2(on_buffer, 2);
        type_into_console({key(L'z'), key(L'z', false)});  // typed before the line: no answer to it

        std::thread typist([] {
            std::this_thread::sleep_for(600ms);
            type_into_console({key(L'x', true, 1, 'X'), key(L'x', false, 1, 'X')});
        });
        const auto start = platform::Clock::now();
        const int status = run_windows(1, g_argv, {without_virtual_terminal, row.processes});
        const auto took = platform::Clock::now() - start;
        typist.join();
        std::fflush(stderr);
        _dup2(saved, 2);
        _close(saved);
        const std::wstring screen = screen_text(buffer);
        _close(on_buffer);
        FlushConsoleInputBuffer(console_input());

        EXPECT_EQ(status, 1);
        if (row.waits) {
            EXPECT_GE(took, 550ms) << "the window would close with the line";
        } else {
            EXPECT_LT(took, 550ms) << "waited beside a shell";
        }
        const std::wstring line(row.line.begin(), row.line.end() - 1);  // ASCII; the LF ends the row
        EXPECT_NE(screen.find(line), std::wstring::npos) << "the line is not as it should be";
        if (!row.waits) {
            EXPECT_EQ(screen.find(L"press a key"), std::wstring::npos);
        }
    }
}

// The notice that stands in for the screens while the window is too small is no line on
// standard error: a run that showed it and then ended by its keys does not wait for a
// key in a window of its own.
TEST_F(OnConsole, InAWindowOfItsOwnTheSmallWindowsNoticeIsNoErrorLine) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console_output(), &before));
    _putenv_s("SHINDAN_AMBIGUOUS_WIDTH", "1");  // no width probe to wait for
    std::packaged_task<int()> run([] { return run_windows(1, g_argv, {nullptr, alone}); });
    std::future<int> status = run.get_future();
    std::thread program(std::move(run));

    const auto give_up = platform::Clock::now() + 20s;
    while (current_modes().input == before_.input && platform::Clock::now() < give_up) Sleep(10);
    Sleep(500);
    SMALL_RECT smaller = before.srWindow;
    smaller.Right = static_cast<SHORT>(smaller.Left + 69);  // 70 columns
    ASSERT_TRUE(SetConsoleWindowInfo(console_output(), TRUE, &smaller));
    Sleep(1000);  // the notice stands in
    SetConsoleWindowInfo(console_output(), TRUE, &before.srWindow);
    Sleep(500);
    type_into_console({key(L'z', true, 1, 'Z'), key(L'z', false, 1, 'Z'), key(L'm', true, 1, 'M'), key(L'm', false, 1, 'M')});

    const bool ended = status.wait_for(30s) == std::future_status::ready;
    if (!ended) type_into_console({key(L'x', true, 1, 'X')});  // the key it waits for
    program.join();
    _putenv_s("SHINDAN_AMBIGUOUS_WIDTH", "");
    EXPECT_TRUE(ended) << "the run waited for a key after the notice";
    EXPECT_EQ(status.get(), 0);
    FlushConsoleInputBuffer(console_input());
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
    auto after = [&](std::vector<INPUT_RECORD> first) {
        first.insert(first.end(), closing.begin(), closing.end());
        return first;
    };
    const struct {
        const char* what;
        UINT code_page;
        std::vector<INPUT_RECORD> keys;
        bool keyboard_break;
        const char* term = nullptr;  // TERM for the program
    } table[] = {
        {"the closing page's m", 437, closing, false},
        // The console says itself that it interprets the sequences: TERM is no matter.
        {"the closing page's m with TERM=dumb", 437, closing, false, "dumb"},
        {"a wrong key at a Return confirmation", 437, {key(L'a'), key(L'2'), key(L'x')}, false},
        {"Ctrl-C while the menu is typed", 437, {}, true},
        {"à at the menu on 932", 932, after({key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}), false},
        {"à at the menu on 65001", 437, after({key(L'\u00e0', true, 1, VK_OEM_7), key(L'\u00e0', false, 1, VK_OEM_7)}), false},
        {"Alt-a at the menu", 437, after({alt_key(L'a', 'A')}), false},
        {"Alt-a at the menu on 932", 932, after({alt_key(L'a', 'A')}), false},
    };
    SetConsoleCtrlHandler(ignore_break, TRUE);
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetConsoleCP(row.code_page));
        ASSERT_TRUE(SetConsoleOutputCP(row.code_page));
        const Modes user = current_modes();

        std::string command = "\"" + g_shindan + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        char term[256] = "";
        const bool had_term = GetEnvironmentVariableA("TERM", term, sizeof term) > 0;
        if (row.term != nullptr) SetEnvironmentVariableA("TERM", row.term);
        const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
        SetEnvironmentVariableA("TERM", had_term ? term : nullptr);
        ASSERT_TRUE(started);
        // The program holds the keyboard once the console's input mode is its own. (The
        // output mode alone is no sign: the program tries the terminal's sequences on it
        // and puts it back before it takes the keyboard.)
        const auto give_up = platform::Clock::now() + 20s;
        while (current_modes().input == user.input && platform::Clock::now() < give_up &&
               WaitForSingleObject(child.hProcess, 10) == WAIT_TIMEOUT) {
        }
        EXPECT_NE(current_modes().input, user.input) << "the program did not take the console";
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
