// The main menu, the hub of every run, and the closing page behind its "z".
#include "console/screen.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "diagnosis/diagnosis.hpp"
#include "reading/reading.hpp"
#include "shell/screens.hpp"

Next main_menu(Session& session, int) {
    Console& console = session.console;
    send_entry_control(console);
    console.clear_screen();
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) session.answers.set(slot, 0);
    console.set_attributes(0);
    if (!draw_frame(console, 36, {1, 1}, 23, 30)) return end_program();
    show_at(console, 37, {1, 15}, content::menu_title);
    if (!draw_frame(console, 36, {3, 11}, 3, 18)) return end_program();
    for (const PlacedText& item : content::menu_items) type_at(console, item.attr, item.pos, item.text);

    switch (console.read_key()) {
    case 'a':
        return Next{ask_question, 1};
    case 'b':
        return Next{reference_page, static_cast<int>(ReferencePage::younger)};
    case 'c':
        return Next{reference_page, static_cast<int>(ReferencePage::middle_aged)};
    case 'd':
        return Next{reference_page, static_cast<int>(ReferencePage::older)};
    case 'z':
        return Next{closing_page};
    default:
        console.beep();
        return Next{main_menu};
    }
}

Next closing_page(Session& session, int) {
    Console& console = session.console;
    console.set_attributes(0);
    console.clear_screen();
    console.write_text(content::closing_text);  // from the top-left cell the erase left
    console.beep();
    send_exit_control(console);
    console.move_to(23, 10);
    console.write_text(content::closing_prompt);
    if (console.read_key() == 'm') return end_program();
    return Next{closing_page};
}
