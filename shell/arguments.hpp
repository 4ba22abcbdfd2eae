// The command line. The program itself takes no arguments; --help and --version answer
// on standard output and end the run, anything else is a usage error.
#pragma once

// Answers a command line that has arguments (argc > 1): writes the answer or the error
// with stdio and returns the exit status, 0 for an answer, 1 when standard output cannot
// be written, 2 for a usage error.
#include "platform/seam.hpp"

int answer_arguments(int argc, char** argv, const platform::Messages& messages);
