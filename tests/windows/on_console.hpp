// What the tests on a console share: the console's handles and modes, a fixture that
// skips where there is no console, and key records typed into the console's own input.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace on_console {

// Lets a test play the user of the console it runs on. The fixture notes the modes and code pages
// and empties the input queue before a test, then puts the code pages back. The record builders
// only fill in structures; type_into_console puts them in the queue the program under test reads.
// Comparing two current_modes snapshots shows whether a run changed the console.
inline HANDLE console_input() { return GetStdHandle(STD_INPUT_HANDLE); }
inline HANDLE console_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

struct Modes {
    DWORD input = 0;
    DWORD output = 0;
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    bool operator==(const Modes&) const = default;
};

inline Modes current_modes() {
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
        // Reading a mode fails on a file or a pipe, so this is the test for a console; both ends
        // must pass.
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

// A record is a press or a release, so a full keystroke takes two; repeat above 1 puts a held
// key's presses in one record.
inline INPUT_RECORD key(wchar_t c, bool down = true, WORD repeat = 1, WORD virtual_key = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    return r;
}

inline INPUT_RECORD alt_key(wchar_t c, WORD virtual_key) {
    INPUT_RECORD r = key(c, true, 1, virtual_key);
    r.Event.KeyEvent.dwControlKeyState = LEFT_ALT_PRESSED;
    return r;
}

inline INPUT_RECORD other(WORD type) {
    INPUT_RECORD r{};
    r.EventType = type;
    if (type == WINDOW_BUFFER_SIZE_EVENT) r.Event.WindowBufferSizeEvent.dwSize = {100, 30};
    return r;
}

inline void type_into_console(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(WriteConsoleInputW(console_input(), records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

}  // namespace on_console
