// The score screen, the result table and the preliminary messages.
#include <cstdint>
#include <span>

#include "console/screen.hpp"
#include "content/results.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"
#include "vocabulary/sequences.hpp"

namespace {

// A screen written from where the cursor stands, with the number it reports.
void write_report(Console& console, std::span<const content::ReportStep> steps, int number) {
    using content::ReportStepKind;
    // Steps run strictly in table order, and text lands wherever the previous step left the
    // cursor, so reordering the table changes the screen.
    for (const content::ReportStep& step : steps) {
        switch (step.kind) {
        case ReportStepKind::clear:
            console.clear_screen();
            break;
        case ReportStepKind::bell:
            console.beep();
            break;
        case ReportStepKind::new_line:
            console.new_line();
            break;
        case ReportStepKind::write:
            console.write_text(step.text);
            break;
        case ReportStepKind::number:
            // The narrowing loses nothing for a search number, which is at most 21.
            console.write_number(static_cast<std::int16_t>(number));
            break;
        }
    }
}

}  // namespace

// The index is the search number itself, so row 0 belongs to a run answered with all zeros. A
// number above 21 or below 0 throws.
const ResultRow& result_row(int search_number) {
    return content::result_table.at(static_cast<std::size_t>(search_number));
}

Next report_search_number(Session& session) {
    Console& console = session.console;
    int search_number = 0;
    // Reads the slots without changing them. Answers 3, 0, 2, 1, 0, 0, 1 give search number 7,
    // which selects the eighth row.
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) search_number += session.answers.get(slot);
    write_report(console, content::score_screen, search_number);  // in the rendition in force
    const Text score[] = {content::score_lead, content::score_tail};
    ScreenNote(true)
        .line(Reading::prose, score, search_number, 1)
        .text(Reading::prose, content::score_report)
        .text(Reading::prompt, content::score_return_prompt)
        .key(seq::CR, KeyDoes::go_on)
        .tell();
    // A false result ends the run here, before any verdict is chosen.
    if (!await_return(console)) return end_program();
    return Next::to(select_result, console, search_number);
}

Next select_result(Console& console, int search_number) {
    const ResultRow& row = result_row(search_number);
    // The empty message is the table's mark for no announcement, so filling one in adds a second
    // Return before that verdict.
    if (row.preliminary_message.empty()) return Next::to(result_screen, console, row.category);
    return Next::to(announce_result, console, search_number);
}

// Reached only for rows with a message. It adds to the score screen without erasing it, so the
// score stays in view.
Next announce_result(Console& console, int search_number) {
    const ResultRow& row = result_row(search_number);
    const Placement& at = content::preliminary_message_place;
    // The message is typed out in full before the prompt appears, so the prompt for Return comes
    // last.
    type_at(console, at.attr, at.pos, row.preliminary_message);
    const PlacedText& prompt = content::second_return_prompt;
    show_at(console, prompt.attr, prompt.pos, prompt.text);
    ScreenNote(false)
        .text(Reading::prose, at.pos, at.attr, row.preliminary_message)
        .text(Reading::prompt, prompt.pos, prompt.attr, prompt.text)
        .key(seq::CR, KeyDoes::go_on)
        .tell();
    if (!await_return(console)) return end_program();
    return Next::to(result_screen, console, row.category);
}
