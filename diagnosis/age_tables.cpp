// The age-group question in the verdict screen's search box and the reference tables
// typed into its bottom box.
#include <array>

#include "console/screen.hpp"
#include "content/age_tables.hpp"
#include "diagnosis/diagnosis.hpp"

namespace {

constexpr std::array<std::span<const PlacedText>, 3> age_tables{{
    content::age_table_1,
    content::age_table_2,
    content::age_table_3,
}};

}  // namespace

Next age_group_prompt(Session& session, int) {
    Console& console = session.console;
    type_lines(console, content::age_group_question);
    const std::uint8_t key = console.read_key();
    if (key >= '1' && key <= '3') return Next{age_table, key - '0'};
    console.beep();
    return to(Route::main_menu);
}

Next age_table(Session& session, int group) {
    type_lines(session.console, age_tables.at(static_cast<std::size_t>(group - 1)));
    return to(Route::work_finished_prompt);
}
