// The Windows program apart from main(), so that a test can run it on a console that
// fails a mode, as the legacy console does, or that looks started by a double-click.
#pragma once

#include "platform/windows/windows.hpp"

// The system calls a test stands in for; empty, the system's own.
struct ConsoleCalls {
    platform::windows::ModeSetter set_mode = nullptr;            // SetConsoleMode, for the run's modes
    platform::windows::ProcessLister list_processes = nullptr;  // GetConsoleProcessList
};

// What main() does. Returns the exit status.
int run_windows(int argc, char** argv, const ConsoleCalls& calls = {});
