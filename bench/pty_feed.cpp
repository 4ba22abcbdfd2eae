// bench_pty_feed: a filter timed where a terminal takes its output. The command runs with
// standard input a pipe and standard output a pseudo-terminal in raw mode (so its bytes
// reach the other side unchanged); this program writes into the pipe and reads the other
// side of the pseudo-terminal as fast as the command writes, as a terminal would. Every
// filter timed with it gets the same bytes in the same pieces from the same loop. Prints
// one JSON object: the bytes in and out, an FNV-1a hash of the bytes out, the command's
// exit status and the CPU time it used (user and system, apart), and:
//
//   bench_pty_feed FILE BLOCK COMMAND [ARG...]
//     FILE in pieces of BLOCK bytes as fast as the command takes them: the wall time from
//     just before the fork to the last byte read.
//   bench_pty_feed --paced SCRIPT PAUSE_US COMMAND [ARG...]
//     the pieces of SCRIPT (bench_replay --script) at the moments the console hands them
//     over, a pause of PAUSE_US after each typed pair, kept to a schedule from the start
//     as the console's pacer keeps it: for each moment with a pause after it, the delay
//     from its last piece going into the pipe to the last byte read before the next moment
//     (one whose bytes have not come by then is not answered), as percentiles of the
//     moments answered; and the delay from the end of the input to the last byte.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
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
#include <string>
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

// The command running, its input the pipe feed and its output the pty whose other side is
// master (raw mode); its standard error goes to /dev/null.
struct Filter {
    int master = -1;
    int feed = -1;
    pid_t child = -1;
    long long forked = 0;  // just before the fork
};

bool start(char** command, Filter& f) {
    f.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (f.master < 0 || grantpt(f.master) != 0 || unlockpt(f.master) != 0) return fail("posix_openpt"), false;
    const int slave = open(ptsname(f.master), O_RDWR | O_NOCTTY);
    if (slave < 0) return fail("open the pseudo-terminal"), false;
    termios mode{};
    if (tcgetattr(slave, &mode) != 0) return fail("tcgetattr"), false;
    cfmakeraw(&mode);
    if (tcsetattr(slave, TCSANOW, &mode) != 0) return fail("tcsetattr"), false;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return fail("pipe"), false;
    f.forked = now_ns();
    f.child = fork();
    if (f.child < 0) return fail("fork"), false;
    if (f.child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(pipe_fds[0], STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        close(slave);
        close(f.master);
        execvp(command[0], command);
        _exit(127);
    }
    close(pipe_fds[0]);
    close(slave);
    f.feed = pipe_fds[1];
    fcntl(f.feed, F_SETFL, O_NONBLOCK);
    return true;
}

// What came out of the pty: counted, hashed, and when.
struct Output {
    std::size_t bytes = 0;
    unsigned long long hash = 1469598103934665603ULL;
    long long last_byte = 0;
    bool open = true;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 16);

    // One read of what is there; false on an error other than the end.
    bool take(int master) {
        const ssize_t r = read(master, buffer.data(), buffer.size());
        if (r > 0) {
            for (ssize_t i = 0; i < r; ++i) hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 1099511628211ULL;
            bytes += static_cast<std::size_t>(r);
            last_byte = now_ns();
        } else if (r == 0 || errno == EIO) {
            open = false;  // every writer has gone
        } else if (errno != EINTR && errno != EAGAIN) {
            return false;
        }
        return true;
    }
};

// The command's exit status and CPU time, once it has ended.
void finish(const Filter& f, const Output& out, std::size_t bytes_in, const std::string& more) {
    int status = 0;
    rusage usage{};
    wait4(f.child, &status, 0, &usage);
    const auto ns = [](const timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; };
    std::printf("{%s\"bytes_in\": %zu, \"bytes_out\": %zu, \"hash\": \"%016llx\", \"status\": %d, \"user_ns\": %lld, "
                "\"system_ns\": %lld}\n",
                more.c_str(), bytes_in, out.bytes, out.hash, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                ns(usage.ru_utime), ns(usage.ru_stime));
}

int quiet(const Filter& f) {
    std::fputs("bench_pty_feed: the command went quiet for 20 s\n", stderr);
    kill(f.child, SIGKILL);
    return 1;
}

