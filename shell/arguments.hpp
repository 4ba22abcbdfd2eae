// The command line: the program itself takes no arguments.
#pragma once

// Answers --help and --version; anything else is a usage error. Returns the exit status.
int answer_arguments(int argc, char** argv);
