#include "terminal/notice_lines.hpp"

#include <algorithm>
#include <array>

namespace {

struct Piece {
    std::size_t length = 1;
    int columns = 1;
    bool blank = false;
    bool no_start = false;  // never begins a line
    bool no_end = false;    // never ends one
};

struct Kinsoku {
    std::array<std::string_view, 6> no_start;
    std::array<std::string_view, 3> no_end;
};

// "。", "、", "，", "．", "）", "」" and "（", "「", "『" in each character set.
constexpr Kinsoku utf8_kinsoku{{"\u3002", "\u3001", "\uFF0C", "\uFF0E", "\uFF09", "\u300D"}, {"\uFF08", "\u300C", "\u300E"}};
constexpr Kinsoku sjis_kinsoku{{"\x81\x42", "\x81\x41", "\x81\x43", "\x81\x44", "\x81\x6A", "\x81\x76"},
                               {"\x81\x69", "\x81\x75", "\x81\x77"}};
constexpr Kinsoku euc_kinsoku{{"\xA1\xA3", "\xA1\xA2", "\xA1\xA4", "\xA1\xA5", "\xA1\xCB", "\xA1\xD7"},
                              {"\xA1\xCA", "\xA1\xD6", "\xA1\xD8"}};

const Kinsoku& kinsoku(Charset charset) {
    switch (charset) {
    case Charset::shift_jis:
        return sjis_kinsoku;
    case Charset::euc_jp:
        return euc_kinsoku;
    case Charset::utf8:
        break;
    }
    return utf8_kinsoku;
}

Piece piece_at(std::string_view text, std::size_t at, Charset charset) {
    const auto b = static_cast<unsigned char>(text[at]);
    Piece p;
    if (b < 0x80) {
        p.blank = b == ' ';
        p.no_start = b == ')' || b == ',' || b == '.' || b == ';';
        p.no_end = b == '(';
        return p;
    }
    switch (charset) {
    case Charset::utf8:
        p.length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // Half-width katakana (U+FF61 to U+FF9F) and what two bytes hold are one column.
        p.columns = p.length < 3 ? 1 : 2;
        if (p.length == 3 && at + 1 < text.size() && b == 0xEF) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            const auto third = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : 0;
            if ((second == 0xBD && third >= 0xA1) || second == 0xBE) p.columns = 1;
        }
        break;
    case Charset::shift_jis:
        if (b >= 0xA1 && b <= 0xDF) break;
        p.length = 2;
        p.columns = 2;
        break;
    case Charset::euc_jp:
        p.length = b == 0x8F ? 3 : 2;
        p.columns = b == 0x8E ? 1 : 2;
        break;
    }
    p.length = std::min(p.length, text.size() - at);
    const std::string_view bytes = text.substr(at, p.length);
    const Kinsoku& k = kinsoku(charset);
    p.no_start = std::find(k.no_start.begin(), k.no_start.end(), bytes) != k.no_start.end();
    p.no_end = std::find(k.no_end.begin(), k.no_end.end(), bytes) != k.no_end.end();
    return p;
}

// Between two characters with nothing between them: only between Japanese ones.
bool may_break_between(const Piece& before, const Piece& after) {
    return before.columns == 2 && after.columns == 2 && !before.no_end && !after.no_start;
}

// Whether the word (between blanks) around at is Japanese characters only: one with a
// bracket, a letter or a digit in it, such as "(いまは", stays whole.
bool japanese_word(std::string_view text, std::size_t at, Charset charset) {
    std::size_t begin = text.rfind(' ', at);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    for (std::size_t i = begin; i < text.size() && text[i] != ' ';) {
        const Piece p = piece_at(text, i, charset);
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
            const Piece p = piece_at(text, i, charset);
            if (p.blank) {
                // A blank ends a line and begins none, and what stood before it may end one.
                if (!first && !before.no_end) {
                    break_end = i;
                    break_next = i + 1;
                }
            } else if (!first && may_break_between(before, p) && japanese_word(text, i, charset)) {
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
            before = piece_at(text, i, charset);
            i += before.length;
        }
        while (i < text.size()) {
            const Piece p = piece_at(text, i, charset);
            if (p.blank || (may_break_between(before, p) && japanese_word(text, i, charset))) break;
            before = p;
            i += p.length;
        }
        at = i;
    }
    return count;
}
