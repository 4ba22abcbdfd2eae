// The age-group question in the verdict screen's search box and the reference tables
// typed into its bottom box.
#include <span>

#include "console/screen.hpp"
#include "content/age_tables.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"

Next age_group_prompt(Console& console) {
    type_lines(console, content::age_group_question);
    ScreenNote(false)
        .texts(Reading::lines, content::age_group_question)
        .keys(content::age_group_keys, KeyDoes::choose)
        .tell();
    const std::span<const PlacedText>* table = find_choice(content::age_group_keys, console.read_key());
    if (table != nullptr) return Next::to(age_table, console, *table);
    console.beep();
    tell_key_refused();
    return Next::to(Route::main_menu);
}

Next age_table(Console& console, std::span<const PlacedText> table) {
    type_lines(console, table);
    ScreenNote(false).texts(Reading::lines, table).tell();
    return Next::to(Route::work_finished_prompt);
}
