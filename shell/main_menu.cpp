// The main menu, the hub of every run, and the closing page behind its "z".
#include <array>

#include "console/screen.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "diagnosis/diagnosis.hpp"
#include "reading/reading.hpp"
#include "shell/shell.hpp"

namespace {

using content::MenuChoice;

struct MenuRoute {
    MenuChoice choice;
    Next next;
};

// What each menu choice leads to.
constexpr std::array<MenuRoute, content::menu_keys.size()> menu_routes{{
    {MenuChoice::self_diagnosis, {ask_question, 1}},
    {MenuChoice::younger_page, {reference_page, static_cast<int>(ReferencePage::younger)}},
    {MenuChoice::middle_aged_page, {reference_page, static_cast<int>(ReferencePage::middle_aged)}},
    {MenuChoice::older_page, {reference_page, static_cast<int>(ReferencePage::older)}},
    {MenuChoice::closing_page, {closing_page}},
}};

constexpr bool every_choice_routed() {
    for (std::size_t i = 0; i < menu_routes.size(); ++i)
        if (static_cast<std::size_t>(menu_routes[i].choice) != i) return false;
    return true;
}
static_assert(every_choice_routed(), "menu_routes lists each MenuChoice once, in order");

}  // namespace

Next main_menu(Session& session, int) {
    Console& console = session.console;
    session.answers.clear();
    if (!draw(console, content::main_menu_layout)) return end_program();
    const MenuChoice* choice = find_choice(content::menu_keys, console.read_key());
    if (choice == nullptr) {
        console.beep();
        return Next{main_menu};
    }
    return menu_routes[static_cast<std::size_t>(*choice)].next;
}

Next closing_page(Session& session, int) {
    Console& console = session.console;
    if (!draw(console, content::closing_layout)) return end_program();
    if (console.read_key() == content::closing_key) return end_program();
    return Next{closing_page};
}
