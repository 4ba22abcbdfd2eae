// A bare code page 932 to UTF-8 converter: a table for single bytes and lead bytes, and a
// table for the two-byte codes, filled once from iconv(3); after that a conversion is
// lookups and copies only. It shares no code with the program, and does what `iconv -c`
// does (a byte that starts no code is dropped, and so is a lead whose pair has no UTF-8
// form, the byte after it then read afresh), so it is the least a transcoder needs: the
// floor the renderer's speed is judged by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class TableTranscoder {
public:
    TableTranscoder();  // fills the tables; ok() is false when iconv has no CP932
    bool ok() const { return ok_; }

    // Ready for a new stream: no lead byte held.
    void reset() { held_ = -1; }

    // Converts n bytes into out, which has room for 4 * n + 4 bytes; a lead byte at the end
    // waits for its trail in the next call. Returns the bytes written.
    std::size_t convert(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

private:
    // Up to three UTF-8 bytes (code page 932 is all in the Basic Multilingual Plane) and
    // their count; copied as four bytes, then the count is what moves on.
    struct Code {
        std::uint8_t len;
        std::uint8_t bytes[3];
    };
    static constexpr std::uint8_t lead = 0xFE;     // in single_: a lead byte, see pairs_
    static constexpr std::uint8_t invalid = 0xFF;  // in pairs_: drop the lead, read the trail afresh

    std::array<Code, 256> single_{};
    std::array<std::uint8_t, 256> lead_row_{};  // row of a lead byte in pairs_
    std::vector<Code> pairs_;                   // 256 per lead byte, by trail
    int held_ = -1;
    bool ok_ = false;
};

}  // namespace bench
