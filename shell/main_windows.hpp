// The Windows program apart from main(), so that a test can run it on a console where
// setting a mode fails, as on the legacy console.
#pragma once

#include "platform/windows/windows.hpp"

// What main() does: set_mode sets the console's modes for the run (SetConsoleMode when
// empty). Returns the exit status.
int run_windows(int argc, char** argv, platform::windows::ModeSetter set_mode);
