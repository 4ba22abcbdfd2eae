// bench_startup: time from exec to the first byte on a pipe.
//
//   bench_startup PROGRAM RUNS
//
// Each run forks; the child takes the time just before execve(PROGRAM) with standard input
// at end of file (/dev/null: the menu is drawn, then the input ends) and standard output a
// pipe. The parent takes the time when its blocking read of that pipe returns the first
// byte, drains the rest and reaps the child. One line per run: microseconds from exec to
// the first byte, and from before the fork to the first byte.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_startup PROGRAM RUNS\n", stderr);
        return 2;
    }
    const char* program = argv[1];
    const int runs = std::atoi(argv[2]);
    auto* exec_time = static_cast<long long*>(
        mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (exec_time == MAP_FAILED) {
        std::perror("bench_startup: mmap");
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            std::perror("bench_startup: pipe");
            return 1;
        }
        const long long before_fork = now_ns();
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("bench_startup: fork");
            return 1;
        }
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            char* const child_argv[] = {const_cast<char*>(program), nullptr};
            *exec_time = now_ns();
            execv(program, child_argv);
            _exit(127);
        }
        close(out[1]);
        char byte;
        ssize_t n;
        do {
            n = read(out[0], &byte, 1);
        } while (n < 0 && errno == EINTR);
        const long long first_byte = now_ns();
        char drain[4096];
        while (read(out[0], drain, sizeof drain) > 0) {
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (n != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_startup: run %d: no output or a failed exit (status %d)\n", run, status);
            return 1;
        }
        std::printf("%.1f %.1f\n", static_cast<double>(first_byte - *exec_time) / 1000.0,
                    static_cast<double>(first_byte - before_fork) / 1000.0);
    }
    return 0;
}
