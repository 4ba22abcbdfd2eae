// The program from start to end on whatever platform it runs: the checks before the first
// screen, the renderer a terminal needs, the run, and the exit status with its message.
#pragma once

#include "platform/seam.hpp"

struct PlatformParts {
    platform::Terminal& terminal;
    platform::ByteOutput& output;
    platform::ByteInput& input;
    platform::Sleeper& sleeper;
    const platform::Messages& messages;
};

// The status of a run whose output pipe lost its reader, which ends quietly: the number a
// POSIX shell shows for a process that SIGPIPE ended (128 + 13), so that a script sees the
// same on every system. Where the system ends such a process itself, it never gets here.
inline constexpr int closed_pipe_status = 141;

// Runs the screens from the main menu on and returns the exit status. The terminal gets
// its modes back before this returns, however the run ended.
int run_program(const PlatformParts& parts);
