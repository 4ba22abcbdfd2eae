// Whole runs through the chain of screens, in-process on scripted keys: the menu, the
// questionnaire and its answer store, the score and verdict screens, the prompts, the
// reference pages and the closing page. What each screen sends is compared with the
// recorded streams of tests/golden.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "content/menu.hpp"
#include "content/questions.hpp"
#include "content/reading.hpp"
#include "content/results.hpp"
#include "diagnosis/diagnosis.hpp"
#include "reading/reading.hpp"
#include "support/case_names.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/screen_tables.hpp"

namespace {

using namespace std::string_literals;
using golden::ends_with_bytes;
using golden::same_bytes;
using support::PrintTo;

// ---------------------------------------------------------------------------------------
// The recorded screens, and runs put together from them.

const std::string& menu() { return golden::stream("shell", "menu"); }
const std::string& closing() { return golden::stream("shell", "closing_page"); }
const std::string& work_prompt() { return golden::stream("shell", "work_finished_prompt"); }
const std::string& question(int n) { return golden::stream("questionnaire", "question_" + std::to_string(n)); }
const std::string& confirmation(int n) { return golden::stream("questionnaire", "confirmation_" + std::to_string(n)); }
const std::string& announcement(int n) { return golden::stream("results", "announcement_" + std::to_string(n)); }
const std::string& age_question() { return golden::stream("results", "age_group_question"); }
const std::string& age_table(int group) { return golden::stream("results", "age_table_" + std::to_string(group)); }

// The pages of questions 1 to n with the confirmations between them, as a run without
// echo sends them.
std::string questionnaire_to(int n) {
    // Question 1 has no confirmation before it, so the loop starts at 2. For n = 3 the order is
    // question 1, confirmation 2, question 2, confirmation 3, question 3.
    std::string bytes = question(1);
    for (int k = 2; k <= n; ++k) bytes += confirmation(k) + question(k);
    return bytes;
}

std::string score(int search_number) {
    // The number stands between the two recorded parts in plain decimal without padding, so one
    // pair of recordings serves every search number from 0 to 21.
    return golden::stream("results", "score_lead") + std::to_string(search_number) +
           golden::stream("results", "score_rest");
}

// Indexed by the value of ResultCategory in verdict(), so the order here must follow the order of
// the enumerators. Each name is also the end of a recorded stream's name, such as
// "verdict_normal".
const char* const category_names[] = {"abnormal", "intermediate", "below_normal", "functional", "normal"};

// The verdict screen up to the age-group question: the four boxes, then the verdict.
std::string verdict(ResultCategory category) {
    return golden::stream("results", "verdict_layout") +
           golden::stream("results", "verdict_"s + category_names[static_cast<std::size_t>(category)]);
}

const std::string entry_control = "\x1b[?7h";
const std::string exit_control = "\x1b[?25h";

// The search goes on one byte after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". Needles that begin with an escape and hold no other cannot overlap.
std::size_t count_of(std::string_view s, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t p = s.find(needle); p != std::string_view::npos; p = s.find(needle, p + 1)) ++n;
    return n;
}

// Keys for a questionnaire: "a", then each digit, with a Return before every digit after
// the first (the confirmations of questions 2 to 7).
std::string answering(const std::string& digits) {
    // "121" becomes "a1\r2\r1". No Return follows the last digit, so the run stops at the
    // confirmation of the next question, or at the score screen after seven digits. Callers that
    // want to go on add "\r" themselves.
    std::string keys = "a";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0) keys += '\r';
        keys += digits[i];
    }
    return keys;
}

// Seven digits from 0 to 3 that add up to n.
std::string digits_for(int n) {
    // Takes as much as it can from the front: 8 gives "3320000". n has to lie between 0 and 21;
    // seven threes reach 21, and what is above that would be dropped without notice.
    std::string digits;
    for (int i = 0; i < 7; ++i) {
        const int d = n > 3 ? 3 : n;
        digits += static_cast<char>('0' + d);
        n -= d;
    }
    return digits;
}

