// A real terminal emulator (libvterm) behind the ByteOutput seam: what the renderer sends
// lands on its screen, and tests read cells, attributes and the cursor back.
#pragma once

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <vterm.h>

#include "console/console.hpp"
#include "terminal/renderer.hpp"
#include "console/typing_pacer.hpp"
#include "diagnosis/answer_store.hpp"
#include "shell/shell.hpp"
#include "support/memory_console.hpp"

// libvterm shows East Asian ambiguous characters one column wide. With ambiguous_wide it
// stands in for a terminal that shows them two columns wide (xterm -cjk_width, mlterm in
// a Japanese locale): each reaches libvterm as a stand-in from a plane it shows two
// columns wide (U+20000 on), and reads back as itself.
class VirtualTerminal final : public ByteOutput {
public:
    VirtualTerminal(int rows, int cols, bool ambiguous_wide = false)
        : rows_(rows), cols_(cols), ambiguous_wide_(ambiguous_wide), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VirtualTerminal() override { vterm_free(vt_); }
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    void write(std::span<const std::uint8_t> bytes) override {
        received += std::string(bytes.begin(), bytes.end());
        if (!ambiguous_wide_) {
            vterm_input_write(vt_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return;
        }
        // Whole UTF-8 sequences only: a piece may end inside one.
        std::string in = partial_ + std::string(bytes.begin(), bytes.end());
        partial_.clear();
        std::string out;
        for (std::size_t i = 0; i < in.size();) {
            const auto lead = static_cast<unsigned char>(in[i]);
            const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (i + length > in.size()) {
                partial_ = in.substr(i);
                break;
            }
            std::uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3F);
            if (length == 3 && ambiguous()[cp]) out += utf8(stand_in_plane + cp);
            else out.append(in, i, length);
            i += length;
        }
        vterm_input_write(vt_, out.data(), out.size());
    }

    // 1-based, as the screens count.
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }

    // The character in a cell as UTF-8 ("" for the right half of a wide one or nothing).
    std::string text(int row, int col) const { return shown(cell(row, col).chars[0]); }

    bool right_half(int row, int col) const { return cell(row, col).chars[0] == 0xFFFFFFFFu; }

    // The characters from col on, over columns cells, wide ones counted twice.
    std::string text(int row, int col, int columns) const {
        std::string s;
        for (int c = col; c < col + columns; ++c) {
            VTermScreenCell cl = cell(row, c);
            if (cl.chars[0] == 0xFFFFFFFFu) continue;  // right half of a wide character
            s += cl.chars[0] == 0 ? std::string(" ") : shown(cl.chars[0]);
        }
        return s;
    }

    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return VTermPos{pos.row + 1, pos.col + 1};
    }

    // The foreground colour index of a cell (-1 for the default colour).
    int foreground(int row, int col) const {
        VTermScreenCell c = cell(row, col);
        if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.fg)) return -1;
        return c.fg.indexed.idx;
    }

    // One letter a cell for what its attributes show: the foreground colour (k r g y b m c
    // w, or "." for the terminal's default), upper case when underlined, "*" when
    // blinking. A blank cell shows only an underline ("_"), else "."; the right half of a
    // wide character has the letter of its left half.
    std::string attributes(int row) const {
        static constexpr std::string_view colours = "krgybmcw";
        std::string letters;
        for (int col = 1; col <= cols_; ++col) {
            if (right_half(row, col) && !letters.empty()) {
                letters += letters.back();
                continue;
            }
            const VTermScreenCell c = cell(row, col);
            const bool blank = c.chars[0] == 0 || c.chars[0] == ' ';
            const int fg = foreground(row, col);
            char letter = fg >= 0 && fg < 8 && !blank ? colours[static_cast<std::size_t>(fg)] : '.';
            if (c.attrs.underline != 0) letter = letter == '.' ? '_' : static_cast<char>(std::toupper(letter));
            if (c.attrs.blink != 0 && !blank) letter = '*';
            letters += letter;
        }
        return letters;
    }

    // The whole screen as tests/golden/screens.txt records it: each row's characters, then
    // under it its attributes; of the first columns only, when given.
    std::vector<std::string> screen(int columns = 0) const {
        const int shown_columns = columns > 0 ? columns : cols_;
        std::vector<std::string> lines;
        for (int row = 1; row <= rows_; ++row) {
            lines.push_back(text(row, 1, shown_columns));
            lines.push_back(attributes(row).substr(0, static_cast<std::size_t>(shown_columns)));
        }
        return lines;
    }

    std::string received;

private:
    static constexpr std::uint32_t stand_in_plane = 0x20000;

    // The characters the renderer counts ambiguous: those of its glyph table.
    static const std::vector<bool>& ambiguous() {
        static const std::vector<bool> set = [] {
            std::vector<bool> set(0x10000);
            for (const Glyph& g : glyphs::table) {
                if (!is_ambiguous(g) || g.length != 3) continue;
                const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(g.utf8[i])); };
                set[(b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)] = true;
            }
            return set;
        }();
        return set;
    }

    std::string shown(std::uint32_t cp) const {
        if (ambiguous_wide_ && cp >= stand_in_plane && cp < stand_in_plane + 0x10000) cp -= stand_in_plane;
        return utf8(cp);
    }

    static std::string utf8(std::uint32_t cp) {
        std::string s;
        if (cp == 0 || cp == 0xFFFFFFFFu) return s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    }

    int rows_, cols_;
    bool ambiguous_wide_;
    std::string partial_;
    VTerm* vt_;
    VTermScreen* screen_;
};

// A run on scripted keys whose output goes through the renderer to the emulator, keys
// echoed as on a terminal, with no typing pauses.
struct RenderedRun {
    VirtualTerminal vt;
    Renderer renderer;
    ScriptedKeys keys;
    NoPause pacer;
    Console console;
    RunOutcome outcome{};

    RenderedRun(int rows, int cols, std::string_view script, AmbiguousWidth ambiguous = AmbiguousWidth::narrow)
        : vt(rows, cols), renderer(vt, Charset::utf8, ambiguous), keys(script),
          console(renderer, keys, pacer, /*echo=*/true) {
        outcome = run_session(console);
    }
};
