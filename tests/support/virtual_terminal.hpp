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

class VirtualTerminal final : public ByteOutput {
public:
    VirtualTerminal(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VirtualTerminal() override { vterm_free(vt_); }
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    void write(std::span<const std::uint8_t> bytes) override {
        vterm_input_write(vt_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        received += std::string(bytes.begin(), bytes.end());
    }

    // 1-based, as the screens count.
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }

    // The character in a cell as UTF-8 ("" for the right half of a wide one or nothing).
    std::string text(int row, int col) const { return utf8(cell(row, col).chars[0]); }

    bool right_half(int row, int col) const { return cell(row, col).chars[0] == 0xFFFFFFFFu; }

    // The characters from col on, over columns cells, wide ones counted twice.
    std::string text(int row, int col, int columns) const {
        std::string s;
        for (int c = col; c < col + columns; ++c) {
            VTermScreenCell cl = cell(row, c);
            if (cl.chars[0] == 0xFFFFFFFFu) continue;  // right half of a wide character
            s += cl.chars[0] == 0 ? std::string(" ") : utf8(cl.chars[0]);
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
    // under it its attributes.
    std::vector<std::string> screen() const {
        std::vector<std::string> lines;
        for (int row = 1; row <= rows_; ++row) {
            lines.push_back(text(row, 1, cols_));
            lines.push_back(attributes(row));
        }
        return lines;
    }

    std::string received;

private:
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
