// glyphgen: builds the table the terminal layer uses to show Shift-JIS two-byte codes on
// a UTF-8 terminal: each code's UTF-8 form and whether every terminal shows it two columns
// wide or only some do. Runs at build time, from two files that are the same on every host:
// the code page 932 map in terminal/cp932.txt, and Unicode's East Asian Width data (wide:
// "W" or "F"; everything else is shown two columns wide by some terminals only).
//
//   glyphgen CP932.TXT EastAsianWidth.txt OUTPUT.inc [TEXTS...]
//
// With TEXTS (UTF-8 files: the screens' tables), only the characters of the texts are
// mapped, with the first row (the punctuation and symbols, which the renderer's line
// breaking and the probe look up) and the frame pieces; every other code is left
// unmapped. That is for a program that shows no text but its own (the web page), whose
// table is then mostly zeros, which its WebAssembly does not carry.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

namespace {

// The console's own frame pieces have no code page 932 meaning; they get heavy box lines.
// Where ambiguous characters are one column, the horizontal one is drawn twice so an
// edge runs on without gaps; the vertical one is padded like any other.
struct FramePiece {
    unsigned code;
    unsigned unicode;
    const char* kind;
};
constexpr FramePiece frame_pieces[] = {
    {sjis::frame_horizontal_code, utf8::frame_horizontal, "GlyphKind::line"},
    {sjis::frame_vertical_code, utf8::frame_vertical, "GlyphKind::ambiguous"},
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "glyphgen: %s\n", what.c_str());
    std::exit(1);
}

// The text of a line before its comment, without blanks at either end.
std::string content_of(const std::string& line) {
    std::string s = line.substr(0, line.find('#'));
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::map<unsigned, unsigned> read_code_page(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::map<unsigned, unsigned> map;
    std::string line;
    while (std::getline(in, line)) {
        const std::string s = content_of(line);
        if (s.empty()) continue;
        unsigned code = 0, unicode = 0;
        if (std::sscanf(s.c_str(), "0x%x 0x%x", &code, &unicode) != 2) fail(std::string(path) + ": cannot read \"" + s + "\"");
        map[code] = unicode;
    }
    return map;
}

// The code points East Asian Width calls wide ("W") or full-width ("F").
std::vector<bool> read_wide(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path + " (Debian's unicode-data: .ci/deps build)");
    std::vector<bool> wide(0x110000, false);
    std::string line;
    int ranges = 0;
    while (std::getline(in, line)) {
        const std::string s = content_of(line);
        const auto semicolon = s.find(';');
        if (s.empty() || semicolon == std::string::npos) continue;
        unsigned first = 0, last = 0;
        const std::string range = s.substr(0, semicolon);
        std::istringstream width(s.substr(semicolon + 1));
        std::string kind;
        width >> kind;
        if (std::sscanf(range.c_str(), "%x..%x", &first, &last) == 1) last = first;
        if (last >= wide.size() || first > last) fail(std::string(path) + ": bad range \"" + range + "\"");
        ++ranges;
        if (kind == "W" || kind == "F")
            for (unsigned c = first; c <= last; ++c) wide[c] = true;
    }
    if (ranges == 0) fail(std::string(path) + " holds no widths");
    return wide;
}

// Past the Basic Multilingual Plane: no room in a glyph, shown as unmapped.
std::string utf8_of(unsigned c) {
    if (c >= 0x10000) return {};
    Byte bytes[utf8::longest];
    return std::string(bytes, utf8::put(c, bytes));
}

// The code points of the characters in UTF-8 files.
std::set<unsigned> characters_in(char** paths, int count) {
    std::set<unsigned> found;
    for (int i = 0; i < count; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        if (!in) fail(std::string("cannot read ") + paths[i]);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = 0; at < text.size();) {
            const auto lead = static_cast<unsigned char>(text[at]);
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            unsigned c = length == 1 ? lead : lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length && at + k < text.size(); ++k) c = c << 6 | (text[at + k] & 0x3F);
            found.insert(c);
            at += length;
        }
    }
    return found;
}

// The lead byte of JIS X 0208's first two rows, kept whole.
constexpr unsigned symbols_lead = 0x81;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: glyphgen CP932.TXT EastAsianWidth.txt OUTPUT.inc [TEXTS...]\n");
        return 2;
    }
    const std::map<unsigned, unsigned> code_page = read_code_page(argv[1]);
    const std::vector<bool> wide = read_wide(argv[2]);
    const bool texts_only = argc > 4;
    const std::set<unsigned> shown = characters_in(argv + 4, argc - 4);
    std::string out = "// Generated by glyphgen; one entry per lead byte and trail byte pair.\n";
    int entries = 0;
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
        if (!sjis::is_lead(static_cast<sjis::Byte>(lead))) continue;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            if (!sjis::is_trail(static_cast<sjis::Byte>(trail))) continue;
            const unsigned code = lead << 8 | trail;
            std::string utf8;
            const char* kind = "GlyphKind::unmapped";
            bool piece = false;
            for (const FramePiece& p : frame_pieces) {
                if (p.code != code) continue;
                utf8 = utf8_of(p.unicode);
                kind = p.kind;
                piece = true;
            }
            const auto found = code_page.find(code);
            const bool left_out = texts_only && lead != symbols_lead && found != code_page.end() &&
                                  shown.count(found->second) == 0;
            if (!piece && found != code_page.end() && !left_out) {
                utf8 = utf8_of(found->second);
                if (!utf8.empty()) kind = wide[found->second] ? "GlyphKind::wide" : "GlyphKind::ambiguous";
            }
            // {utf8 bytes, kind, length}: the layout of Glyph in terminal/glyphs.hpp.
            char line[96];
            out += "{{";
            for (std::size_t i = 0; i < 3; ++i) {
                std::snprintf(line, sizeof line, "%s'\\x%02x'", i ? ", " : "",
                              i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u);
                out += line;
            }
            std::snprintf(line, sizeof line, "}, %s, %zu},\n", kind, utf8.size());
            out += line;
            ++entries;
        }
    }
    if (entries != sjis::two_byte_codes) fail("made " + std::to_string(entries) + " entries where the renderer looks up " +
                                              std::to_string(sjis::two_byte_codes));
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file) fail(std::string("cannot write ") + argv[3]);
    return 0;
}
