// A real terminal emulator (libvterm) behind the ByteOutput seam: what the renderer sends
// lands on its screen, and tests read cells, attributes and the cursor back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vterm.h>

#include "console/console.hpp"

class VirtualTerminal final : public ByteOutput {
public:
    VirtualTerminal(int rows, int cols) : vt_(vterm_new(rows, cols)) {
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

    VTerm* vt_;
    VTermScreen* screen_;
};
