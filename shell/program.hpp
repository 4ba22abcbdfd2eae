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

// Runs the screens from the main menu on and returns the exit status. The terminal gets
// its modes back before this returns, however the run ended.
int run_program(const PlatformParts& parts);
