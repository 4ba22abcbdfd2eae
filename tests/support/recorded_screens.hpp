// The screens as recorded (tests/golden), for the in-process runs of the chain of screens,
// and runs put together from them: each screen's bytes as a run without echo sends them,
// the keys that answer the questionnaire, and the answer store a run leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "diagnosis/answer_store.hpp"
#include "diagnosis/diagnosis.hpp"
#include "support/golden.hpp"

namespace support {

inline const std::string& menu() { return golden::stream("shell", "menu"); }
inline const std::string& closing() { return golden::stream("shell", "closing_page"); }
inline const std::string& work_prompt() { return golden::stream("shell", "work_finished_prompt"); }
inline const std::string& question(int n) { return golden::stream("questionnaire", "question_" + std::to_string(n)); }
inline const std::string& confirmation(int n) {
    return golden::stream("questionnaire", "confirmation_" + std::to_string(n));
}
inline const std::string& announcement(int n) { return golden::stream("results", "announcement_" + std::to_string(n)); }
inline const std::string& age_question() { return golden::stream("results", "age_group_question"); }
inline const std::string& age_table(int group) {
    return golden::stream("results", "age_table_" + std::to_string(group));
}
// A reference page's bytes by its name: "younger", "middle_aged", "older".
inline const std::string& reference_page_bytes(std::string_view name) {
    return golden::stream("reading", "page_" + std::string(name));
}

// The pages of questions 1 to n with the confirmations between them, as a run without
// echo sends them.
inline std::string questionnaire_to(int n) {
    std::string bytes = question(1);
    for (int k = 2; k <= n; ++k) bytes += confirmation(k) + question(k);
    return bytes;
}

inline std::string score(int search_number) {
    return golden::stream("results", "score_lead") + std::to_string(search_number) +
           golden::stream("results", "score_rest");
}

// The verdict screen up to the age-group question: the four boxes, then the verdict.
inline std::string verdict(ResultCategory category) {
    static const char* const category_names[] = {"abnormal", "intermediate", "below_normal", "functional", "normal"};
    return golden::stream("results", "verdict_layout") +
           golden::stream("results", "verdict_" + std::string(category_names[static_cast<std::size_t>(category)]));
}

inline std::size_t count_of(std::string_view s, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t p = s.find(needle); p != std::string_view::npos; p = s.find(needle, p + 1)) ++n;
    return n;
}

// Keys for a questionnaire: "a", then each digit, with a Return before every digit after
// the first (the confirmations of questions 2 to 7).
inline std::string answering(const std::string& digits) {
    std::string keys = "a";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0) keys += '\r';
        keys += digits[i];
    }
    return keys;
}

inline void expect_all_slots(const AnswerStore& answers, std::int32_t value) {
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) EXPECT_EQ(answers.get(slot), value) << "slot " << slot;
}

}  // namespace support
