/*
 * Asks iconv(3) once about each single byte, then about each pair that starts with a lead byte,
 * and stores the answers so that convert() runs on table reads alone. The second pass depends on
 * the first, which marks the lead bytes and numbers their rows. Between calls convert() changes
 * only held_, so pieces of one stream must come in order, with reset() before a new stream.
 */
#include "bench/table_transcoder.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace bench {

namespace {

// One conversion of a short byte string from a fresh state: its UTF-8 bytes, or the errno.
struct Converted {
    int error = 0;
    std::size_t in_left = 0;
    std::size_t len = 0;
    std::uint8_t bytes[8] = {};
};

Converted convert_once(iconv_t cd, const std::uint8_t* in, std::size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Converted c;
    char source[2] = {static_cast<char>(in[0]), n > 1 ? static_cast<char>(in[1]) : '\0'};
    char* ip = source;
    char* op = reinterpret_cast<char*>(c.bytes);
    std::size_t room = sizeof c.bytes;
    c.in_left = n;
    if (iconv(cd, &ip, &c.in_left, &op, &room) == static_cast<std::size_t>(-1)) c.error = errno;
    c.len = sizeof c.bytes - room;
    return c;
}

}  // namespace

TableTranscoder::TableTranscoder() {
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    ok_ = true;
    std::size_t leads = 0;
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        const Converted c = convert_once(cd, &byte, 1);
        // EINVAL means the input stopped inside a code, which is how a lead byte shows itself.
        if (c.error == EINVAL) {
            single_[b].len = lead;
            lead_row_[b] = static_cast<std::uint8_t>(leads++);
        } else if (c.error == 0 && c.len <= 3) {
            single_[b].len = static_cast<std::uint8_t>(c.len);
            std::memcpy(single_[b].bytes, c.bytes, c.len);
        } else if (c.error != EILSEQ) {
            ok_ = false;
        }
    }
    // Pairs start as invalid, so those skipped below stay so. With trail 0x40, the second lead's
    // entry is 1 * 256 + 64 = 320.
    pairs_.assign(leads * 256, Code{invalid, {}});
    for (int b = 0; b < 256; ++b) {
        if (single_[b].len != lead) continue;
        for (int t = 0; t < 256; ++t) {
            const std::uint8_t pair[2] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(t)};
            const Converted c = convert_once(cd, pair, 2);
            if (c.error != 0 || c.in_left != 0) continue;  // no code: the lead is dropped
            if (c.len > 3) ok_ = false;
            Code& code = pairs_[lead_row_[b] * 256u + static_cast<unsigned>(t)];
            code.len = static_cast<std::uint8_t>(c.len);
            std::memcpy(code.bytes, c.bytes, c.len > 3 ? 3 : c.len);
        }
    }
    iconv_close(cd);
}

std::size_t TableTranscoder::convert(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::uint8_t* o = out;
    std::size_t i = 0;
    // An empty piece leaves the lead held. If the pair is invalid, i stays 0 and the loop reads
    // in[0] afresh.
    if (held_ >= 0 && n > 0) {
        const Code& c = pairs_[lead_row_[static_cast<std::size_t>(held_)] * 256u + in[0]];
        held_ = -1;
        if (c.len != invalid) {
            std::memcpy(o, c.bytes, 3);
            o += c.len;
            i = 1;
        }
    }
    while (i < n) {
        const Code& s = single_[in[i]];
        if (s.len != lead) {
            // Copies three bytes whatever the length, so out needs slack past the last code; a
            // dropped byte has length 0 and is overwritten next.
            std::memcpy(o, s.bytes, 3);
            o += s.len;
            ++i;
            continue;
        }
        if (i + 1 == n) {
            held_ = in[i];
            break;
        }
        const Code& c = pairs_[lead_row_[in[i]] * 256u + in[i + 1]];
        if (c.len == invalid) {
            ++i;
            continue;
        }
        std::memcpy(o, c.bytes, 3);
        o += c.len;
        i += 2;
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace bench
