// The age-group question in the verdict screen's search box and the reference tables
// typed into its bottom box.
#include <span>

#include "console/screen.hpp"
#include "content/age_tables.hpp"
#include "diagnosis/diagnosis.hpp"

Next age_group_prompt(Session& session, int) {
    Console& console = session.console;
    type_lines(console, content::age_group_question);
    const std::uint8_t key = console.read_key();
    for (std::size_t i = 0; i < content::age_group_keys.size(); ++i)
        if (content::age_group_keys[i].key == key) return Next{age_table, static_cast<int>(i)};
    console.beep();
    return to(Route::main_menu);
}

Next age_table(Session& session, int choice) {
    type_lines(session.console, content::age_group_keys.at(static_cast<std::size_t>(choice)).choice);
    return to(Route::work_finished_prompt);
}