void expect_all_slots(const AnswerStore& answers, std::int32_t value) {
    // Slots are numbered from 1, like the questions, so the loop includes AnswerStore::slots
    // itself.
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) EXPECT_EQ(answers.get(slot), value) << "slot " << slot;
}

// ---------------------------------------------------------------------------------------
// Main menu and closing page

TEST(MainMenu, BeginsWithEntryControl) {
    MemoryRun run("");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    // ASSERT rather than EXPECT, because the lines below index the first three writes. They pin
    // the split into writes, which the joined bytes cannot show: the escape goes out alone, and
    // the rest of the entry control follows it.
    ASSERT_GE(run.rig.out.writes.size(), 3u);
    EXPECT_EQ(run.rig.out.writes[0], "\x1b");
    EXPECT_EQ(run.rig.out.writes[1], "[?7h");
    EXPECT_EQ(run.rig.out.writes[2], "\x1b[2J");
    EXPECT_TRUE(same_bytes(run.bytes(), menu()));
    // A pause after each pair of every text the menu types.
    EXPECT_EQ(run.pauses(), support::typed_pairs(content::main_menu_layout));
}

TEST(MainMenu, WrongKeyRingsAndRedraws) {
    // Capital "A" is here because menu keys are case-sensitive. The zero byte needs the s suffix:
    // as a plain literal it would make an empty string, and the run would get no key at all.
    const std::string wrong_keys[] = {"A", "\r", "5", " ", "\x1b", "m", "\xff", "\0"s};
    for (const std::string& key : wrong_keys) {
        // Through unsigned char, so that "\xff" is reported as 255 also where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(key[0])));
        MemoryRun run(key);
        // Slot 4 gets a value before the run, so the check for zeros at the end shows that the
        // menu cleared the store and not merely that nothing was written to it.
        run.session.answers.set(4, 3);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + "\a" + menu()));
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(ClosingPage, WrongKeyRedrawsMEnds) {
    // Here z opens the closing page, M draws it again and m ends the run. The three z after that
    // must stay unread, hence the 3 keys taken below.
    MemoryRun run("zMm" "zzz");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + closing() + closing()));
    EXPECT_EQ(run.rig.keys.taken, 3u);
    // Each drawing of the closing page sends the control that shows the cursor, so two drawings
    // give two.
    EXPECT_EQ(count_of(run.bytes(), exit_control), 2u);
    EXPECT_EQ(run.pauses(), support::typed_pairs(content::main_menu_layout))
        << "the closing page is written at once, not typed";
}

TEST(ClosingPage, EchoedMIsTheLast) {
    // The second argument turns echo on. The z then appears between the menu and the page it
    // opens, and the m comes after the page as the last byte of the run.
    MemoryRun run("zm", true);
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + "z" + closing() + "m"));
}

// ---------------------------------------------------------------------------------------
// How runs end

