// The main menu, the hub of every run, and the closing page behind its "z".
#include "console/screen.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"
#include "reading/reading.hpp"
#include "shell/shell.hpp"

namespace {

using content::MenuChoice;

// What each menu choice leads to.
Next chosen(Session& session, MenuChoice choice) {
    // Four of the choices return from inside the switch; closing_page breaks out to the return
    // below it, where a value that no case names would end up too.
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
        break;
    }
    return Next::to(closing_page, session.console);
}

}  // namespace

// Handles one key per call: the choice's screen, or this menu again after a refused key, goes back
// as a Next, so repeated wrong keys do not nest calls.
Next main_menu(Session& session) {
    Console& console = session.console;
    // Done on each arrival, even after a refused key, so question 1 starts with no answers left
    // from an earlier diagnosis.
    session.answers.clear();
    if (!draw(console, content::main_menu_layout)) return end_program();
    ScreenNote(true).layout(content::main_menu_layout).keys(content::menu_keys, KeyDoes::choose).tell();
    const MenuChoice* choice = find_choice(content::menu_keys, console.read_key());
    // The pointer is null for a key that is not in menu_keys, so this test has to come before the
    // dereference below.
    if (choice == nullptr) {
        console.beep();
        tell_key_refused();
        return Next::to(main_menu, session);
    }
    return chosen(session, *choice);
}

// Has no route back to the menu: closing_key or a failed draw ends the run, and another key brings
// this page again, without the menu's beep.
Next closing_page(Console& console) {
    if (!draw(console, content::closing_layout)) return end_program();
    ScreenNote(true)
        .text(Reading::prose, content::closing_text)
        .text(Reading::prompt, content::closing_prompt)
        .key(content::closing_key, KeyDoes::end_run)
        .tell();
    if (console.read_key() == content::closing_key) return end_program();
    tell_key_refused();
    return Next::to(closing_page, console);
}
