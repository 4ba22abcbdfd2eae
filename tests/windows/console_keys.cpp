// The keys of tests/windows/key_cases.hpp for the differential test, both ways:
//   console_keys bytes DIR
//       writes each case's bytes as a POSIX terminal sends them, DIR/N.932 and DIR/N.65001,
//       and its description, DIR/N.what; prints the number of cases.
//   console_keys run SHINDAN.EXE DIR BEFORE AFTER [CODE-PAGE...]
//       on this console (under wine: run by on_console.sh), for each case and code page
//       (932 and 437 unless named): starts SHINDAN.EXE with the console as its input and
//       DIR/N.CP.out and DIR/N.CP.err as its output and errors, and once it holds the
//       keyboard types the letters BEFORE, the case's records (pausing where the case
//       does) and the letters AFTER into the console; its exit status goes to DIR/N.CP.status.
// AFTER should end the run from whatever screen the case left it on.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/windows/key_cases.hpp"

namespace {

// Wine shows the host's root as drive Z:.
std::string windows_path(const std::string& path) { return !path.empty() && path[0] == '/' ? "Z:" + path : path; }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(windows_path(path), std::ios::binary);
    out << bytes;
}

INPUT_RECORD record(const platform::windows::KeyEvent& key) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = key.down;
    r.Event.KeyEvent.wRepeatCount = key.repeat;
    r.Event.KeyEvent.wVirtualKeyCode = key.virtual_key;
    r.Event.KeyEvent.uChar.UnicodeChar = static_cast<wchar_t>(key.unit);
    r.Event.KeyEvent.dwControlKeyState = key.modifiers;
    return r;
}

// Letters and digits typed plainly: a press and a release each.
std::vector<key_cases::Step> typed(const std::string& letters) {
    std::vector<key_cases::Step> steps;
    for (const char c : letters) {
        const auto virtual_key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(c)));
        steps.push_back(key_cases::down(static_cast<char16_t>(c), virtual_key));
        steps.push_back(key_cases::up(static_cast<char16_t>(c), virtual_key));
    }
    return steps;
}

bool type_into_console(HANDLE console, const std::vector<key_cases::Step>& steps) {
    std::vector<INPUT_RECORD> records;
    auto flush = [&] {
        DWORD written = 0;
        const bool ok = records.empty() || (WriteConsoleInputW(console, records.data(), static_cast<DWORD>(records.size()), &written) &&
                                            written == records.size());
        records.clear();
        return ok;
    };
    for (const key_cases::Step& step : steps) {
        if (!step.pause) {
            records.push_back(record(step.event));
            continue;
        }
        if (!flush()) return false;
        Sleep(300);  // read by then, so what follows comes in a read of its own
    }
    return flush();
}

unsigned long long file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(windows_path(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(windows_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD input_mode(HANDLE console) {
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    return mode;
}

// One run of the program; its status, or 99 when it did not take the keyboard or end.
DWORD run_case(const std::string& shindan, const std::string& stem, const std::vector<key_cases::Step>& steps) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    HANDLE out = inheritable_file(stem + ".out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable_file(stem + ".err", GENERIC_WRITE, CREATE_ALWAYS);
    FlushConsoleInputBuffer(console);
    const DWORD user_mode = input_mode(console);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = console;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    std::string command = "\"" + shindan + "\"";
    DWORD status = 99;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        // The program holds the keyboard once the console's input mode is its own.
        for (int waited = 0; waited < 10000 && input_mode(console) == user_mode; waited += 5) {
            if (WaitForSingleObject(child.hProcess, 5) == WAIT_OBJECT_0) break;
        }
        if (input_mode(console) != user_mode) type_into_console(console, steps);
        if (WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 99);
        WaitForSingleObject(child.hProcess, INFINITE);
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(console);
    write_file(stem + ".status", std::to_string(status) + "\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<key_cases::Case>& cases = key_cases::all();
    if (args.size() == 2 && args[0] == "bytes") {
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const std::string stem = args[1] + "/" + std::to_string(n + 1);
            write_file(stem + ".932", cases[n].shift_jis);
            write_file(stem + ".65001", cases[n].utf8);
            write_file(stem + ".what", std::string(cases[n].what) + "\n");
        }
        std::fputs((std::to_string(cases.size()) + "\n").c_str(), stdout);
        return 0;
    }
    if (args.size() < 5 || args[0] != "run") {
        std::fputs("usage: console_keys bytes DIR | console_keys run SHINDAN.EXE DIR BEFORE AFTER [CODE-PAGE...]\n", stderr);
        return 2;
    }
    std::vector<UINT> code_pages;
    for (std::size_t i = 5; i < args.size(); ++i) code_pages.push_back(static_cast<UINT>(std::stoul(args[i])));
    if (code_pages.empty()) code_pages = {932, 437};
    const UINT user_input = GetConsoleCP(), user_output = GetConsoleOutputCP();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        std::vector<key_cases::Step> steps = typed(args[3]);
        steps.insert(steps.end(), cases[n].steps.begin(), cases[n].steps.end());
        const std::vector<key_cases::Step> after = typed(args[4]);
        steps.insert(steps.end(), after.begin(), after.end());
        for (const UINT code_page : code_pages) {
            SetConsoleCP(code_page);
            SetConsoleOutputCP(code_page);
            const std::string stem = args[2] + "/" + std::to_string(n + 1) + "." + std::to_string(code_page);
            // Status 1 and no output is wine failing to start the program now and then.
            if (run_case(args[1], stem, steps) == 1 && file_size(stem + ".out") == 0) {
                std::fputs(("note: case " + std::to_string(n + 1) + " on " + std::to_string(code_page) + ": wine failed to start the program; run once more\n").c_str(), stdout);
                run_case(args[1], stem, steps);
            }
        }
    }
    SetConsoleCP(user_input);
    SetConsoleOutputCP(user_output);
    return 0;
}
