// The two prompts that move the user on between screens.
#include "content/menu.hpp"
#include "shell/screens.hpp"

bool await_return(Console& console) { return console.read_key() == '\r'; }

Next work_finished_prompt(Session& session, int) {
    Console& console = session.console;
    console.set_attributes(0);
    console.move_to(24, 10);
    console.write_text(content::work_finished_text);
    if (console.read_significant_key() == 'w') return Next{main_menu};
    return Next{work_finished_prompt};  // the same prompt again, at the same place, no bell
}
