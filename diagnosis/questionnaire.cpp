// The seven question pages: one step over a table of pages.
#include <array>

#include "console/screen.hpp"
#include "content/questions.hpp"
#include "diagnosis/diagnosis.hpp"

namespace {

struct QuestionPage {
    Text confirmation;  // drawn on the previous page; question 1 opens with a bell instead
    AttrSpec page_attr;
    Text text;
};

constexpr std::array<QuestionPage, 7> question_pages{{
    {{}, 37, content::question_1},
    {content::confirmation_2, 37, content::question_2},
    {content::confirmation_3, 37, content::question_3},
    {content::confirmation_4, 37, content::question_4},
    {content::confirmation_5, 37, content::question_5},
    {content::confirmation_6, 37, content::question_6},
    {content::confirmation_7, 32, content::question_7},  // the last page is green
}};

constexpr ScreenPos confirmation_pos{17, 45};
constexpr ScreenPos instruction_pos{14, 25};

}  // namespace

Next ask_question(Session& session, int question) {
    Console& console = session.console;
    const QuestionPage& page = question_pages.at(static_cast<std::size_t>(question - 1));

    if (question == 1) {
        console.beep();
    } else {
        // Position before attribute here, unlike show_at.
        console.move_to(confirmation_pos.row, confirmation_pos.col);
        console.set_attributes(33);
        console.write_text(page.confirmation);
        if (!await_return(console)) return end_program();
    }
    fresh_page(console, page.page_attr);
    console.write_text(page.text);
    show_at(console, 37, instruction_pos, content::question_instruction);

    const std::uint8_t key = console.read_key();
    if (key < '0' || key > '3') {
        console.beep();
        return Next{work_finished_prompt};
    }
    session.answers.add(question, key - '0');
    if (question == static_cast<int>(question_pages.size())) return Next{report_search_number};
    return Next{ask_question, question + 1};
}
