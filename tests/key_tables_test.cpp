// Every screen's keys, byte by byte: each of the 256 bytes at each screen that reads a key,
// in-process, against the keys the screens' description gives them. What a key leads to is
// compared with the recorded streams of tests/golden.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/golden.hpp"
#include "support/memory_console.hpp"

namespace {

using golden::same_bytes;

const std::string& menu() { return golden::stream("shell", "menu"); }
const std::string& closing() { return golden::stream("shell", "closing_page"); }
const std::string& work_prompt() { return golden::stream("shell", "work_finished_prompt"); }
const std::string& question(int n) { return golden::stream("questionnaire", "question_" + std::to_string(n)); }
const std::string& confirmation(int n) { return golden::stream("questionnaire", "confirmation_" + std::to_string(n)); }
const std::string& page(const char* name) { return golden::stream("reading", std::string("page_") + name); }
const std::string& age_table(int group) { return golden::stream("results", "age_table_" + std::to_string(group)); }

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

// The run up to the age-group question: "a", seven answers of 1 (search number 7, straight
// to its verdict) with a Return before each after the first, and Return at the score.
const std::string to_the_age_question = "a1\r1\r1\r1\r1\r1\r1\r";

struct Ran {
    std::string after;  // what the run sent after the screen that read the key
    Ending ending;
    std::vector<std::int32_t> slots;
};

// Runs lead, then the key, and gives what followed the bytes lead alone sends.
Ran run_with_key(const std::string& lead, int key) {
    MemoryRun before(lead);
    before.run();
    MemoryRun run(lead + byte(key));
    run.run();
    EXPECT_TRUE(run.bytes().starts_with(before.bytes())) << "key " << key;
    Ran ran{run.bytes().substr(before.bytes().size()), run.outcome.ending, {}};
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) ran.slots.push_back(run.session.answers.get(slot));
    return ran;
}

TEST(KeyTables, MainMenuTakesAToDAndZ) {
    for (int key = 0; key < 256; ++key) {
        SCOPED_TRACE(key);
        const Ran ran = run_with_key("", key);
        switch (key) {
        case 'a':
            EXPECT_TRUE(same_bytes(ran.after, question(1)));
            break;
        case 'b':
            EXPECT_TRUE(same_bytes(ran.after, page("younger")));
            break;
        case 'c':
            EXPECT_TRUE(same_bytes(ran.after, page("middle_aged")));
            break;
        case 'd':
            EXPECT_TRUE(same_bytes(ran.after, page("older")));
            break;
        case 'z':
            EXPECT_TRUE(same_bytes(ran.after, closing()));
            break;
        default:
            EXPECT_TRUE(same_bytes(ran.after, "\a" + menu()));
        }
    }
}

// "0" to "3" add 0 to 3 to the question's slot; any other key leaves it as it was.
TEST(KeyTables, QuestionsTake0To3) {
    for (int n : {1, 4, 7}) {
        std::string lead = "a";
        for (int k = 1; k < n; ++k) lead += "0\r";
        for (int key = 0; key < 256; ++key) {
            SCOPED_TRACE(testing::Message() << "question " << n << " key " << key);
            const Ran ran = run_with_key(lead, key);
            const bool answer = key >= '0' && key <= '3';
            for (int slot = 1; slot <= AnswerStore::slots; ++slot)
                EXPECT_EQ(ran.slots[static_cast<std::size_t>(slot - 1)], answer && slot == n ? key - '0' : 0);
            if (!answer) EXPECT_TRUE(same_bytes(ran.after, "\a" + work_prompt()));
            else if (n < 7) EXPECT_TRUE(same_bytes(ran.after, confirmation(n + 1)));
            else EXPECT_TRUE(ran.after.starts_with("\x1b[2J\a")) << "the score screen";
        }
    }
}

TEST(KeyTables, AgeGroupTakes1To3) {
    for (int key = 0; key < 256; ++key) {
        SCOPED_TRACE(key);
        const Ran ran = run_with_key(to_the_age_question, key);
        if (key >= '1' && key <= '3') EXPECT_TRUE(same_bytes(ran.after, age_table(key - '0') + work_prompt()));
        else EXPECT_TRUE(same_bytes(ran.after, "\a" + menu()));
    }
}

// "w" leads to the menu; blanks, control bytes and the bytes Shift-JIS does not use are
// passed over; any other key writes the prompt again.
TEST(KeyTables, WorkFinishedPromptTakesW) {
    for (int key = 0; key < 256; ++key) {
        SCOPED_TRACE(key);
        const Ran ran = run_with_key("a4", key);
        const bool passed_over = key <= ' ' || key == 127 || key == 128 || key >= 253;
        if (key == 'w') EXPECT_TRUE(same_bytes(ran.after, menu()));
        else if (passed_over) EXPECT_EQ(ran.after, "");
        else EXPECT_TRUE(same_bytes(ran.after, work_prompt()));
    }
}

TEST(KeyTables, ClosingPageTakesM) {
    for (int key = 0; key < 256; ++key) {
        SCOPED_TRACE(key);
        const Ran ran = run_with_key("z", key);
        EXPECT_EQ(ran.ending, key == 'm' ? Ending::program_ended : Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(ran.after, key == 'm' ? "" : closing()));
    }
}

TEST(KeyTables, ReferencePagesTakeM) {
    const struct {
        const char* key;
        const char* name;
    } pages[] = {{"b", "younger"}, {"c", "middle_aged"}, {"d", "older"}};
    for (const auto& p : pages) {
        for (int key = 0; key < 256; ++key) {
            SCOPED_TRACE(testing::Message() << p.name << " key " << key);
            const Ran ran = run_with_key(p.key, key);
            EXPECT_TRUE(same_bytes(ran.after, key == 'm' ? menu() : page(p.name)));
        }
    }
}

// Return goes on at every confirmation; any other key ends the run with nothing written.
TEST(KeyTables, ConfirmationsTakeReturn) {
    for (const std::string& lead : {std::string("a1"), std::string("a1\r1\r1\r1\r1\r1\r1")}) {
        for (int key = 0; key < 256; ++key) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(lead) << " key " << key);
            const Ran ran = run_with_key(lead, key);
            if (key == '\r') {
                EXPECT_EQ(ran.ending, Ending::input_exhausted);
                EXPECT_FALSE(ran.after.empty());
            } else {
                EXPECT_EQ(ran.ending, Ending::program_ended);
                EXPECT_EQ(ran.after, "");
            }
        }
    }
}

}  // namespace
