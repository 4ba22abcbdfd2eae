// The results, in-process on scripted keys: every search number to its verdict, the
// announcements and the score screen, the wrong keys at the Return confirmations, and the
// age-group prompt with its tables. What each screen sends is compared with the recorded
// streams of tests/golden.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "content/results.hpp"
#include "diagnosis/diagnosis.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/recorded_screens.hpp"
#include "support/screen_tables.hpp"

namespace {

using golden::ends_with_bytes;
using golden::same_bytes;
using support::age_question;
using support::age_table;
using support::announcement;
using support::answering;
using support::confirmation;
using support::count_of;
using support::expect_all_slots;
using support::menu;
using support::questionnaire_to;
using support::score;
using support::verdict;
using support::work_prompt;

// Seven digits from 0 to 3 that add up to n.
std::string digits_for(int n) {
    std::string digits;
    for (int i = 0; i < 7; ++i) {
        const int d = n > 3 ? 3 : n;
        digits += static_cast<char>('0' + d);
        n -= d;
    }
    return digits;
}

// ---------------------------------------------------------------------------------------
// Search number, result table and verdict screens

TEST(Results, EachSearchNumberToItsVerdict) {
    using enum ResultCategory;
    const struct {
        int n;
        ResultCategory category;
        bool message;
    } rows[] = {
        {0, abnormal, false},      {1, abnormal, false},      {2, abnormal, true},       {3, abnormal, true},
        {4, abnormal, true},       {5, intermediate, true},   {6, intermediate, true},   {7, intermediate, false},
        {8, intermediate, true},   {9, below_normal, true},   {10, below_normal, false}, {11, below_normal, true},
        {12, functional, true},    {13, functional, true},    {14, functional, false},   {15, functional, true},
        {16, normal, true},        {17, normal, true},        {18, normal, true},        {19, normal, true},
        {20, normal, true},        {21, normal, false},
    };
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(highest_search_number + 1));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(result_row(row.n).category, row.category);
        EXPECT_EQ(result_row(row.n).preliminary_message.empty(), !row.message);

        // The keys end at the age question, so the run shows everything up to it.
        const std::string keys = answering(digits_for(row.n)) + "\r" + (row.message ? "\r" : "");
        MemoryRun run(keys);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(run.rig.keys.taken, keys.size());
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(7) + score(row.n) +
                                                (row.message ? announcement(row.n) : "") + verdict(row.category) +
                                                age_question()));
    }
}

// Every recorded announcement by its bytes: the message typed in cyan at row 9, column 5,
// then the second confirmation shown at once in white at row 15, column 10; the texts are
// the tables'.
TEST(Results, AnnouncementThenSecondPrompt) {
    const std::string second_prompt = "\x1b[37m\x1b[15;10H" + std::string(content::second_return_prompt.text);
    for (int n = 0; n <= highest_search_number; ++n) {
        const Text message = result_row(n).preliminary_message;
        if (message.empty()) continue;
        const std::string typed(message.substr(0, support::typed_pairs(message) * 2));
        EXPECT_TRUE(same_bytes(announcement(n), "\x1b[36m\x1b[9;5H" + typed + second_prompt)) << n;
    }
}

TEST(Results, ScoreIsWholeWithoutAttribute) {
    // Erase, bell, two new lines, then the texts from row 3, column 1.
    EXPECT_TRUE(golden::stream("results", "score_lead").starts_with("\x1b[2J\a\r\n\r\n"));
    EXPECT_EQ(count_of(score(21), "\x1b["), 1u) << "only the erase: no attribute, no position";
    for (int n : {0, 21}) {
        SCOPED_TRACE(n);
        MemoryRun run(answering(digits_for(n)));
        run.run();
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(7) + score(n)));
    }
}

// ---------------------------------------------------------------------------------------
// Wrong keys at the confirmations and the age prompt

TEST(Confirmations, OtherKeysEndTheRun) {
    const struct {
        const char* where;
        std::string keys;
        std::string prompt;
    } cases[] = {
        {"question 2", "a1", confirmation(2)},
        {"question 5", answering("1111"), confirmation(5)},
        {"question 7", answering("111111"), confirmation(7)},
        {"score screen", answering("1111111"), golden::stream("results", "score_rest")},
        {"second confirmation", answering("2121111") + "\r", announcement(9)},
    };
    const std::string wrong_keys[] = {" ", "\x1b", "y", "0", "\n", "\xff"};
    for (const auto& c : cases) {
        for (const std::string& key : wrong_keys) {
            SCOPED_TRACE(testing::Message() << c.where << " key " << static_cast<int>(static_cast<unsigned char>(key[0])));
            MemoryRun run(c.keys + key + "\r\r1w", true);
            run.run();
            EXPECT_EQ(run.outcome.ending, Ending::program_ended);
            EXPECT_EQ(run.rig.keys.taken, c.keys.size() + 1);
            const bool printable = key[0] >= 32 && key[0] < 127;
            EXPECT_TRUE(ends_with_bytes(run.bytes(), c.prompt + (printable ? key : "")));
        }
    }
}

TEST(AgePrompt, WrongKeyRingsToTheMenu) {
    const std::string wrong_keys[] = {"0", "4", "\r", "\x1b", "a", "m"};
    for (const std::string& key : wrong_keys) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        MemoryRun run(answering("1111111") + "\r" + key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(ends_with_bytes(run.bytes(), age_question() + "\a" + menu()));
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(AgePrompt, EachGroupTypesItsTable) {
    const std::string question_end = "\x1b[33m\x1b[12;55H";  // " 番号入力(慎重に) ", yellow
    ASSERT_NE(age_question().find(question_end), std::string::npos);
    const struct {
        char key;
        int first_row, last_row;
    } groups[] = {{'1', 18, 20}, {'2', 17, 21}, {'3', 17, 21}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.key);
        MemoryRun run(answering("1111111") + "\r" + g.key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(7) + score(7) +
                                                verdict(ResultCategory::intermediate) + age_question() +
                                                age_table(g.key - '0') + work_prompt()));
        // The table's rows at column 5: white, and the note line last in yellow.
        const std::string& table = age_table(g.key - '0');
        for (int row = g.first_row; row <= g.last_row; ++row) {
            const std::string at = (row == g.last_row ? "\x1b[33m\x1b[" : "\x1b[37m\x1b[") + std::to_string(row) + ";5H";
            EXPECT_EQ(count_of(table, at), 1u) << "row " << row;
        }
        EXPECT_EQ(count_of(table, "\x1b["), 2u * static_cast<std::size_t>(g.last_row - g.first_row + 1));
    }
}

}  // namespace
