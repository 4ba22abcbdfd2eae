#include "shell/arguments.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage = "usage: shindan [--help | --version]  (interactive; see man shindan)\n";

}  // namespace

int answer_arguments(int argc, char** argv) {
    const char* answer = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) answer = "shindan " SHINDAN_VERSION "\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) answer = usage;
    if (answer == nullptr) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (std::fputs(answer, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "shindan: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
