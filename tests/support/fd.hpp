// Descriptors for tests that go down to the operating system: an owned descriptor, a small
// pipe, a pseudo-terminal pair in raw mode, and a temporary directory removed afterwards.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace support {

// An open descriptor, closed when it goes (or earlier, with close()).
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A pipe; small: the smallest the system makes (one page), so a few kilobytes fill it.
struct Pipe {
    Fd read, write;
    std::size_t capacity = 0;

    explicit Pipe(bool small = false) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read.fd = ends[0];
        write.fd = ends[1];
        if (small) ::fcntl(write.fd, F_SETPIPE_SZ, 4096);
        capacity = static_cast<std::size_t>(::fcntl(write.fd, F_GETPIPE_SZ));
    }
    // Bytes written and not yet read.
    std::size_t queued() const {
        int n = 0;
        ::ioctl(read.fd, FIONREAD, &n);
        return static_cast<std::size_t>(n);
    }
    bool put(std::string_view bytes) {
        return ::write(write.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
};

// A pseudo-terminal: the master side (the user's end) and the slave side in raw mode.
struct PtyPair {
    Fd master, slave;
    PtyPair() {
        int m = -1, s = -1;
        if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return;
        master.fd = m;
        slave.fd = s;
        termios raw{};
        ::tcgetattr(s, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(s, TCSANOW, &raw);
    }
};

inline void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A directory of its own, removed with everything in it when the object goes. path() is
// empty when it could not be made.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "shindan-tests") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace support
