// Runs a program with no standard input, as a Windows shell starts one whose input is
// closed (started by wine from a POSIX shell with `<&-`, a program gets a directory in its
// place instead). Its output and errors go where this program's go; its status is this
// program's.
//   without_input PROGRAM
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 125;
    std::string command = "\"" + std::string(argv[1]) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) return 126;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}
