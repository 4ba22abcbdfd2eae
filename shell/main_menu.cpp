// The main menu, the hub of every run, and the closing page behind its "z".
#include "console/screen.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "diagnosis/diagnosis.hpp"
#include "reading/reading.hpp"
#include "shell/shell.hpp"

namespace {

using content::MenuChoice;

// What each menu choice leads to.
Next chosen(Session& session, MenuChoice choice) {
    switch (choice) {
    case MenuChoice::self_diagnosis:
        return Next::to(ask_question, session, 1);
    case MenuChoice::younger_page:
        return Next::to(reference_page, session.console, ReferencePage::younger);
    case MenuChoice::middle_aged_page:
        return Next::to(reference_page, session.console, ReferencePage::middle_aged);
    case MenuChoice::older_page:
        return Next::to(reference_page, session.console, ReferencePage::older);
    case MenuChoice::closing_page:
        // The closing page shares the return after the switch, so the function still returns a
        // screen there if no case has returned one.
        break;
    }
    return Next::to(closing_page, session.console);
}

}  // namespace

Next main_menu(Session& session) {
    Console& console = session.console;
    // Answers are wiped on every entry, before drawing, so a self-diagnosis begun from here starts
    // with none kept from an earlier one.
    session.answers.clear();
    if (!draw(console, content::main_menu_layout)) return end_program();
    const MenuChoice* choice = find_choice(content::menu_keys, console.read_key());
    // A key that is not in the table rings the bell and hands back this same screen, so the menu
    // is drawn afresh without one call nesting in another.
    if (choice == nullptr) {
        console.beep();
        return Next::to(main_menu, session);
    }
    return chosen(session, *choice);
}

// Any key but the closing key draws the page again, without a bell.
Next closing_page(Console& console) {
    if (!draw(console, content::closing_layout)) return end_program();
    if (console.read_key() == content::closing_key) return end_program();
    return Next::to(closing_page, console);
}
