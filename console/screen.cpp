#include "console/screen.hpp"

#include <cstddef>

#include "console/sequences.hpp"
#include "content/frame.hpp"

void show_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text) {
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    console.write_text(text);
}

void type_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text) {
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        console.write_byte(static_cast<std::uint8_t>(text[i]));
        console.write_byte(static_cast<std::uint8_t>(text[i + 1]));
        console.pause();
    }
}

namespace {

void horizontal_edge(Console& console, std::int16_t width) {
    console.write_text(content::frame_corner);
    for (int i = 0; i < width - 2; ++i) console.write_text(content::frame_horizontal);
    console.write_text(content::frame_corner);
}

// One side, top to bottom: each piece, then down a row and back under its left half.
void vertical_side(Console& console, std::int16_t height) {
    for (int i = 0; i < height - 2; ++i) {
        console.write_text(content::frame_vertical);
        console.cursor_down(1);
        console.cursor_back(2);
    }
}

}  // namespace

bool draw_frame(Console& console, const AttrSpec& attr, ScreenPos pos, std::int16_t height,
                std::int16_t width) {
    if (height <= 2 || width <= 2) return false;
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    horizontal_edge(console, width);
    console.cursor_down(1);
    console.cursor_back(2);
    vertical_side(console, height);
    console.move_to(static_cast<std::int16_t>(pos.row + 1), pos.col);
    vertical_side(console, height);
    horizontal_edge(console, width);
    return true;
}

void fresh_page(Console& console, const AttrSpec& attr) {
    console.clear_screen();
    console.move_to(1, 5);
    console.set_attributes(attr);
}

void send_entry_control(Console& console) {
    console.write_byte(seq::ESC);
    console.write_text(seq::entry_control);
}

void send_exit_control(Console& console) {
    console.write_byte(seq::ESC);
    console.write_text(seq::exit_control);
}
