// bench_pty_feed: a filter timed where a terminal takes its output. The command runs with
// standard input a pipe and standard output a pseudo-terminal in raw mode (so its bytes
// reach the other side unchanged); this program writes FILE into the pipe in pieces of
// BLOCK bytes as fast as the command takes them, and reads the other side of the
// pseudo-terminal as fast as the command writes, as a terminal would. Every filter timed
// with it gets the same bytes in the same pieces from the same loop. Prints one JSON
// object: wall time from just before the fork to the last byte read, the bytes in and
// out, an FNV-1a hash of the bytes out and the command's exit status.
//
//   bench_pty_feed FILE BLOCK COMMAND [ARG...]
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int fail(const char* what) {
    std::fprintf(stderr, "bench_pty_feed: %s: %s\n", what, std::strerror(errno));
    return 1;
}

std::vector<char> read_file(const char* path) {
    std::vector<char> data;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return data;
    char block[1 << 16];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) data.insert(data.end(), block, block + n);
    close(fd);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: bench_pty_feed FILE BLOCK COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const std::vector<char> input = read_file(argv[1]);
    const std::size_t block = std::strtoul(argv[2], nullptr, 10);
    if (input.empty() || block == 0) {
        std::fputs("bench_pty_feed: no input, or no block size\n", stderr);
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return fail("posix_openpt");
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return fail("open the pseudo-terminal");
    termios mode{};
    if (tcgetattr(slave, &mode) != 0) return fail("tcgetattr");
    cfmakeraw(&mode);
    if (tcsetattr(slave, TCSANOW, &mode) != 0) return fail("tcsetattr");
    int feed[2];
    if (pipe(feed) != 0) return fail("pipe");

    const long long t0 = now_ns();
    const pid_t child = fork();
    if (child < 0) return fail("fork");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(feed[0], STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(feed[0]);
        close(feed[1]);
        close(slave);
        close(master);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    close(feed[0]);
    close(slave);
    fcntl(feed[1], F_SETFL, O_NONBLOCK);

    std::size_t written = 0, got = 0;
    unsigned long long hash = 1469598103934665603ULL;
    std::vector<unsigned char> buffer(1 << 16);
    long long last_byte = t0;
    bool output_open = true;
    while (output_open) {
        pollfd fds[2] = {{master, POLLIN, 0}, {feed[1], POLLOUT, 0}};
        const nfds_t count = feed[1] >= 0 ? 2 : 1;
        if (poll(fds, count, 20000) <= 0) {
            if (errno == EINTR) continue;
            std::fputs("bench_pty_feed: the command went quiet for 20 s\n", stderr);
            kill(child, SIGKILL);
            return 1;
        }
        if (count == 2 && fds[1].revents != 0) {
            const std::size_t n = std::min(block, input.size() - written);
            const ssize_t w = write(feed[1], input.data() + written, n);
            if (w > 0) written += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(feed[1]);  // the end of the input
                feed[1] = -1;
            }
        }
        if (fds[0].revents != 0) {
            const ssize_t r = read(master, buffer.data(), buffer.size());
            if (r > 0) {
                for (ssize_t i = 0; i < r; ++i) hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 1099511628211ULL;
                got += static_cast<std::size_t>(r);
                last_byte = now_ns();
            } else if (r == 0 || errno == EIO) {
                output_open = false;  // every writer has gone
            } else if (errno != EINTR && errno != EAGAIN) {
                return fail("read the pseudo-terminal");
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("{\"wall_ns\": %lld, \"bytes_in\": %zu, \"bytes_out\": %zu, \"hash\": \"%016llx\", \"status\": %d}\n",
                last_byte - t0, written, got, hash, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
