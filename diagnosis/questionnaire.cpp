// The seven question pages: one step over a table of pages.
#include <array>
#include <cstdint>

#include "console/screen.hpp"
#include "content/questions.hpp"
#include "diagnosis/diagnosis.hpp"
#include "flow/notes.hpp"
#include "vocabulary/sequences.hpp"

namespace {

struct QuestionPage {
    Text confirmation;  // drawn on the previous page; question 1 opens with a bell instead
    Placement page;     // where the text starts once the page is erased, and its attribute
    Text text;
};

// Question N is at index N - 1. The array size follows the number of answer slots, and a row left
// out would compile as an empty page.
constexpr std::array<QuestionPage, AnswerStore::slots> question_pages{{
    {{}, content::question_page, content::question_1},
    {content::confirmation_2, content::question_page, content::question_2},
    {content::confirmation_3, content::question_page, content::question_3},
    {content::confirmation_4, content::question_page, content::question_4},
    {content::confirmation_5, content::question_page, content::question_5},
    {content::confirmation_6, content::question_page, content::question_6},
    {content::confirmation_7, content::last_question_page, content::question_7},
}};

}  // namespace

// Handles one page and returns the next step instead of calling it. The question must be 1 to 7;
// at() throws otherwise.
Next ask_question(Session& session, int question) {
    Console& console = session.console;
    const QuestionPage& page = question_pages.at(static_cast<std::size_t>(question - 1));

    if (question == 1) {
        console.beep();
    } else {
        // Position before attribute here, unlike show_at.
        const Placement& at = content::confirmation_place;
        console.move_to(at.pos.row, at.pos.col);
        console.set_attributes(at.attr);
        console.write_text(page.confirmation);
        ScreenNote(false).text(Reading::prompt, at.pos, at.attr, page.confirmation).key(seq::CR, KeyDoes::go_on).tell();
        // The previous page stays visible until Return is taken, since the erase comes only after
        // this wait. A false result ends the run.
        if (!await_return(console)) return end_program();
    }
    fresh_page(console, page.page);
    console.write_text(page.text);
    const PlacedText& instruction = content::question_instruction;
    show_at(console, instruction.attr, instruction.pos, instruction.text);
    ScreenNote(true)
        .text(Reading::prose, page.page.pos, page.page.attr, page.text)
        .text(Reading::prompt, instruction.pos, instruction.attr, instruction.text)
        .keys(content::answer_keys, KeyDoes::choose)
        .tell();

    const std::int32_t* answer = find_choice(content::answer_keys, console.read_key());
    // A key outside the table adds nothing to this question's slot and leaves the questionnaire;
    // answers already added stay in the store.
    if (answer == nullptr) {
        console.beep();
        tell_key_refused();
        return Next::to(Route::work_finished_prompt);
    }
    // This adds rather than sets, so the slot must have been cleared beforehand. A leftover 2 plus
    // an answer of 3 would store 5, and the sum could pass the last row of the result table.
    session.answers.add(question, *answer);
    if (question == AnswerStore::slots) return Next::to(report_search_number, session);
    return Next::to(ask_question, session, question + 1);
}
