// The prompt on the bottom row that moves the user on to the menu.
#include "console/screen.hpp"
#include "content/menu.hpp"
#include "flow/notes.hpp"
#include "shell/shell.hpp"

Next work_finished_prompt(Console& console) {
    if (!draw(console, content::work_finished_layout)) return end_program();
    ScreenNote(false)
        .text(Reading::prompt, content::work_finished_text)
        .key(content::work_finished_key, KeyDoes::to_menu)
        .tell();
    if (console.read_significant_key() == content::work_finished_key) return Next::to(Route::main_menu);
    tell_key_refused();
    return Next::to(work_finished_prompt, console);  // the same prompt again, at the same place, no bell
}
