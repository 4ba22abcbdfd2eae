/*
 * Measures the terminal by printing one character of ambiguous width and reading back the column
 * the cursor reached. Input is gathered in one buffer, from which the report is cut out once it is
 * complete, and the bytes left over go to the caller as typed keys. The size check stands apart
 * from this exchange and just compares numbers.
 */
#include "console/terminal_probe.hpp"

#include <string>
#include <string_view>

#include "console/sequences.hpp"

bool large_enough(std::optional<WindowSize> size) {
    if (!size || (size->columns == 0 && size->rows == 0)) return true;
    return size->columns >= Renderer::columns && size->rows >= Renderer::rows;
}

int take_position_report(std::vector<std::uint8_t>& bytes) {
    for (std::size_t start = 0; start + 1 < bytes.size(); ++start) {
        if (bytes[start] != seq::ESC || bytes[start + 1] != seq::CSI_intro) continue;
        std::size_t i = start + 2;
        int numbers[2] = {0, 0};
        int which = 0;
        bool digits = false;
        for (; i < bytes.size(); ++i) {
            std::uint8_t b = bytes[i];
            if (b >= '0' && b <= '9' && numbers[which] < 10000) {
                numbers[which] = numbers[which] * 10 + (b - '0');
                digits = true;
            } else if (b == seq::separator && which == 0) {
                which = 1;
            } else {
                break;
            }
        }
        // A report cut short by the end of the buffer fails here and leaves bytes as it was, so
        // the caller can append more input and search again.
        if (i < bytes.size() && bytes[i] == seq::CPR && which == 1 && digits) {
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
            return numbers[1];
        }
    }
    return 0;
}

namespace {

// The frame corner "♂", whose width tells which kind of terminal this is.
constexpr std::string_view corner_utf8 = "\u2642";

void send(ByteOutput& out, std::string_view bytes) {
    out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

AmbiguousWidth probe_ambiguous_width(platform::ByteInput& in, ByteOutput& out, std::vector<std::uint8_t>& early_keys,
                                     std::chrono::milliseconds wait) {
    // CR, the corner piece "♂" (ambiguous width) in UTF-8, then ask for the cursor.
    const std::string probe = std::string(1, static_cast<char>(seq::CR)) + std::string(corner_utf8) + std::string(seq::request_cursor_position.view());
    send(out, probe);

    std::vector<std::uint8_t> read;
    int column = 0;
    // One fixed deadline covers all the reads, so keys arriving meanwhile do not prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (column == 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::uint8_t block[64];
        const platform::ReadResult got = in.read(block, left);
        if (got.arrival != platform::Arrival::bytes) break;
        read.insert(read.end(), block, block + got.count);
        column = take_position_report(read);
    }
    // This runs without a report too, so keys typed before a timeout are kept.
    early_keys.insert(early_keys.end(), read.begin(), read.end());

    // Take the probe off the screen again.
    send(out, std::string(1, static_cast<char>(seq::CR)) + std::string(seq::erase_to_end_of_line.view()));

    // The carriage return puts the piece in column 1, so one cell leaves the cursor in column 2
    // and two cells in column 3.
    if (column == 2) return AmbiguousWidth::narrow;
    if (column == 3) return AmbiguousWidth::wide;
    return AmbiguousWidth::unknown;
}
