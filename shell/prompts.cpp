// The prompt on the bottom row that moves the user on to the menu.
#include "console/screen.hpp"
#include "content/menu.hpp"
#include "shell/shell.hpp"

Next work_finished_prompt(Console& console) {
    if (!draw(console, content::work_finished_layout)) return end_program();
    if (console.read_significant_key() == content::work_finished_key) return Next::to(Route::main_menu);
    return Next::to(work_finished_prompt, console);  // the same prompt again, at the same place, no bell
}
