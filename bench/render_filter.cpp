// bench_render_filter: the terminal renderer as a stream filter, Shift-JIS console bytes on
// standard input to the terminal's bytes on standard output, so bench/run can time it as
// a whole process beside `iconv -c` and `luit -c` on the same input.
//
//   bench_render_filter [utf8|shift_jis|euc_jp] [narrow|wide|unknown]   (default utf8 narrow)
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "terminal/renderer.hpp"
#include "platform/posix/posix.hpp"

int main(int argc, char** argv) {
    Charset charset = Charset::utf8;
    AmbiguousWidth width = AmbiguousWidth::narrow;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "utf8") charset = Charset::utf8;
        else if (arg == "shift_jis") charset = Charset::shift_jis;
        else if (arg == "euc_jp") charset = Charset::euc_jp;
        else if (arg == "narrow") width = AmbiguousWidth::narrow;
        else if (arg == "wide") width = AmbiguousWidth::wide;
        else if (arg == "unknown") width = AmbiguousWidth::unknown;
        else {
            std::fputs("usage: bench_render_filter [utf8|shift_jis|euc_jp] [narrow|wide|unknown]\n", stderr);
            return 2;
        }
    }
    platform::posix::FdOutput out(platform::posix::standard_output);
    Renderer renderer(out, charset, width);
    std::array<std::uint8_t, 65536> block{};
    try {
        while (true) {
            const ssize_t n = ::read(platform::posix::standard_input, block.data(), block.size());
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "bench_render_filter: %s\n", std::strerror(errno));
                return 1;
            }
            renderer.write(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(n)));
        }
    } catch (const platform::OutputFailed& failure) {
        std::fprintf(stderr, "bench_render_filter: %s\n", std::strerror(failure.error));
        return 1;
    }
    return 0;
}
