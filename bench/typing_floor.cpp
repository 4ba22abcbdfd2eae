// bench_typing_floor: the least typing can cost, with nothing of the program in it. A
// plain loop: PAIRS times clock_nanosleep to the next deadline PAUSE_US apart, then the
// same again with one write of a two-column character (three UTF-8 bytes) to standard
// output before each sleep. Run with standard output on a pseudo-terminal, whose reader
// times the pace as it times the program's. Prints, as one JSON object on standard error,
// CPU and wall time of each loop.
//
//   bench_typing_floor PAIRS PAUSE_US [--writes-only]   (--writes-only: the second loop alone)
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void sleep_until(long long deadline_ns) {
    const timespec t{static_cast<time_t>(deadline_ns / 1000000000LL), static_cast<long>(deadline_ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool writes_only = argc == 4 && std::strcmp(argv[3], "--writes-only") == 0;
    if (argc != 3 && !writes_only) {
        std::fputs("usage: bench_typing_floor PAIRS PAUSE_US [--writes-only]\n", stderr);
        return 2;
    }
    const int pairs = std::atoi(argv[1]);
    const long long pause_ns = std::atoll(argv[2]) * 1000;
    const char pair[] = "\xE3\x81\x82";
    long long cpu[2] = {}, wall[2] = {};
    for (int phase = writes_only ? 1 : 0; phase < 2; ++phase) {
        const long long wall0 = now_ns(CLOCK_MONOTONIC), cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
        long long deadline = wall0;
        for (int i = 0; i < pairs; ++i) {
            if (phase == 1 && ::write(STDOUT_FILENO, pair, 3) != 3) return 1;
            deadline += pause_ns;
            sleep_until(deadline);
        }
        wall[phase] = now_ns(CLOCK_MONOTONIC) - wall0;
        cpu[phase] = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    }
    std::fprintf(stderr,
                 "{\"pairs\": %d, \"pause_cpu_ns\": %lld, \"pause_wall_ns\": %lld, \"typing_cpu_ns\": %lld, "
                 "\"typing_wall_ns\": %lld}\n",
                 pairs, cpu[0], wall[0], cpu[1], wall[1]);
    return 0;
}