TEST(RunEnding, EndOfInputAtEveryKeyRead) {
    // One script for each kind of screen that waits for a key. "2121111" adds up to 9, which has
    // an announcement and so reaches the second confirmation; "1111111" adds up to 7, which has
    // none, and its Return leads straight to the age prompt.
    const struct {
        const char* where;
        std::string keys;
    } cases[] = {
        {"menu", ""},
        {"question 1", "a"},
        {"confirmation 2", "a1"},
        {"question 2", "a1\r"},
        {"score screen", answering("1111111")},
        {"second confirmation", answering("2121111") + "\r"},
        {"age prompt", answering("1111111") + "\r"},
        {"work-finished prompt", "a4"},
        {"work-finished prompt after blanks", "a4\r \r"},
        {"reference page", "b"},
        {"closing page", "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        MemoryRun run(c.keys);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        // The ending alone would not show whether a screen had skipped or left a key, so the
        // number taken is compared too.
        EXPECT_EQ(run.rig.keys.taken, c.keys.size());
    }
}

TEST(RunEnding, FailedWriteEndsTheRun) {
    // The number of writes in the menu is measured here, not written down as a constant, so the
    // cases below still hit the second screen when the menu's texts change.
    MemoryConsole probe;
    run_session(probe.console);
    const std::size_t menu_writes = probe.out.writes.size();

    // fail_at is the zero-based index of the write that fails. The last two cases begin with the
    // key that leaves the menu and carry one more key, which must not be read once the write has
    // failed.
    const struct {
        const char* where;
        std::size_t fail_at;
        std::string keys;
    } cases[] = {
        {"first write", 0, "b"},
        {"menu", 40, "b"},
        {"reference page", menu_writes + 50, "bm"},
        {"closing page", menu_writes + 3, "zm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ScriptedKeys keys(c.keys);
        // The output holds a pointer to the keys and notes in keys_at_failure how many were taken
        // at the moment of the failure. Therefore keys is declared first and outlives it.
        FailingOutput out(c.fail_at, EPIPE, &keys);
        NoPause pacer;
        Console console(out, keys, pacer, false);
        const RunOutcome outcome = run_session(console);
        // The failure has to come back as the outcome of the run with its error number unchanged,
        // and not as the end of input, although the scripts are short.
        EXPECT_EQ(outcome.ending, Ending::output_failed);
        EXPECT_EQ(outcome.error, EPIPE);
        EXPECT_EQ(out.writes, c.fail_at + 1);
        EXPECT_TRUE(out.after_failure.empty());
        EXPECT_EQ(keys.taken, out.keys_at_failure);
    }
}

// ---------------------------------------------------------------------------------------
// Questionnaire and answer store

TEST(Questionnaire, PageAfterConfirmation) {
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        // answering() gives 2n keys for n digits: the "a", n digits and n - 1 Returns. Cutting the
        // last one takes away the answer to question n, so the run waits on that page. For n = 3,
        // "a1\r1\r1" becomes "a1\r1\r".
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
    // The empty entries at the front let the question number serve as the index. There are two of
    // them here, because the first confirmation belongs to question 2.
    const Text confirmations[] = {{}, {}, content::confirmation_2, content::confirmation_3, content::confirmation_4,
                                  content::confirmation_5, content::confirmation_6, content::confirmation_7};
    const std::string instruction = "\x1b[37m\x1b[14;25H" + std::string(content::question_instruction.text);
    EXPECT_TRUE(question(1).starts_with("\a\x1b[2J\x1b[1;5H\x1b[37m" + std::string(texts[1])));
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(same_bytes(confirmation(n), "\x1b[17;45H\x1b[33m" + std::string(confirmations[n])));
        // The comparison is with the start of the page only, since other texts stand between the
        // question and the instruction line. Question 7 is the one with the green attribute, 32
        // instead of 37.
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
    // Two answers with their Returns lead to question 3, where the input ends, so its page is the
    // last thing in the output.
    run.run();
    // rfind finds the last page that starts this way. The erase is part of the match, and so the
    // confirmation sent before it is left out.
    const std::string page = run.bytes().substr(run.bytes().rfind("\x1b[2J\x1b[1;5H\x1b[37m"));
    std::vector<std::string> lines;
    // Splits at each CR LF. The piece after the last one is kept as well, since the page does not
    // end with a line break; the loop stops there.
    for (std::size_t from = 0;;) {
        const std::size_t end = page.find("\r\n", from);
        lines.push_back(page.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    // The count is asserted before lines[4] is used, and the size below before the offsets into
    // that line.
    ASSERT_EQ(lines.size(), 9u);
    const std::string& fifth = lines[4];
    // The first 80 bytes fill one row and the other 72 go on the next. Bytes 76 to 79 are two
    // full-width spaces in Shift JIS, 81 40 each, so the row is filled without cutting a two-byte
    // character in half.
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
        // One answer differs from the rest, so a value stored in the wrong slot would show. For n
        // = 3 the digits are "0020000", and slot 3 alone must hold 2.
        digits[static_cast<std::size_t>(n - 1)] = '2';
        MemoryRun run(answering(digits));  // input ends at the score screen's confirmation
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        for (int slot = 1; slot <= AnswerStore::slots; ++slot)
            EXPECT_EQ(run.session.answers.get(slot), slot == n ? 2 : 0) << "slot " << slot;
    }
    // The two ends of the accepted range, in all seven slots.
    const char all[] = {'0', '3'};
    for (char d : all) {
        MemoryRun run(answering(std::string(7, d)));
        run.run();
        expect_all_slots(run.session.answers, d - '0');
    }
}

TEST(Questionnaire, MenuVisitClearsAnswers) {
    // The x is a wrong answer on question 3. It leads to the work-finished prompt, and there the
    // two answers given so far are still in the store.
    MemoryRun half("a2\r1\rx");
    half.run();
    EXPECT_EQ(half.session.answers.get(1), 2);
    EXPECT_EQ(half.session.answers.get(2), 1);
    EXPECT_TRUE(same_bytes(half.bytes(), menu() + questionnaire_to(3) + "\a" + work_prompt()));

    // The same keys with a w added: the answers go only when the run is back at the menu.
    MemoryRun back("a2\r1\rxw");
    back.run();
    EXPECT_EQ(back.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(same_bytes(back.bytes(), menu() + questionnaire_to(3) + "\a" + work_prompt() + menu()));
    expect_all_slots(back.session.answers, 0);
}

TEST(Questionnaire, WrongAnswerKeyRings) {
    // "/" and "4" are the neighbours of the accepted digits "0" to "3" in ASCII, so an error of
    // one at either end of the range check would show here. Return counts as wrong too, although
    // the confirmations need it.
    const std::string wrong_keys[] = {"4", "x", " ", "\r", "\x1b", "/"};
    for (int n = 1; n <= 7; ++n) {
        for (const std::string& key : wrong_keys) {
            SCOPED_TRACE(testing::Message() << "question " << n << " key " << static_cast<int>(key[0]));
            // For question 3 this is "a1\r1", then the Return that opens the page, then the wrong
            // key. For question 1 answering("") is just "a", and there is no confirmation to pass.
            MemoryRun run(answering(std::string(static_cast<std::size_t>(n - 1), '1')) + (n > 1 ? "\r" : "") + key);
            run.run();
            EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
            EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(n) + "\a" + work_prompt()));
            // Earlier answers stay and the wrong key stores nothing: with n = 3, slots 1 and 2
            // hold 1 and the others 0.
            for (int slot = 1; slot <= 7; ++slot)
                EXPECT_EQ(run.session.answers.get(slot), slot < n ? 1 : 0) << "slot " << slot;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Search number, result table and verdict screens

TEST(Results, EachSearchNumberToItsVerdict) {
    using enum ResultCategory;
    // The expected results are written out number by number, so that a shifted limit in the result
    // table cannot pass. The categories change at 5, 9, 12 and 16, and the numbers 0, 1, 7, 10, 14
    // and 21 have no message.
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
    // Seven answers of at most 3 give 21 as the highest number, hence 22 rows. The check fails
    // when the range grows and this list does not.
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(highest_search_number + 1));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(result_row(row.n).category, row.category);
        EXPECT_EQ(result_row(row.n).preliminary_message.empty(), !row.message);

        // The keys end at the age question, so the run shows everything up to it.
        const std::string keys = answering(digits_for(row.n)) + "\r" + (row.message ? "\r" : "");
        // One Return leaves the score screen, and a second is needed only where an announcement
        // comes between. With a Return too many, the age question would take it as a wrong key and
        // ring back to the menu.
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
        // Numbers without a message have no announcement screen, so they are skipped before
        // announcement(n) asks for a recording.
        const Text message = result_row(n).preliminary_message;
        if (message.empty()) continue;
        // Typing goes two bytes at a time, so the length is rounded down to whole pairs: a last
        // odd byte is never shown. A message of 7 bytes would appear as 6.
        const std::string typed(message.substr(0, support::typed_pairs(message) * 2));
        EXPECT_TRUE(same_bytes(announcement(n), "\x1b[36m\x1b[9;5H" + typed + second_prompt)) << n;
    }
}

TEST(Results, ScoreIsWholeWithoutAttribute) {
    // Erase, bell, two new lines, then the texts from row 3, column 1.
    EXPECT_TRUE(golden::stream("results", "score_lead").starts_with("\x1b[2J\a\r\n\r\n"));
    // The erase already accounts for the one sequence allowed, so a colour or a position added
    // anywhere in the screen would raise the count.
    EXPECT_EQ(count_of(score(21), "\x1b["), 1u) << "only the erase: no attribute, no position";
    // The two ends of the range, which also give a number of one digit and one of two.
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
    // keys leads up to the prompt, and prompt is what the output must still end with after the
    // wrong key: the run sends nothing more, apart from the echo.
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
    // "\n" is among them because only "\r" counts as Return at these prompts. "y" and "0" show
    // that neither a yes nor a valid answer is taken for one.
    const std::string wrong_keys[] = {" ", "\x1b", "y", "0", "\n", "\xff"};
    for (const auto& c : cases) {
        for (const std::string& key : wrong_keys) {
            SCOPED_TRACE(testing::Message() << c.where << " key " << static_cast<int>(static_cast<unsigned char>(key[0])));
            // The keys after the wrong one would carry a run that went on through further screens.
            // They must stay unread, which the check of taken + 1 shows. Echo is on.
            MemoryRun run(c.keys + key + "\r\r1w", true);
            run.run();
            EXPECT_EQ(run.outcome.ending, Ending::program_ended);
            EXPECT_EQ(run.rig.keys.taken, c.keys.size() + 1);
            // Echo shows only bytes 32 to 126. "\xff" fails the test either way: it is -1 where
            // char is signed and 255 where it is not.
            const bool printable = key[0] >= 32 && key[0] < 127;
            EXPECT_TRUE(ends_with_bytes(run.bytes(), c.prompt + (printable ? key : "")));
        }
    }
}

TEST(AgePrompt, WrongKeyRingsToTheMenu) {
    // "0" and "4" lie just outside the groups 1 to 3. "a" and "m" mean something on other screens,
    // but here they are wrong keys like the rest.
    const std::string wrong_keys[] = {"0", "4", "\r", "\x1b", "a", "m"};
    for (const std::string& key : wrong_keys) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        // The answers add up to 7, a number without an announcement, so a single Return reaches
        // the age question.
        MemoryRun run(answering("1111111") + "\r" + key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(ends_with_bytes(run.bytes(), age_question() + "\a" + menu()));
        // The run ends at the menu, which has cleared the seven ones.
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(AgePrompt, EachGroupTypesItsTable) {
    const std::string question_end = "\x1b[33m\x1b[12;55H";  // " 番号入力(慎重に) ", yellow
    // Checks that the question's prompt is set in yellow at row 12, column 55, before the groups
    // are tried.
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
        // Each row has to be placed exactly once and with its own colour. The positions are
        // searched together with the colour before them, so a note line in white would not be
        // found.
        for (int row = g.first_row; row <= g.last_row; ++row) {
            const std::string at = (row == g.last_row ? "\x1b[33m\x1b[" : "\x1b[37m\x1b[") + std::to_string(row) + ";5H";
            EXPECT_EQ(count_of(table, at), 1u) << "row " << row;
        }
        // Two sequences a row, colour and position, and nothing else: 6 for the three rows of
        // group 1, 10 for the five rows of groups 2 and 3.
        EXPECT_EQ(count_of(table, "\x1b["), 2u * static_cast<std::size_t>(g.last_row - g.first_row + 1));
    }
}

// ---------------------------------------------------------------------------------------
// Work-finished prompt

TEST(WorkFinishedPrompt, PassesOverBlanks) {
    // Attributes off, row 24 column 10, then the prompt written whole.
    EXPECT_TRUE(same_bytes(work_prompt(), "\x1b[0m\x1b[24;10H" + std::string(content::work_finished_text)));

    // "a4" is the shortest way to the prompt: 4 is a wrong answer to question 1, which rings and
    // leaves.
    const std::string base = menu() + question(1) + "\a" + work_prompt();
    // more is what the keys add after the first prompt. Blanks and the bytes from 7f up add
    // nothing, another wrong key writes the prompt again without a bell, and a small w leads to
    // the menu. So "W w" gives one more prompt and then the menu.
    const struct {
        std::string keys;
        std::string more;
    } cases[] = {
        {"\r", ""},
        {" ", ""},
        {"\r \t\x7f\x80\xfe\xff\0"s, ""},
        {"W", work_prompt()},
        {"\r W", work_prompt()},
        {"Wx", work_prompt() + work_prompt()},
        {"w", menu()},
        {"W w", work_prompt() + menu()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        MemoryRun run("a4" + c.keys);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), base + c.more));
    }
}

// ---------------------------------------------------------------------------------------
// Reference pages

struct PageCase {
    // name is used twice: it completes the name of the recorded stream, "page_younger" for
    // example, and it names the test case. A new page needs a recording under the same name.
    const char* name;
    const char* key;
    ReferencePage page;
    std::size_t pairs;  // typed on the page: title, lines and prompt
};

// Pairs: each page's title, its lines and the prompt, two bytes at a time.
std::size_t page_pairs(Text title, std::span<const PlacedText> lines) {
    return support::typed_pairs(title) + support::typed_pairs(lines) + support::typed_pairs(content::reference_prompt);
}
// Key and page have to belong together: two of the suites open the page with the key from the
// menu, the third by the page value.
const PageCase page_cases[] = {
    {"younger", "b", ReferencePage::younger, page_pairs(content::younger_title, content::younger_lines)},
    {"middle_aged", "c", ReferencePage::middle_aged, page_pairs(content::middle_title, content::middle_lines)},
    {"older", "d", ReferencePage::older, page_pairs(content::older_title, content::older_lines)},
};

const std::string& page_bytes(const PageCase& c) { return golden::stream("reading", "page_"s + c.name); }

// One suite per behaviour, so that each case's name is the suite and the page.
class ReferencePages : public testing::TestWithParam<PageCase> {};
using PageTyping = ReferencePages;
using PageWrongKey = ReferencePages;
using PageMToMenu = ReferencePages;

TEST_P(PageTyping, EraseFrameThenEveryTextTypedPairByPair) {
    const PageCase& c = GetParam();
    MemoryRun run(c.key);
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + page_bytes(c)));
    // The erase with no attribute before it, then the frame in cyan.
    EXPECT_TRUE(page_bytes(c).starts_with("\x1b[2J\x1b[36m\x1b[1;1H\x81\x89"));
    // The frame is not counted in pairs, so this also holds that it is drawn without pauses.
    EXPECT_EQ(run.pauses() - support::typed_pairs(content::main_menu_layout), c.pairs);  // the menu's pairs first
}

