// The prompt on the bottom row that moves the user on to the menu.
#include "console/screen.hpp"
#include "content/menu.hpp"
#include "shell/shell.hpp"

Next work_finished_prompt(Session& session, int) {
    Console& console = session.console;
    if (!draw(console, content::work_finished_layout)) return end_program();
    if (console.read_significant_key() == content::work_finished_key) return Next{main_menu};
    return Next{work_finished_prompt};  // the same prompt again, at the same place, no bell
}
