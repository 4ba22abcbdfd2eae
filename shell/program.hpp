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
    // The environment's settings the program heeds ($TERM, $NO_COLOR, the locale's
    // language, $SHINDAN_AMBIGUOUS_WIDTH); empty where a platform has none.
    const char* term = nullptr;
    const char* no_color = nullptr;
    bool japanese_locale = false;
    const char* ambiguous_width = nullptr;
};

struct ProgramExit {
    int status;
    // The reader of a pipe went away: end as filters do, quietly (by SIGPIPE on POSIX).
    bool reader_gone = false;
};

// Runs the screens from the main menu on. The terminal gets its modes back, and the
// screen its farewell, before this returns, however the run ended.
ProgramExit run_program(const PlatformParts& parts);