TEST_P(PageWrongKey, WrongKeyRedrawsThePageWithoutABell) {
    const PageCase& c = GetParam();
    // Capital "M" is a wrong key here, and so is Return. No bell is sent, unlike at the menu, so
    // the page's bytes follow each other directly.
    for (const char* key : {"M", "\r", " ", "\x1b"}) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        MemoryRun run(std::string(c.key) + key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + page_bytes(c) + page_bytes(c)));
    }
}

TEST_P(PageMToMenu, MLeadsToTheMenuWhichClearsTheAnswers) {
    const PageCase& c = GetParam();
    MemoryRun run("m");
    // Each slot gets its own number, so none is zero before the run.
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) run.session.answers.set(slot, slot);
    // Starts on the page itself. A run from the menu would clear the slots before the page was
    // reached, and the test could not tell whether the way back clears them.
    run.run(Next::to(reference_page, run.rig.console, c.page));
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(same_bytes(run.bytes(), page_bytes(c) + menu()));
    expect_all_slots(run.session.answers, 0);
}

INSTANTIATE_TEST_SUITE_P(Reading, PageTyping, testing::ValuesIn(page_cases), support::case_name);
INSTANTIATE_TEST_SUITE_P(Reading, PageWrongKey, testing::ValuesIn(page_cases), support::case_name);
INSTANTIATE_TEST_SUITE_P(Reading, PageMToMenu, testing::ValuesIn(page_cases), support::case_name);

