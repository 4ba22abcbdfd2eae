// The recorded bytes and screens the tests compare against: tests/golden/*.txt, read by
// path (SHINDAN_GOLDEN_DIR). tests/golden/README.md describes the format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifndef SHINDAN_GOLDEN_DIR
#error "SHINDAN_GOLDEN_DIR must name tests/golden"
#endif

namespace golden {

namespace detail {

// Gives -1 for a character that is no hex digit, which the caller can tell from the values 0 to
// 15.
inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One data line of a byte-stream section, its escapes undone.
inline std::string unescape(std::string_view line, const std::string& where) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            bytes += line[i];
            continue;
        }
        // Steps on to the character after the backslash; the end check has to come before the
        // switch reads it.
        if (++i == line.size()) throw std::runtime_error(where + ": a line ends in a lone backslash");
        switch (line[i]) {
        case 'e': bytes += '\x1b'; break;
        case 'a': bytes += '\a'; break;
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            // A digit missing at the end of the line counts as -1 too, so \x4 with nothing after
            // it throws just as \x4g does.
            const int high = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
            const int low = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
            if (high < 0 || low < 0) throw std::runtime_error(where + ": \\x wants two hex digits");
            // For \x1b, high is 1 and low is 11, giving 27. Adding 2 to i leaves it on the second
            // digit, and the loop's own step passes it.
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            throw std::runtime_error(where + ": unknown escape \\" + line[i]);
        }
    }
    return bytes;
}

// The sections of a file, each as its data lines (comments and empty lines left out).
using Sections = std::map<std::string, std::vector<std::string>, std::less<>>;

// Each file is parsed once and kept until the program ends. Map nodes don't move and nothing is
// erased, so the returned reference stays good while other files are added.
inline const Sections& sections_of(std::string_view file) {
    static std::map<std::string, Sections, std::less<>> files;
    if (auto found = files.find(file); found != files.end()) return found->second;
    const std::string path = std::string(SHINDAN_GOLDEN_DIR) + "/" + std::string(file) + ".txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Filled locally and moved into the cache only at the end: a throw halfway leaves nothing
    // cached, and the next call reads the file again.
    Sections sections;
    std::vector<std::string>* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        // The first character decides what a line is, so stream data that starts with # or @ has
        // to escape it, as \x23 or \x40.
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            // The section exists from here on even if no data follows, so lines_of finds it empty
            // instead of throwing. A name that comes up again adds to its earlier lines.
            current = &sections[line.substr(1)];
            continue;
        }
        if (current == nullptr) throw std::runtime_error(path + ": data before the first @section");
        current->push_back(line);
    }
    return files.emplace(std::string(file), std::move(sections)).first->second;
}

inline const std::vector<std::string>& lines_of(std::string_view file, std::string_view name) {
    const Sections& sections = sections_of(file);
    const auto found = sections.find(name);
    if (found == sections.end())
        throw std::runtime_error("no section @" + std::string(name) + " in tests/golden/" + std::string(file) + ".txt");
    return found->second;
}

}  // namespace detail

// The bytes of section name of tests/golden/<file>.txt (a byte-stream file).
inline const std::string& stream(std::string_view file, std::string_view name) {
    static std::map<std::string, std::string, std::less<>> cache;
    // Serves both as the cache key and as the place named in unescape's errors.
    const std::string key = std::string(file) + "@" + std::string(name);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    std::string bytes;
    for (const std::string& line : detail::lines_of(file, name)) bytes += detail::unescape(line, key);
    return cache.emplace(key, std::move(bytes)).first->second;
}

// The rows of section name of tests/golden/<file>.txt (a screen file): each data line
// between its two bars.
inline std::vector<std::string> rows(std::string_view file, std::string_view name) {
    std::vector<std::string> out;
    for (const std::string& line : detail::lines_of(file, name)) {
        // The size test is needed because a lone bar is both front and back, and size() - 2 would
        // wrap round. Two bars alone make an empty row.
        if (line.size() < 2 || line.front() != '|' || line.back() != '|')
            throw std::runtime_error(std::string(file) + "@" + std::string(name) + ": a row not between bars: " + line);
        // Escapes are not undone here; a backslash in a row stays as it is.
        out.push_back(line.substr(1, line.size() - 2));
    }
    return out;
}

// Bytes as the golden files write them (a two-byte code as both bytes in hex), for
// failure messages.
inline std::string escaped(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    const auto hex = [](unsigned char b) { return std::string("\\x") + digits[b >> 4] + digits[b & 15]; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        const auto b = static_cast<unsigned char>(ch);
        // These are the lead byte ranges of Shift_JIS. The second byte can fall in the ASCII
        // range, so the pair is taken together: 83 5c prints as \x83\x5c, not as \x83 and a
        // doubled backslash. A lead byte that ends the input is printed alone in hex.
        const bool lead = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
        if (lead && i + 1 < bytes.size()) {
            out += hex(b) + hex(static_cast<unsigned char>(bytes[++i]));
            continue;
        }
        if (b == 0x1b) out += "\\e";
        else if (b == '\a') out += "\\a";
        else if (b == '\r') out += "\\r";
        else if (b == '\n') out += "\\n";
        else if (b == '\\') out += "\\\\";
        else if (b >= 0x20 && b < 0x7f) out += ch;
        else out += hex(b);
    }
    return out;
}

// Whether actual is expected byte for byte; if not, where they part and the bytes there.
inline testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return testing::AssertionSuccess();
    // Stops at the end of the shorter one, so when one is the beginning of the other, at is the
    // shorter length.
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(parted.first - actual.begin());
    // Shows up to 40 bytes before the difference: at 100 the excerpt starts at byte 60, at 25 it
    // starts at 0. It never starts past the end of either string, which substr would answer with a
    // throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; they part at byte " << at << "\n  actual:   ..."
                                       << escaped(actual.substr(from, 120)) << "\n  expected: ..."
                                       << escaped(expected.substr(from, 120));
}

// Whether actual ends with tail, reported like same_bytes.
inline testing::AssertionResult ends_with_bytes(std::string_view actual, std::string_view tail) {
    if (actual.ends_with(tail)) return testing::AssertionSuccess();
    // Keeps the subtraction below from wrapping when actual is shorter than tail. With 10 bytes
    // against a tail of 4, the comparison starts at byte 6, and the position reported counts from
    // there.
    const std::size_t keep = std::min(actual.size(), tail.size());
    return same_bytes(actual.substr(actual.size() - keep), tail) << "\n  (comparing the last " << tail.size()
                                                                  << " bytes)";
}

}  // namespace golden
