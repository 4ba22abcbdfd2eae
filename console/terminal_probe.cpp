#include "console/terminal_probe.hpp"

#include <cerrno>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/sequences.hpp"

WindowSize window_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {0, 0};
    return {ws.ws_col, ws.ws_row};
}

bool large_enough(WindowSize size) {
    if (size.columns == 0 && size.rows == 0) return true;
    return size.columns >= Renderer::columns && size.rows >= Renderer::rows;
}

int take_position_report(std::vector<std::uint8_t>& bytes) {
    for (std::size_t start = 0; start + 1 < bytes.size(); ++start) {
        if (bytes[start] != seq::ESC || bytes[start + 1] != '[') continue;
        std::size_t i = start + 2;
        int numbers[2] = {0, 0};
        int which = 0;
        bool digits = false;
        for (; i < bytes.size(); ++i) {
            std::uint8_t b = bytes[i];
            if (b >= '0' && b <= '9' && numbers[which] < 10000) {
                numbers[which] = numbers[which] * 10 + (b - '0');
                digits = true;
            } else if (b == ';' && which == 0) {
                which = 1;
            } else {
                break;
            }
        }
        if (i < bytes.size() && bytes[i] == 'R' && which == 1 && digits) {
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
            return numbers[1];
        }
    }
    return 0;
}

namespace {

void send(ByteOutput& out, std::string_view bytes) {
    out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

AmbiguousWidth probe_ambiguous_width(int in_fd, ByteOutput& out, std::vector<std::uint8_t>& early_keys,
                                     std::chrono::milliseconds wait) {
    // CR, the corner piece "♂" (ambiguous width) in UTF-8, then ask for the cursor.
    const std::string probe = std::string("\r\u2642") + std::string(seq::DSR_cursor_position);
    send(out, probe);

    std::vector<std::uint8_t> read;
    int column = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (column == 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{in_fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        std::uint8_t block[64];
        ssize_t n = ::read(in_fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read.insert(read.end(), block, block + n);
        column = take_position_report(read);
    }
    early_keys.insert(early_keys.end(), read.begin(), read.end());

    // Take the probe off the screen again.
    send(out, std::string("\r") + std::string(seq::EL_to_end));

    if (column == 2) return AmbiguousWidth::narrow;
    if (column == 3) return AmbiguousWidth::wide;
    return AmbiguousWidth::unknown;
}