TEST(ReferencePageLayout, RowsLeftEmpty) {
    const struct {
        const char* name;
        const char* key;
        int prompt_row;
        std::vector<int> empty_rows;  // of rows 3 to 21: no text starts there
    } cases[] = {
        {"younger", "b", 22, {3, 21}},
        {"middle_aged", "c", 22, {3, 20, 21}},
        {"older", "d", 20, {3, 12, 15, 16, 17, 18, 19, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRun run(c.key);
        run.run();
        // The menu comes first in the output and is cut off, because its own positions could be
        // counted as the page's.
        const std::string page = run.bytes().substr(menu().size());
        EXPECT_EQ(count_of(page, "\x1b[33m\x1b[" + std::to_string(c.prompt_row) + ";10H"), 1u);
        EXPECT_EQ(count_of(page, ";10H"), 1u) << "one prompt";
        // The escape and bracket are part of the needle, so the search for row 3 does not match
        // row 13.
        for (int row : c.empty_rows) EXPECT_EQ(count_of(page, "\x1b[" + std::to_string(row) + ";3H"), 0u) << row;
    }
}

TEST(ReferencePageLayout, MiddlePageRow12) {
    MemoryRun run("c");
    run.run();
    // The position is asserted to be found before it is used as an offset.
    const std::string row_11 = "\x1b[37m\x1b[11;3H";
    const std::size_t at = run.bytes().find(row_11);
    ASSERT_NE(at, std::string::npos);
    // The 7-byte line shows 6 bytes; then the second paragraph, cyan, on the next row.
    const std::string row_12 = "\x1b[36m\x1b[12;3H";
    // Checks the place directly after the sixth byte. If the seventh were sent too, the sequence
    // for row 12 would start one byte later and the comparison would fail.
    EXPECT_EQ(run.bytes().substr(at + row_11.size() + 6, row_12.size()), row_12);
}

// ---------------------------------------------------------------------------------------
// A complete self-diagnosis from menu to menu

TEST(CompleteRun, MenuToVerdictAndBack) {
    // The digits 2, 1, 2, 1, 1, 1, 1 give 9. Six Returns pass the confirmations, one the score
    // screen and one the announcement; then 2 chooses the age table and w returns to the menu.
    MemoryRun run("a2\r1\r2\r1\r1\r1\r1\r\r2w");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + questionnaire_to(7) + score(9) + announcement(9) +
                                            verdict(ResultCategory::below_normal) + age_question() + age_table(2) +
                                            work_prompt() + menu()));
    expect_all_slots(run.session.answers, 0);
}

