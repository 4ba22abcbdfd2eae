// The score screen, the result table and the preliminary messages.
#include <array>

#include "console/screen.hpp"
#include "content/results.hpp"
#include "diagnosis/diagnosis.hpp"

namespace {

using enum ResultCategory;

constexpr auto message = [](int n) { return content::preliminary_messages.at(static_cast<std::size_t>(n)); };

constexpr std::array<ResultRow, highest_search_number + 1> result_table{{
    {message(0), abnormal},       {message(1), abnormal},     {message(2), abnormal},
    {message(3), abnormal},       {message(4), abnormal},     {message(5), intermediate},
    {message(6), intermediate},   {message(7), intermediate}, {message(8), intermediate},
    {message(9), below_normal},   {message(10), below_normal}, {message(11), below_normal},
    {message(12), functional},    {message(13), functional},  {message(14), functional},
    {message(15), functional},    {message(16), normal},      {message(17), normal},
    {message(18), normal},        {message(19), normal},      {message(20), normal},
    {message(21), normal},
}};

}  // namespace

const ResultRow& result_row(int search_number) {
    return result_table.at(static_cast<std::size_t>(search_number));
}

Next report_search_number(Session& session, int) {
    Console& console = session.console;
    console.clear_screen();  // written from the top-left cell the erase leaves, in the rendition in force
    console.beep();
    int search_number = 0;
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) search_number += session.answers.get(slot);

    console.new_line();
    console.new_line();
    console.write_text(content::score_lead);
    console.write_number(static_cast<std::int16_t>(search_number));
    console.write_text(content::score_tail);
    console.new_line();
    console.new_line();
    console.write_text(content::score_report);
    console.new_line();
    console.new_line();
    console.write_text(content::score_return_prompt);
    if (!await_return(console)) return end_program();
    return Next{select_result, search_number};
}

Next select_result(Session&, int search_number) {
    const ResultRow& row = result_row(search_number);
    if (row.preliminary_message.empty()) return Next{result_screen, static_cast<int>(row.category)};
    return Next{announce_result, search_number};
}

Next announce_result(Session& session, int search_number) {
    Console& console = session.console;
    const ResultRow& row = result_row(search_number);
    const Placement& at = content::preliminary_message_place;
    type_at(console, at.attr, at.pos, row.preliminary_message);
    const PlacedText& prompt = content::second_return_prompt;
    show_at(console, prompt.attr, prompt.pos, prompt.text);
    if (!await_return(console)) return end_program();
    return Next{result_screen, static_cast<int>(row.category)};
}
