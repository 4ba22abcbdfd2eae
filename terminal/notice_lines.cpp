#include "terminal/notice_lines.hpp"

#include <algorithm>
#include <array>

#include "terminal/encoder.hpp"
#include "terminal/glyphs.hpp"
#include "vocabulary/charset.hpp"

namespace {

struct Piece {
    std::size_t length = 1;
    int columns = 1;
    bool blank = false;
    bool no_start = false;  // never begins a line
    bool no_end = false;    // never ends one
};

// A character's bytes in the notice's character set.
struct Encoded {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
};

// The characters no line begins with, "。", "、", "，", "．", "）" and "」", and those no line
// ends with, "（", "「" and "『", as Shift-JIS codes; in the notice's set they are what the
// encoder makes of them.
struct Code {
    Byte lead, trail;
};
constexpr std::array<Code, 6> no_start_codes{
    {{0x81, 0x42}, {0x81, 0x41}, {0x81, 0x43}, {0x81, 0x44}, {0x81, 0x6A}, {0x81, 0x76}}};
constexpr std::array<Code, 3> no_end_codes{{{0x81, 0x69}, {0x81, 0x75}, {0x81, 0x77}}};

template <std::size_t n>
std::array<Encoded, n> encoded(const std::array<Code, n>& codes, Charset charset) {
    std::array<Encoded, n> out{};
    for (std::size_t i = 0; i < n; ++i) {
        const auto [lead, trail] = codes[i];
        Byte bytes[4];
        out[i].length = encoder::put_glyph(charset, lead, trail, glyph_for(lead, trail), bytes);
        std::copy(bytes, bytes + out[i].length, out[i].bytes.begin());
    }
    return out;
}

// The notice's text, its character set, and the characters a line may not begin or end with.
struct Notice {
    Notice(std::string_view text, Charset charset)
        : text(text),
          charset(charset),
          no_start(encoded(no_start_codes, charset)),
          no_end(encoded(no_end_codes, charset)) {}
    std::string_view text;
    Charset charset;
    std::array<Encoded, no_start_codes.size()> no_start;
    std::array<Encoded, no_end_codes.size()> no_end;
};

template <std::size_t n>
bool among(std::string_view bytes, const std::array<Encoded, n>& set) {
    return std::any_of(set.begin(), set.end(), [&](const Encoded& e) { return e.view() == bytes; });
}

// The columns a character takes: one for a character of one byte in Shift-JIS (ASCII, a
// half-width katakana), two for any other; in UTF-8 one also for what two bytes hold.
int columns_of(Charset charset, std::span<const Byte> c) {
    switch (charset) {
    case Charset::utf8:
        if (c.size() < 3) return 1;
        return c.size() == 3 && utf8::is_half_width_katakana(utf8::code_point(c)) ? 1 : 2;
    case Charset::shift_jis:
        return static_cast<int>(c.size());
    case Charset::euc_jp:
        break;
    }
    return c[0] == euc::SS2 || c.size() == 1 ? 1 : 2;
}

Piece piece_at(const Notice& t, std::size_t at) {
    const auto b = static_cast<Byte>(t.text[at]);
    Piece p;
    if (b < 0x80) {
        p.blank = b == ' ';
        p.no_start = b == ')' || b == ',' || b == '.' || b == ';';
        p.no_end = b == '(';
        return p;
    }
    // A byte that begins no character is one of its own; one cut short at the end, what is left.
    p.length = std::min<std::size_t>(std::max(sequence_length(t.charset, b), 1), t.text.size() - at);
    const std::string_view bytes = t.text.substr(at, p.length);
    std::array<Byte, 4> whole{};
    std::copy(bytes.begin(), bytes.end(), whole.begin());
    p.columns = columns_of(t.charset, std::span(whole).first(p.length));
    p.no_start = among(bytes, t.no_start);
    p.no_end = among(bytes, t.no_end);
    return p;
}

// Between two characters with nothing between them: only between Japanese ones.
bool may_break_between(const Piece& before, const Piece& after) {
    return before.columns == 2 && after.columns == 2 && !before.no_end && !after.no_start;
}

// Whether the word (between blanks) around at is Japanese characters only: one with a
// bracket, a letter or a digit in it, such as "(いまは", stays whole.
bool japanese_word(const Notice& t, std::size_t at) {
    std::size_t begin = t.text.rfind(' ', at);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    for (std::size_t i = begin; i < t.text.size() && t.text[i] != ' ';) {
        const Piece p = piece_at(t, i);
        if (p.columns != 2) return false;
        i += p.length;
    }
    return true;
}

std::size_t trimmed(std::string_view text, std::size_t begin, std::size_t end) {
    while (end > begin && text[end - 1] == ' ') --end;
    return end;
}

}  // namespace

std::size_t notice_lines(std::string_view text, Charset charset, int width, std::span<NoticeLine> lines) {
    constexpr std::size_t none = std::string_view::npos;
    const Notice notice(text, charset);
    width = std::max(width, 1);
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < lines.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) break;
        const std::size_t begin = at;
        std::size_t i = at, break_end = none, break_next = none;
        int col = 0;
        Piece before;
        bool first = true, overflow = false;
        while (i < text.size()) {
            const Piece p = piece_at(notice, i);
            if (p.blank) {
                // A blank ends a line and begins none, and what stood before it may end one.
                if (!first && !before.no_end) {
                    break_end = i;
                    break_next = i + 1;
                }
            } else if (!first && may_break_between(before, p) && japanese_word(notice, i)) {
                break_end = break_next = i;
            }
            if (col + p.columns > width) {
                overflow = true;
                break;
            }
            col += p.columns;
            i += p.length;
            before = p;
            first = false;
        }
        if (!overflow) {
            lines[count++] = {begin, trimmed(text, begin, text.size())};
            break;
        }
        if (break_end != none && trimmed(text, begin, break_end) > begin) {
            lines[count++] = {begin, trimmed(text, begin, break_end)};
            at = break_next;
            continue;
        }
        // No place to break within the width: the word cut at the window's edge, and the
        // rest of it, up to where a line may begin, left out.
        lines[count++] = {begin, i};
        if (i == begin) {
            before = piece_at(notice, i);
            i += before.length;
        }
        while (i < text.size()) {
            const Piece p = piece_at(notice, i);
            if (p.blank || (may_break_between(before, p) && japanese_word(notice, i))) break;
            before = p;
            i += p.length;
        }
        at = i;
    }
    return count;
}