// ---------------------------------------------------------------------------------------
// Long runs: screens follow each other without nesting.

struct CountingOutput final : ByteOutput {
    std::size_t bytes = 0;
    // Adds up lengths and stores nothing, so the repeated screens do not pile up in memory during
    // the long runs.
    void write(std::span<const std::uint8_t> chunk) override { bytes += chunk.size(); }
};

TEST(LongRun, ManyScreensInARowEndNormally) {
    // repeats is set high so that screens calling each other would use up the stack. Each unit
    // goes from the menu back to the menu, so any number of them can follow one another.
    const struct {
        const char* name;
        std::string unit;
        std::string unit_bytes;
        std::size_t repeats;
    } cases[] = {
        {"wrong keys at the menu", "A", "\a" + menu(), 200000},
        {"reference page and back", "bm", page_bytes(page_cases[0]) + menu(), 20000},
        {"wrong answer and back", "a4w", question(1) + "\a" + work_prompt() + menu(), 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script;
        for (std::size_t i = 0; i < c.repeats; ++i) script += c.unit;
        CountingOutput out;
        ScriptedKeys keys(script);
        NoPause pacer;
        Console console(out, keys, pacer, false);
        const RunOutcome outcome = run_session(console);
        EXPECT_EQ(outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(keys.taken, script.size());
        // The first menu comes before any key and is counted apart; each unit then adds its own
        // bytes. This compares only the total length, the content of the screens being compared in
        // the tests above.
        EXPECT_EQ(out.bytes, menu().size() + c.repeats * c.unit_bytes.size());
    }
}

}  // namespace
