// The self-diagnosis: seven question pages, the score screen, the verdict screens and
// the age-group tables.
#pragma once

#include <array>
#include <span>

#include "console/types.hpp"
#include "content/results.hpp"
#include "diagnosis/answer_store.hpp"
#include "flow/flow.hpp"

// The five verdicts, and one row of the result table: the message typed under the score
// (empty: none, straight to the verdict) and the verdict it leads to.
using ResultCategory = content::ResultCategory;
using ResultRow = content::ResultRow<ResultCategory>;

// Seven answers of 0 to 3 each; the result table has a row for every sum.
inline constexpr int highest_search_number = 21;
static_assert(content::result_table.size() == highest_search_number + 1, "a row for each search number");

// A run's console and the answer store the menu clears and the questionnaire fills.
struct Session {
    Console& console;
    AnswerStore& answers;
};

// Question N: page, answer, then question N + 1 or the score screen.
Next ask_question(Session& session, int question);
// The score screen after question 7.
Next report_search_number(Session& session);
// The verdict for a search number, with or without a preliminary message.
Next select_result(Console& console, int search_number);
// Preliminary message and second confirmation for a search number.
Next announce_result(Console& console, int search_number);
// The verdict screen.
Next result_screen(Console& console, ResultCategory category);
Next age_group_prompt(Console& console);
// The reference table of the age group chosen.
Next age_table(Console& console, std::span<const PlacedText> table);

const ResultRow& result_row(int search_number);
std::span<const PlacedText> verdict_lines(ResultCategory category);
