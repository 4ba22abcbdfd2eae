// render_modes: the terminal renderer's output for many streams in every mode (each
// character set, width of ambiguous characters, colour on and off, the stream handed over
// whole, byte by byte and in pieces): what went to the terminal, the cursor, and a repaint
// after it. One line a stream, a hash of all of it; with --each, one line a mode, so a
// difference can be found. Built against this tree it checks the renderer test's fixture,
// tests/golden/renderer_modes.txt; built against another tree it shows where two
// renderers differ (diff the two outputs).
//
//   render_modes [--each] GOLDEN_FILE...   the golden files' streams, and generated ones
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#if __has_include("terminal/renderer.hpp")
#include "terminal/renderer.hpp"
using RenderCharset = Charset;
#else
#include "console/renderer.hpp"
using RenderCharset = TerminalCharset;
#endif

namespace {

struct Collect final : platform::ByteOutput {
    std::string bytes;
    void write(std::span<const std::uint8_t> b) override { bytes.append(b.begin(), b.end()); }
};

std::uint64_t fnv(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Stream {
    std::string name;
    std::string bytes;
};

// The sections of a golden byte-stream file (tests/golden/README.md), each a stream, and
// the whole file as one.
void read_golden(const char* path, std::vector<Stream>& streams) {
    std::ifstream in(path);
    std::string line, file_name = path, all;
    file_name = file_name.substr(file_name.find_last_of('/') + 1);
    Stream* section = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            streams.push_back({file_name + line, ""});
            section = &streams.back();
            continue;
        }
        if (section == nullptr) continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                if (e == 'e') c = 0x1B;
                else if (e == 'a') c = 0x07;
                else if (e == 'r') c = 0x0D;
                else if (e == 'n') c = 0x0A;
                else if (e == 'x' && i + 2 < line.size()) {
                    c = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else c = e;
            }
            section->bytes += c;
            all += c;
        }
        section = &streams.back();
    }
    streams.push_back({file_name + "@all", all});
}

// A stream of what the console sends and what it never does: text of every kind, codes
// with no character, cut codes, every control sequence, huge and odd numbers.
std::string generated(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string s;
    const int parts = 20 + pick(400);
    for (int i = 0; i < parts; ++i) {
        switch (pick(16)) {
        case 0: case 1: case 2: {  // two-byte codes, most of them kana and kanji
            const int lead = pick(4) == 0 ? 0x80 + pick(0x80) : (pick(2) ? 0x82 + pick(8) : 0x88 + pick(0x18));
            s += static_cast<char>(lead);
            s += static_cast<char>(pick(5) == 0 ? pick(256) : 0x40 + pick(0xBD));
            break;
        }
        case 3: s += pick(2) ? "\x86\xA3" : "\x86\xA5"; break;
        case 4: s += "\x81\x89"; break;
        case 5: for (int k = pick(12); k > 0; --k) s += static_cast<char>(0x20 + pick(0x5F)); break;
        case 6: s += static_cast<char>(0xA1 + pick(0x3F)); break;
        case 7: s += "\r\n\a\t\x7F\x0C"[pick(6)]; break;
        case 8: s += "\x1b[" + std::to_string(pick(30) - 2) + ";" + std::to_string(pick(90) - 2) + "H"; break;
        case 9: s += pick(2) ? "\x1b[B" : "\x1b[2D"; break;
        case 10: s += pick(3) ? "\x1b[2J" : "\x1b[J"; break;
        case 11: {
            static const char* const sgr[] = {"0", "32", "33", "35", "36", "37", "4;37", "5;37", "", "1;31;42", "38;5;200", "99999"};
            s += std::string("\x1b[") + sgr[pick(12)] + "m";
            break;
        }
        case 12: s += pick(2) ? (pick(2) ? "\x1b[?7h" : "\x1b[?25h") : (pick(2) ? "\x1b[?7l" : "\x1b[?25l"); break;
        case 13: s += pick(2) ? "\x1b[12;99999999999R" : "\x1b]0;x\a"; break;
        case 14: s += pick(2) ? "\x1b" : "\x1b[1"; break;  // cut short by what follows
        default: s += static_cast<char>(pick(256)); break;
        }
    }
    return s;
}

struct Mode {
    RenderCharset charset;
    AmbiguousWidth width;
    const char* name;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<Stream> streams;
    const bool each = argc > 1 && std::string(argv[1]) == "--each";
    for (int i = each ? 2 : 1; i < argc; ++i) read_golden(argv[i], streams);
    std::mt19937 random(20);
    for (int i = 0; i < 600; ++i) streams.push_back({"generated-" + std::to_string(i), generated(random)});

    const struct {
        RenderCharset charset;
        const char* name;
    } charsets[] = {{RenderCharset::utf8, "utf8"}, {RenderCharset::shift_jis, "sjis"}, {RenderCharset::euc_jp, "euc"}};
    const struct {
        AmbiguousWidth width;
        const char* name;
    } widths[] = {{AmbiguousWidth::narrow, "narrow"}, {AmbiguousWidth::wide, "wide"}, {AmbiguousWidth::unknown, "unknown"}};
    for (const Stream& stream : streams) {
        std::string all;
        const auto* data = reinterpret_cast<const std::uint8_t*>(stream.bytes.data());
        for (const auto& c : charsets)
            for (const auto& w : widths)
                for (bool colour : {true, false})
                    for (const char* feed : {"whole", "bytewise", "pieces"}) {
                        Collect out;
                        RenderOptions options;
                        options.colour = colour;
                        Renderer renderer(out, c.charset, w.width, options);
                        const std::string f = feed;
                        std::mt19937 cuts(static_cast<unsigned>(stream.bytes.size()));
                        for (std::size_t at = 0; at < stream.bytes.size();) {
                            std::size_t n = stream.bytes.size() - at;
                            if (f == "bytewise") n = 1;
                            if (f == "pieces") n = std::min<std::size_t>(n, 1 + cuts() % 40);
                            renderer.write(std::span(data + at, n));
                            at += n;
                        }
                        const auto at = renderer.cursor();
                        const std::string rendered = out.bytes;
                        out.bytes.clear();
                        renderer.repaint();
                        char line[256];
                        std::snprintf(line, sizeof line, "%s %s %s %s %s %016llx %zu %d;%d repaint %016llx %zu\n",
                                      stream.name.c_str(), c.name, w.name, colour ? "colour" : "plain", feed,
                                      static_cast<unsigned long long>(fnv(rendered)), rendered.size(), at.row, at.col,
                                      static_cast<unsigned long long>(fnv(out.bytes)), out.bytes.size());
                        if (each) std::fputs(line, stdout);
                        all += line;
                    }
        if (!each) std::printf("%s %016llx\n", stream.name.c_str(), static_cast<unsigned long long>(fnv(all)));
    }
    return 0;
}
