/*
 * Draws screens by sending text, frames and control sequences to a Console. A layout is a list of
 * steps that draw() runs in order, mostly through the helpers defined before it. Nothing is kept
 * here between calls: the shared state is the console's own cursor and attributes. Each step
 * leaves them as they stand when it ends, and a plain write, number or new line carries on from
 * there, so reordering steps changes the picture.
 */
#include "console/screen.hpp"

#include <cstddef>

#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

void show_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text) {
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    console.write_text(text);
}

void type_at(Console& console, const AttrSpec& attr, ScreenPos pos, Text text) {
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    // Two bytes go out before each pause, so a two-byte character is never held up halfway. An odd
    // last byte is not sent, and an empty text only sets the attributes and moves the cursor.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        console.write_byte(static_cast<Byte>(text[i]));
        console.write_byte(static_cast<Byte>(text[i + 1]));
        console.pause();
    }
}

namespace {

// The pieces every frame is drawn from, two columns wide each.
constexpr Text frame_corner = sjis::corner;
constexpr Text frame_horizontal = sjis::frame_horizontal;
constexpr Text frame_vertical = sjis::frame_vertical;

void horizontal_edge(Console& console, std::int16_t width) {
    console.write_text(frame_corner);
    // The width counts two-column pieces, corners included: 10 gives 1 + 8 + 1 pieces, 20 columns.
    for (int i = 0; i < width - 2; ++i) console.write_text(frame_horizontal);
    console.write_text(frame_corner);
}

// One side, top to bottom: each piece, then down a row and back under its left half.
void vertical_side(Console& console, std::int16_t height) {
    // The corners take the other two rows. The cursor ends one row below the last piece, on the
    // row of the bottom edge.
    for (int i = 0; i < height - 2; ++i) {
        console.write_text(frame_vertical);
        console.cursor_down(1);
        console.cursor_back(2);
    }
}

}  // namespace

bool draw_frame(Console& console, const AttrSpec& attr, ScreenPos pos, std::int16_t height,
                std::int16_t width) {
    // Refused before anything is sent, so the cursor and attributes stay as they were.
    if (height <= 2 || width <= 2) return false;
    console.set_attributes(attr);
    console.move_to(pos.row, pos.col);
    horizontal_edge(console, width);
    console.cursor_down(1);
    // Back onto the left half of the right-hand piece: from column 1 with width 10 the edge ends
    // with the cursor at column 21, and the right side starts at 19.
    console.cursor_back(2);
    vertical_side(console, height);
    console.move_to(static_cast<std::int16_t>(pos.row + 1), pos.col);
    vertical_side(console, height);
    // No move is needed, because the left side has just left the cursor at the bottom left corner.
    horizontal_edge(console, width);
    return true;
}

void fresh_page(Console& console, const Placement& page) {
    console.clear_screen();
    // The move must follow the clear, which itself sends the cursor to row 1, column 1.
    console.move_to(page.pos.row, page.pos.col);
    console.set_attributes(page.attr);
}

void send_entry_control(Console& console) {
    console.write_byte(seq::ESC);
    console.write_text(seq::entry_control.after_escape());
}

void send_exit_control(Console& console) {
    console.write_byte(seq::ESC);
    console.write_text(seq::exit_control.after_escape());
}

void type_lines(Console& console, std::span<const PlacedText> lines) {
    for (const PlacedText& line : lines) type_at(console, line.attr, line.pos, line.text);
}

bool draw(Console& console, std::span<const Step> layout, std::int16_t number) {
    for (const Step& step : layout) {
        switch (step.kind) {
        case StepKind::clear:
            console.clear_screen();
            break;
        case StepKind::attributes:
            console.set_attributes(step.attr);
            break;
        case StepKind::move:
            console.move_to(step.pos.row, step.pos.col);
            break;
        case StepKind::write:
            console.write_text(step.text);
            break;
        case StepKind::new_line:
            console.new_line();
            break;
        case StepKind::number:
            // Every number step in a layout prints this same argument.
            console.write_number(number);
            break;
        case StepKind::bell:
            console.beep();
            break;
        case StepKind::entry_control:
            send_entry_control(console);
            break;
        case StepKind::exit_control:
            send_exit_control(console);
            break;
        case StepKind::frame:
            // A frame that is too small ends the drawing here: earlier steps stay on the screen
            // and later ones are not run.
            if (!draw_frame(console, step.attr, step.pos, step.height, step.width)) return false;
            break;
        case StepKind::show:
            show_at(console, step.attr, step.pos, step.text);
            break;
        case StepKind::type:
            type_at(console, step.attr, step.pos, step.text);
            break;
        }
    }
    return true;
}
