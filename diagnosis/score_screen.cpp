// The score screen after the last question, the verdict each search number leads to, and
// the preliminary message typed under the score.
#include <cstddef>
#include <cstdint>

#include "console/screen.hpp"
#include "content/results.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"
#include "vocabulary/sequences.hpp"

// Valid for 0 to 21, one row per possible sum; at() throws for anything else. The reference is
// into the constant table, so callers may keep it.
const ResultRow& result_row(int search_number) {
    return content::result_table.at(static_cast<std::size_t>(search_number));
}

Next report_search_number(Session& session) {
    Console& console = session.console;
    int search_number = 0;
    // Slots count from 1. Seven answers of at most 3 give at most 21, which fits both the result
    // table and the 16-bit number drawn below.
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) search_number += session.answers.get(slot);
    // In the rendition in force: the layout sets no attribute.
    if (!draw(console, content::score_screen, static_cast<std::int16_t>(search_number))) return end_program();
    const Text score[] = {content::score_lead, content::score_tail};
    ScreenNote(true)
        .line(Reading::prose, score, search_number, 1)
        .text(Reading::prose, content::score_report)
        .text(Reading::prompt, content::score_return_prompt)
        .key(seq::CR, KeyDoes::go_on)
        .tell();
    if (!await_return(console)) return end_program();
    return Next::to(select_result, console, search_number);
}

// Only chooses the path and draws nothing: an empty message goes straight to the verdict, any
// other is announced first.
Next select_result(Console& console, int search_number) {
    const ResultRow& row = result_row(search_number);
    if (row.preliminary_message.empty()) return Next::to(result_screen, console, row.category);
    return Next::to(announce_result, console, search_number);
}

// Takes the number rather than the row, and looks up both the message and the category again.
Next announce_result(Console& console, int search_number) {
    const ResultRow& row = result_row(search_number);
    const Placement& at = content::preliminary_message_place;
    type_at(console, at.attr, at.pos, row.preliminary_message);
    const PlacedText& prompt = content::second_return_prompt;
    show_at(console, prompt.attr, prompt.pos, prompt.text);
    ScreenNote(false)
        .text(Reading::prose, at.pos, at.attr, row.preliminary_message)
        .text(Reading::prompt, prompt.pos, prompt.attr, prompt.text)
        .key(seq::CR, KeyDoes::go_on)
        .tell();
    // The verdict waits for this second Return, so the message can be read first.
    if (!await_return(console)) return end_program();
    return Next::to(result_screen, console, row.category);
}