int as_fast_as_taken(const std::vector<char>& input, std::size_t block, char** command) {
    Filter f;
    if (!start(command, f)) return 1;
    const long long t0 = f.forked;
    std::size_t written = 0;
    Output out;
    out.last_byte = t0;
    while (out.open) {
        pollfd fds[2] = {{f.master, POLLIN, 0}, {f.feed, POLLOUT, 0}};
        const nfds_t count = f.feed >= 0 ? 2 : 1;
        if (poll(fds, count, 20000) <= 0) {
            if (errno == EINTR) continue;
            return quiet(f);
        }
        if (count == 2 && fds[1].revents != 0) {
            const std::size_t n = std::min(block, input.size() - written);
            const ssize_t w = write(f.feed, input.data() + written, n);
            if (w > 0) written += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(f.feed);  // the end of the input
                f.feed = -1;
            }
        }
        if (fds[0].revents != 0 && !out.take(f.master)) return fail("read the pseudo-terminal");
    }
    finish(f, out, written, "\"wall_ns\": " + std::to_string(out.last_byte - t0) + ", ");
    return 0;
}

// The script's moments: the pieces handed over between two pauses, and the pauses.
struct Moment {
    std::vector<std::string> pieces;
    int pauses_after = 0;
};

std::vector<Moment> read_script(const std::vector<char>& script) {
    std::vector<Moment> moments(1);
    std::size_t at = 0;
    while (at + 4 <= script.size()) {
        std::size_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(script[at + static_cast<std::size_t>(i)]);
        at += 4;
        if (n == 0) {
            ++moments.back().pauses_after;
            continue;
        }
        if (moments.back().pauses_after != 0) moments.emplace_back();
        moments.back().pieces.emplace_back(script.data() + at, std::min(n, script.size() - at));
        at += n;
    }
    return moments;
}

long long percentile(std::vector<long long> values, std::size_t p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * p / 100)];
}

int at_the_moments(const std::vector<Moment>& moments, long long pause_ns, char** command) {
    Filter f;
    if (!start(command, f)) return 1;
    fcntl(f.feed, F_SETFL, 0);  // the pipe holds a whole session: writes never wait
    Output out;
    std::vector<long long> delays;
    std::size_t written = 0, timed = 0;
    long long due = now_ns();
    const long long t0 = due;
    for (const Moment& m : moments) {
        for (const std::string& piece : m.pieces) {
            if (write(f.feed, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                return fail("write into the pipe");
            written += piece.size();
        }
        const long long sent = now_ns();
        const std::size_t before = out.bytes;
        due += pause_ns * m.pauses_after;
        // Until the next moment is due, what comes is this moment's.
        for (long long left = due - now_ns(); out.open && left > 0; left = due - now_ns()) {
            pollfd fd{f.master, POLLIN, 0};
            const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            const int ready = ppoll(&fd, 1, &wait, nullptr);
            if (ready < 0 && errno != EINTR) return fail("poll");
            if (ready > 0 && !out.take(f.master)) return fail("read the pseudo-terminal");
        }
        if (m.pauses_after == 0) continue;  // the last: what it brings is timed from the input's end
        ++timed;
        if (out.bytes != before && out.last_byte >= sent) delays.push_back(out.last_byte - sent);
    }
    const long long input_end = now_ns();
    close(f.feed);
    const std::size_t before_end = out.bytes;
    while (out.open) {
        pollfd fd{f.master, POLLIN, 0};
        const int ready = poll(&fd, 1, 20000);
        if (ready == 0) return quiet(f);
        if (ready > 0 && !out.take(f.master)) return fail("read the pseudo-terminal");
    }
    char more[512];
    std::snprintf(more, sizeof more,
                  "\"wall_ns\": %lld, \"moments\": %zu, \"answered\": %zu, \"delay_p50_ns\": %lld, "
                  "\"delay_p99_ns\": %lld, \"delay_max_ns\": %lld, \"bytes_after_input\": %zu, "
                  "\"end_delay_ns\": %lld, ",
                  out.last_byte - t0, timed, delays.size(), percentile(delays, 50), percentile(delays, 99),
                  percentile(delays, 100), out.bytes - before_end, std::max(0LL, out.last_byte - input_end));
    finish(f, out, written, more);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--paced") == 0) {
        const std::vector<char> script = read_file(argv[2]);
        const long long pause_us = std::strtoll(argv[3], nullptr, 10);
        if (script.empty() || pause_us <= 0) {
            std::fputs("bench_pty_feed: no script, or no pause\n", stderr);
            return 2;
        }
        return at_the_moments(read_script(script), pause_us * 1000, argv + 4);
    }
    if (argc < 4) {
        std::fputs("usage: bench_pty_feed FILE BLOCK COMMAND [ARG...]\n"
                   "       bench_pty_feed --paced SCRIPT PAUSE_US COMMAND [ARG...]\n",
                   stderr);
        return 2;
    }
    const std::vector<char> input = read_file(argv[1]);
    const std::size_t block = std::strtoul(argv[2], nullptr, 10);
    if (input.empty() || block == 0) {
        std::fputs("bench_pty_feed: no input, or no block size\n", stderr);
        return 2;
    }
    return as_fast_as_taken(input, block, argv + 3);
}
