// The questionnaire, in-process on scripted keys: each question's page after its
// confirmation and as laid out, the third question's wrapped line, the answer store that
// each answer sets and a visit to the menu clears, and the wrong answer keys. What each
// page sends is compared with the recorded streams of tests/golden.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/questions.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/recorded_screens.hpp"

namespace {

using golden::ends_with_bytes;
using golden::same_bytes;
using support::answering;
using support::confirmation;
using support::expect_all_slots;
using support::menu;
using support::question;
using support::questionnaire_to;
using support::work_prompt;

// ---------------------------------------------------------------------------------------
// Questionnaire and answer store

TEST(Questionnaire, PageAfterConfirmation) {
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        MemoryRun run(answering(std::string(static_cast<std::size_t>(n), '1')).substr(0, 2 * n - 1));  // to page n
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(n)));
    }
}

TEST(Questionnaire, PagesAreAsLaidOut) {
    // Question 1 opens with the bell; the others with their confirmation on the page
    // before, cursor first and then yellow. Every page starts with the erase, row 1
    // column 5 and its attribute (green for the last), and ends with the instruction line
    // in white at row 14, column 25.
    // The texts are the tables'.
    const Text texts[] = {{}, content::question_1, content::question_2, content::question_3, content::question_4,
                          content::question_5, content::question_6, content::question_7};
    const Text confirmations[] = {{}, {}, content::confirmation_2, content::confirmation_3, content::confirmation_4,
                                  content::confirmation_5, content::confirmation_6, content::confirmation_7};
    const std::string instruction = "\x1b[37m\x1b[14;25H" + std::string(content::question_instruction.text);
    EXPECT_TRUE(question(1).starts_with("\a\x1b[2J\x1b[1;5H\x1b[37m" + std::string(texts[1])));
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(same_bytes(confirmation(n), "\x1b[17;45H\x1b[33m" + std::string(confirmations[n])));
        EXPECT_TRUE(question(n).starts_with((n == 7 ? "\x1b[2J\x1b[1;5H\x1b[32m" : "\x1b[2J\x1b[1;5H\x1b[37m") +
                                            std::string(texts[n])));
    }
    // Written whole, with its trailing space.
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(ends_with_bytes(question(n), instruction)) << n;
}

TEST(Questionnaire, QuestionThreeWraps) {
    // The fifth line runs past column 80: its first 80 bytes end in two full-width
    // spaces and the next row starts with eleven spaces, so "(1)" stands under "(3)".
    MemoryRun run("a1\r1\r");
    run.run();
    const std::string page = run.bytes().substr(run.bytes().rfind("\x1b[2J\x1b[1;5H\x1b[37m"));
    std::vector<std::string> lines;
    for (std::size_t from = 0;;) {
        const std::size_t end = page.find("\r\n", from);
        lines.push_back(page.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), 9u);
    const std::string& fifth = lines[4];
    ASSERT_EQ(fifth.size(), 152u);
    EXPECT_EQ(fifth.substr(0, 11), std::string(11, ' '));
    EXPECT_EQ(fifth.substr(11, 3), "(3)");
    EXPECT_EQ(fifth.substr(76, 4), "\x81\x40\x81\x40");
    EXPECT_EQ(fifth.substr(80, 11), std::string(11, ' '));
    EXPECT_EQ(fifth.substr(91, 3), "(1)");
}

TEST(Questionnaire, AnswerNChangesSlotN) {
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        std::string digits(7, '0');
        digits[static_cast<std::size_t>(n - 1)] = '2';
        MemoryRun run(answering(digits));  // input ends at the score screen's confirmation
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        for (int slot = 1; slot <= AnswerStore::slots; ++slot)
            EXPECT_EQ(run.session.answers.get(slot), slot == n ? 2 : 0) << "slot " << slot;
    }
    const char all[] = {'0', '3'};
    for (char d : all) {
        MemoryRun run(answering(std::string(7, d)));
        run.run();
        expect_all_slots(run.session.answers, d - '0');
    }
}

TEST(Questionnaire, MenuVisitClearsAnswers) {
    MemoryRun half("a2\r1\rx");
    half.run();
    EXPECT_EQ(half.session.answers.get(1), 2);
    EXPECT_EQ(half.session.answers.get(2), 1);
    EXPECT_TRUE(same_bytes(half.bytes(), menu() + questionnaire_to(3) + "\a" + work_prompt()));

    MemoryRun back("a2\r1\rxw");
    back.run();
    EXPECT_EQ(back.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(same_bytes(back.bytes(), menu() + questionnaire_to(3) + "\a" + work_prompt() + menu()));
    expect_all_slots(back.session.answers, 0);
}

TEST(Questionnaire, WrongAnswerKeyRings) {
    const std::string wrong_keys[] = {"4", "x", " ", "\r", "\x1b", "/"};
    for (int n = 1; n <= 7; ++n) {
        for (const std::string& key : wrong_keys) {
            SCOPED_TRACE(testing::Message() << "question " << n << " key " << static_cast<int>(key[0]));
            MemoryRun run(answering(std::string(static_cast<std::size_t>(n - 1), '1')) + (n > 1 ? "\r" : "") + key);
            run.run();
            EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
            EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(n) + "\a" + work_prompt()));
            for (int slot = 1; slot <= 7; ++slot)
                EXPECT_EQ(run.session.answers.get(slot), slot < n ? 1 : 0) << "slot " << slot;
        }
    }
}


}  // namespace
