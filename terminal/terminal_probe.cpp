/*
 * Measures how many columns the terminal gives an ambiguous-width character by drawing one and
 * reading back where the cursor ended up. The probe sends its question, then gathers input until
 * the report parser finds an answer or the time runs out. Parser and probe share one byte buffer:
 * the parser cuts the answer out, and what remains goes to the caller as keys.
 */
#include "terminal/terminal_probe.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/sequences.hpp"

bool large_enough(std::optional<platform::WindowSize> size) {
    // Only 0x0 counts as unreported; a size with a single zero is compared as it stands and fails.
    if (!size || (size->columns == 0 && size->rows == 0)) return true;
    return size->columns >= Renderer::columns && size->rows >= Renderer::rows;
}

int take_position_report(std::vector<std::uint8_t>& bytes) {
    // Every byte is tried as a start, so keys may surround the report: "a", ESC, "[1;3R", "b"
    // returns 3 and leaves "ab".
    for (std::size_t start = 0; start < bytes.size(); ++start) {
        std::size_t i = start;
        if (bytes[i] == seq::CSI_8bit) {
            ++i;
        } else if (bytes[i] == seq::ESC && i + 1 < bytes.size() && bytes[i + 1] == seq::CSI_intro) {
            i += 2;
        } else {
            continue;
        }
        if (i < bytes.size() && bytes[i] == seq::private_marker) ++i;
        int numbers[3] = {0, 0, 0};
        int which = 0;
        bool digits = false;
        for (; i < bytes.size(); ++i) {
            const std::uint8_t b = bytes[i];
            if (b >= '0' && b <= '9') {
                // The cap is applied at each digit, so a long run of digits cannot overflow the
                // int.
                numbers[which] = std::min(numbers[which] * 10 + (b - '0'), 9999);
                digits = true;
            } else if (b == seq::separator && which < 2) {
                ++which;
            } else {
                break;
            }
        }
        // A report cut off at the end of bytes fails here and stays in place, so a later call with
        // more bytes can still match it.
        if (i < bytes.size() && bytes[i] == seq::CPR && which >= 1 && digits) {
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
            return numbers[1];
        }
    }
    return 0;
}

std::optional<AmbiguousWidth> width_from_column(int column) {
    // Columns count from 1 and the corner starts in column 1, so one column of width leaves the
    // cursor in 2, two leave it in 3.
    if (column == 2) return AmbiguousWidth::narrow;
    if (column == 3) return AmbiguousWidth::wide;
    return std::nullopt;
}

namespace {

// The frame corner "♂", whose width tells which kind of terminal this is.
std::string_view corner(TerminalCharset charset) {
    switch (charset) {
    case TerminalCharset::shift_jis:
        return "\x81\x89";
    case TerminalCharset::euc_jp:
        return "\xA1\xE9";
    case TerminalCharset::utf8:
        break;
    }
    return "\u2642";
}

void send(platform::ByteOutput& out, std::string_view bytes) {
    out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

std::optional<AmbiguousWidth> probe_ambiguous_width(platform::ByteInput& in, platform::ByteOutput& out, TerminalCharset charset,
                                                    std::vector<std::uint8_t>& early_keys,
                                                    std::chrono::milliseconds wait) {
    const std::string probe = std::string(1, static_cast<char>(seq::CR)) + std::string(corner(charset)) +
                              std::string(seq::request_cursor_position.view());
    send(out, probe);

    std::vector<std::uint8_t> read;
    int column = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (column == 0) {
        // The deadline is fixed, so keys and events do not lengthen the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::uint8_t block[64];
        const platform::ReadResult got = in.read(block, left);
        if (got.arrival == platform::Arrival::event) continue;
        if (got.arrival != platform::Arrival::bytes) break;
        read.insert(read.end(), block, block + got.count);
        // The whole buffer is searched again, since a report may be split between two reads.
        column = take_position_report(read);
    }
    early_keys.insert(early_keys.end(), read.begin(), read.end());

    // Take the probe off the screen again.
    send(out, std::string(1, static_cast<char>(seq::CR)) + std::string(seq::erase_to_end_of_line.view()));
    if (column == 0) return std::nullopt;
    // An answer that says neither (a terminal that moved the cursor oddly) is as good as
    // none: the screens keep the likely width.
    return width_from_column(column);
}
