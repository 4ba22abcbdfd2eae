// Whole runs through the chain of screens, in-process on scripted keys: the menu, the
// questionnaire and its answer store, the score and verdict screens, the prompts, the
// reference pages and the closing page.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "content/age_tables.hpp"
#include "content/closing.hpp"
#include "content/menu.hpp"
#include "content/questions.hpp"
#include "content/reading.hpp"
#include "content/results.hpp"
#include "content/verdicts.hpp"
#include "diagnosis/diagnosis.hpp"
#include "reading/reading.hpp"
#include "support/memory_console.hpp"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------
// Expected bytes, built from the console operations' forms.

std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }
std::string sgr(int n) { return "\x1b[" + std::to_string(n) + "m"; }
std::string sgr(const AttrSpec& attr) {
    MemoryConsole rig;
    rig.console.set_attributes(attr);
    return rig.out.bytes;
}
// What type_at leaves of a text: its bytes up to the last whole pair.
std::string typed(Text text) { return std::string(text.substr(0, text.size() - text.size() % 2)); }
std::string typed_at(const std::string& attr, int row, int col, Text text) { return attr + at(row, col) + typed(text); }
std::string frame(int attr, std::int16_t row, std::int16_t col, std::int16_t height, std::int16_t width) {
    MemoryConsole rig;
    EXPECT_TRUE(draw_frame(rig.console, attr, {row, col}, height, width));
    return rig.out.bytes;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
std::size_t count_of(const std::string& s, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
    return n;
}
// Checks that the pieces occur in this order, each after the end of the one before.
void expect_in_order(const std::string& bytes, const std::vector<std::string>& pieces) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t p = bytes.find(pieces[i], from);
        ASSERT_NE(p, std::string::npos) << "piece " << i << " missing after offset " << from;
        from = p + pieces[i].size();
    }
}
std::string str(Text t) { return std::string(t); }

const std::string entry_control = "\x1b[?7h";
const std::string exit_control = "\x1b[?25h";
const std::string work_prompt = sgr(0) + at(24, 10) + str(content::work_finished_text);

// The main menu as one drawing sends it, built from its layout.
struct MenuItem {
    int row, col;
    const char* sgr;
    std::size_t bytes;
};
constexpr MenuItem menu_layout[] = {
    {4, 14, "\x1b[37m", 29},  {8, 14, "\x1b[5;37m", 14},  {10, 14, "\x1b[36m", 13},
    {11, 14, "\x1b[37m", 31}, {12, 14, "\x1b[37m", 31},   {13, 14, "\x1b[37m", 31},
    {15, 14, "\x1b[37m", 10}, {19, 20, "\x1b[37m", 20},   {20, 20, "\x1b[33m", 22},
};

const std::string& menu() {
    static const std::string bytes = [] {
        std::string b = entry_control + "\x1b[2J" + sgr(0) + frame(36, 1, 1, 23, 30) + sgr(37) + at(1, 15) +
                        str(content::menu_title) + frame(36, 3, 11, 3, 18);
        for (std::size_t i = 0; i < std::size(menu_layout); ++i)
            b += typed_at(menu_layout[i].sgr, menu_layout[i].row, menu_layout[i].col, content::menu_items[i].text);
        return b;
    }();
    return bytes;
}

std::string closing() {
    return sgr(0) + "\x1b[2J" + str(content::closing_text) + "\a" + exit_control + at(23, 10) +
           str(content::closing_prompt);
}

// Keys for a questionnaire: "a", then each digit, with a Return before every digit after
// the first (the confirmations of questions 2 to 7).
std::string answering(const std::string& digits) {
    std::string keys = "a";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0) keys += '\r';
        keys += digits[i];
    }
    return keys;
}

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

void expect_all_slots(const AnswerStore& answers, std::int32_t value) {
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) EXPECT_EQ(answers.get(slot), value) << "slot " << slot;
}

constexpr std::array<std::span<const PlacedText>, 5> verdicts{{
    content::abnormal_verdict,
    content::intermediate_verdict,
    content::below_normal_verdict,
    content::functional_verdict,
    content::normal_verdict,
}};
std::span<const PlacedText> verdict_of(ResultCategory category) { return verdicts.at(static_cast<std::size_t>(category)); }
std::string headline(ResultCategory category) {
    return typed_at("\x1b[4;37m", 5, 5, verdict_of(category)[0].text);
}

// ---------------------------------------------------------------------------------------
// Main menu and closing page

TEST(MainMenu, RunBeginsWithTheEntryControlAndDrawsTheLayout) {
    ASSERT_EQ(std::size(menu_layout), content::menu_items.size());
    for (std::size_t i = 0; i < std::size(menu_layout); ++i) {
        const PlacedText& item = content::menu_items[i];
        EXPECT_EQ(item.pos.row, menu_layout[i].row) << "item " << i;
        EXPECT_EQ(item.pos.col, menu_layout[i].col) << "item " << i;
        EXPECT_EQ(sgr(item.attr), menu_layout[i].sgr) << "item " << i;
        EXPECT_EQ(item.text.size(), menu_layout[i].bytes) << "item " << i;
    }
    EXPECT_EQ(content::menu_title.size(), 18u);

    MemoryRun run("");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    ASSERT_GE(run.rig.out.writes.size(), 3u);
    EXPECT_EQ(run.rig.out.writes[0], "\x1b");
    EXPECT_EQ(run.rig.out.writes[1], "[?7h");
    EXPECT_EQ(run.rig.out.writes[2], "\x1b[2J");
    EXPECT_EQ(run.bytes(), menu());
}

TEST(MainMenu, WrongKeyRingsAndDrawsTheWholeMenuAgain) {
    const std::string wrong_keys[] = {"A", "\r", "5", " ", "\x1b", "m", "\xff", "\0"s};
    for (const std::string& key : wrong_keys) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(key[0])));
        MemoryRun run(key);
        run.session.answers.set(4, 3);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(run.bytes(), menu() + "\a" + menu());
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(ClosingPage, WrongKeyDrawsItAgainAndMEndsTheRun) {
    ASSERT_EQ(content::closing_text.size(), 1392u);
    EXPECT_EQ(count_of(str(content::closing_text), "\r\n"), 20u);

    MemoryRun run("zMm" "zzz");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_EQ(run.bytes(), menu() + closing() + closing());
    EXPECT_EQ(run.rig.keys.taken, 3u);
    EXPECT_EQ(count_of(run.bytes(), exit_control), 2u);
}

TEST(ClosingPage, EchoedMIsTheLastThingWritten) {
    MemoryRun run("zm", true);
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_EQ(run.bytes(), menu() + "z" + closing() + "m");
}

// ---------------------------------------------------------------------------------------
// How runs end

TEST(RunEnding, EndOfInputEndsTheRunAtEveryKeyRead) {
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
        EXPECT_EQ(run.rig.keys.taken, c.keys.size());
    }
}

// Fails every write from the given one on.
struct FailingOutput final : ByteOutput {
    std::size_t good_writes;
    std::size_t writes = 0;
    explicit FailingOutput(std::size_t good) : good_writes(good) {}
    void write(std::span<const std::uint8_t>) override {
        if (writes++ >= good_writes) throw OutputFailed{EPIPE};
    }
};
struct NoPacer final : Pacer {
    void pause() override {}
};

TEST(RunEnding, FailedWriteEndsTheRunWithItsError) {
    MemoryConsole probe;
    Session menu_probe{probe.console};
    run_screens(menu_probe, Next{main_menu});
    const std::size_t menu_writes = probe.out.writes.size();

    const struct {
        const char* where;
        std::size_t good_writes;
        std::string keys;
    } cases[] = {
        {"first write", 0, "b"},
        {"menu", 40, "b"},
        {"reference page", menu_writes + 50, "bm"},
        {"closing page", menu_writes + 3, "zm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        FailingOutput out(c.good_writes);
        ScriptedKeys keys(c.keys);
        NoPacer pacer;
        Console console(out, keys, pacer, false);
        Session session{console};
        const RunOutcome outcome = run_screens(session, Next{main_menu});
        EXPECT_EQ(outcome.ending, Ending::output_failed);
        EXPECT_EQ(outcome.error, EPIPE);
        EXPECT_EQ(out.writes, c.good_writes + 1);
    }
}

// ---------------------------------------------------------------------------------------
// Questionnaire and answer store

TEST(Questionnaire, EachPageOpensClearsAndShowsItsQuestion) {
    const struct {
        Text text;
        std::size_t bytes;
        Text confirmation;
        int attr;
    } pages[] = {
        {content::question_1, 186, {}, 37},
        {content::question_2, 172, content::confirmation_2, 37},
        {content::question_3, 466, content::confirmation_3, 37},
        {content::question_4, 363, content::confirmation_4, 37},
        {content::question_5, 304, content::confirmation_5, 37},
        {content::question_6, 248, content::confirmation_6, 37},
        {content::question_7, 416, content::confirmation_7, 32},
    };
    EXPECT_EQ(content::question_instruction.size(), 32u);
    for (std::size_t n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const auto& page = pages[n - 1];
        EXPECT_EQ(page.text.size(), page.bytes);
        MemoryRun run(answering(std::string(n, '1')).substr(0, 2 * n - 1));  // up to question n's answer
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        const std::string opening =
            n == 1 ? "\a" : at(17, 45) + sgr(33) + str(page.confirmation);
        const std::string expected = opening + "\x1b[2J" + at(1, 5) + sgr(page.attr) + str(page.text) + sgr(37) +
                                     at(14, 25) + str(content::question_instruction);
        EXPECT_TRUE(ends_with(run.bytes(), expected));
        if (n > 1) {
            EXPECT_EQ(page.confirmation.size(), 19u);
        }
    }
}

TEST(Questionnaire, QuestionThreeLinesUpItsChoicesAcrossTheWrap) {
    // The fifth line runs past column 80: its first 80 bytes end in two full-width
    // spaces and the next row starts with eleven spaces, so "(1)" stands under "(3)".
    const std::string text = str(content::question_3);
    std::vector<std::string> lines;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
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

TEST(Questionnaire, AnswerOfQuestionNChangesSlotNOnly) {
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

TEST(Questionnaire, MenuVisitClearsAHalfDoneQuestionnaire) {
    MemoryRun half("a2\r1\rx");
    half.run();
    EXPECT_EQ(half.session.answers.get(1), 2);
    EXPECT_EQ(half.session.answers.get(2), 1);
    EXPECT_TRUE(ends_with(half.bytes(), "\a" + work_prompt));

    MemoryRun back("a2\r1\rxw");
    back.run();
    EXPECT_EQ(back.outcome.ending, Ending::input_exhausted);
    EXPECT_TRUE(ends_with(back.bytes(), work_prompt + menu()));
    expect_all_slots(back.session.answers, 0);
}

TEST(Questionnaire, WrongAnswerKeyRingsAndShowsTheWorkFinishedPrompt) {
    const std::string wrong_keys[] = {"4", "x", " ", "\r", "\x1b", "/"};
    for (std::size_t n = 1; n <= 7; ++n) {
        for (const std::string& key : wrong_keys) {
            SCOPED_TRACE(testing::Message() << "question " << n << " key " << static_cast<int>(key[0]));
            MemoryRun run(answering(std::string(n - 1, '1')) + (n > 1 ? "\r" : "") + key);
            run.run();
            EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
            EXPECT_TRUE(ends_with(run.bytes(), str(content::question_instruction) + "\a" + work_prompt));
            for (std::size_t slot = 1; slot <= 7; ++slot)
                EXPECT_EQ(run.session.answers.get(static_cast<int>(slot)), slot < n ? 1 : 0) << "slot " << slot;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Search number, result table and verdict screens

TEST(Results, EverySearchNumberLeadsToItsVerdict) {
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
    std::string first_layout;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        const Text message = content::preliminary_messages.at(static_cast<std::size_t>(row.n));
        EXPECT_EQ(message.empty(), !row.message);
        EXPECT_EQ(message.size() % 2, 0u);
        EXPECT_EQ(result_row(row.n).category, row.category);
        EXPECT_EQ(result_row(row.n).preliminary_message, message);

        const std::string keys = answering(digits_for(row.n)) + "\r" + (row.message ? "\r" : "") + "1";
        MemoryRun run(keys);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(run.rig.keys.taken, keys.size());
        const std::string& bytes = run.bytes();

        const std::string score = "\x1b[2J\a\r\n\r\n" + str(content::score_lead) + std::to_string(row.n) +
                                  str(content::score_tail) + "\r\n\r\n" + str(content::score_report) + "\r\n\r\n" +
                                  str(content::score_return_prompt);
        const std::string second_prompt = sgr(37) + at(15, 10) + str(content::second_return_prompt);
        if (row.message) {
            expect_in_order(bytes, {score, typed_at(sgr(36), 9, 5, message) + second_prompt + "\x1b[2J"});
        } else {
            expect_in_order(bytes, {score + "\x1b[2J"});
            EXPECT_EQ(bytes.find(str(content::second_return_prompt)), std::string::npos);
        }

        // The verdict screen: the same layout for every category, then its own lines.
        const std::size_t layout_start = bytes.rfind("\x1b[2J");
        const std::size_t headline_at = bytes.find(headline(row.category), layout_start);
        ASSERT_NE(headline_at, std::string::npos);
        const std::string layout = bytes.substr(layout_start, headline_at - layout_start);
        if (first_layout.empty()) first_layout = layout;
        EXPECT_EQ(layout, first_layout);
        std::vector<std::string> lines;
        for (const PlacedText& line : verdict_of(row.category)) lines.push_back(typed_at(sgr(line.attr), line.pos.row, 5, line.text));
        lines.push_back(work_prompt);
        expect_in_order(bytes.substr(headline_at), lines);
        for (ResultCategory other : {abnormal, intermediate, below_normal, functional, normal})
            if (other != row.category) {
                EXPECT_EQ(bytes.find(headline(other)), std::string::npos);
            }
    }
}

TEST(Results, TwoDigitScoreIsWrittenWhole) {
    MemoryRun run(answering("3333333"));
    run.run();
    EXPECT_TRUE(ends_with(run.bytes(), str(content::score_lead) + "21" + str(content::score_tail) + "\r\n\r\n" +
                                           str(content::score_report) + "\r\n\r\n" + str(content::score_return_prompt)));
}

TEST(Results, VerdictLayoutFramesAndTitles) {
    MemoryConsole rig;
    ASSERT_TRUE(result_layout(rig.console));
    const std::string expected = "\x1b[2J" + frame(36, 1, 1, 23, 39) + sgr(36) + at(1, 20) + str(content::verdict_title) +
                                 frame(37, 3, 3, 13, 25) + sgr(37) + at(3, 10) + str(content::verdict_box_title) +
                                 frame(33, 3, 53, 13, 12) + sgr(32) + at(3, 58) + str(content::search_box_title) +
                                 frame(37, 16, 3, 7, 37) + sgr(36) + at(16, 20) + str(content::reference_box_title);
    EXPECT_EQ(rig.out.bytes, expected);
}

// ---------------------------------------------------------------------------------------
// Wrong keys at the confirmations and the age prompt

TEST(Confirmations, AnyKeyButReturnEndsTheRunWithNothingMoreWritten) {
    const struct {
        const char* where;
        std::string keys;
        Text prompt;
    } cases[] = {
        {"question 2", "a1", content::confirmation_2},
        {"question 5", answering("1111"), content::confirmation_5},
        {"question 7", answering("111111"), content::confirmation_7},
        {"score screen", answering("1111111"), content::score_return_prompt},
        {"second confirmation", answering("2121111") + "\r", content::second_return_prompt},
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
            EXPECT_TRUE(ends_with(run.bytes(), str(c.prompt) + (printable ? key : "")));
        }
    }
}

TEST(AgePrompt, WrongKeyRingsAndGoesToTheMenu) {
    const std::string wrong_keys[] = {"0", "4", "\r", "\x1b", "a", "m"};
    const Text last_line = content::age_group_question.back().text;
    for (const std::string& key : wrong_keys) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        MemoryRun run(answering("1111111") + "\r" + key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(ends_with(run.bytes(), typed_at(sgr(33), 12, 55, last_line) + "\a" + menu()));
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(AgePrompt, EachGroupTypesItsTableThenThePrompt) {
    const struct {
        char key;
        std::span<const PlacedText> table;
        int first_row, last_row;
    } groups[] = {
        {'1', content::age_table_1, 18, 20},
        {'2', content::age_table_2, 17, 21},
        {'3', content::age_table_3, 17, 21},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.key);
        ASSERT_EQ(g.table.size(), static_cast<std::size_t>(g.last_row - g.first_row + 1));
        std::vector<std::string> pieces;
        for (const PlacedText& q : content::age_group_question) pieces.push_back(typed_at(sgr(q.attr), q.pos.row, 55, q.text));
        for (std::size_t i = 0; i < g.table.size(); ++i) {
            const PlacedText& line = g.table[i];
            EXPECT_EQ(line.pos.row, g.first_row + static_cast<int>(i));
            const int attr = i + 1 == g.table.size() ? 33 : 37;
            pieces.push_back(typed_at(sgr(attr), line.pos.row, 5, line.text));
        }
        MemoryRun run(answering("1111111") + "\r" + g.key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        expect_in_order(run.bytes(), pieces);
        EXPECT_TRUE(ends_with(run.bytes(), pieces.back() + work_prompt));
    }
}

// ---------------------------------------------------------------------------------------
// Work-finished prompt

TEST(WorkFinishedPrompt, PassesOverBlanksRepeatsOnOtherKeysAndWLeadsToTheMenu) {
    MemoryRun base_run("a4");
    base_run.run();
    const std::string base = base_run.bytes();
    ASSERT_TRUE(ends_with(base, work_prompt));

    const struct {
        std::string keys;
        std::string more;
    } cases[] = {
        {"\r", ""},
        {" ", ""},
        {"\r \t\x7f\x80\xfe\xff\0"s, ""},
        {"W", work_prompt},
        {"\r W", work_prompt},
        {"Wx", work_prompt + work_prompt},
        {"w", menu()},
        {"W w", work_prompt + menu()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        MemoryRun run("a4" + c.keys);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(run.bytes(), base + c.more);
    }
}

// ---------------------------------------------------------------------------------------
// Reference pages

struct PageLine {
    int row, attr;
    std::size_t bytes;
};
struct PageCase {
    const char* key;
    ReferencePage page;
    Text title;
    std::size_t title_bytes;
    std::span<const PlacedText> lines;
    std::vector<PageLine> layout;
    int prompt_row;
    std::size_t total;
};

std::vector<PageLine> rows_of(int first, int last, int attr, std::size_t bytes) {
    std::vector<PageLine> lines;
    for (int row = first; row <= last; ++row) lines.push_back({row, attr, bytes});
    return lines;
}
std::vector<PageLine> joined(std::initializer_list<std::vector<PageLine>> parts) {
    std::vector<PageLine> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const PageCase page_cases[] = {
    {"b", ReferencePage::younger, content::younger_title, 30, content::younger_lines,
     joined({rows_of(4, 13, 37, 73), rows_of(14, 14, 37, 72), rows_of(15, 18, 37, 73), rows_of(19, 19, 37, 63),
             rows_of(20, 20, 36, 67)}),
     22, 1282},
    {"c", ReferencePage::middle_aged, content::middle_title, 20, content::middle_lines,
     joined({rows_of(4, 10, 37, 73), rows_of(11, 11, 37, 7), rows_of(12, 19, 36, 73)}), 22, 1150},
    {"d", ReferencePage::older, content::older_title, 28, content::older_lines,
     joined({rows_of(4, 10, 37, 73), rows_of(11, 11, 37, 71), rows_of(13, 13, 32, 73), rows_of(14, 14, 32, 18)}), 20,
     729},
};

std::string page_bytes(const PageCase& c) {
    std::string b = "\x1b[2J" + frame(36, 1, 1, 23, 39) + typed_at(sgr(37), 2, 15, c.title);
    for (const PlacedText& line : c.lines) b += typed_at(sgr(line.attr), line.pos.row, line.pos.col, line.text);
    return b + typed_at(sgr(33), c.prompt_row, 10, content::reference_prompt);
}

void PrintTo(const PageCase& c, std::ostream* os) { *os << "page key " << c.key; }

class ReferencePages : public testing::TestWithParam<PageCase> {};

TEST_P(ReferencePages, LinesAreTypedAtTheirRowsInTheirAttributes) {
    const PageCase& c = GetParam();
    EXPECT_EQ(c.title.size(), c.title_bytes);
    EXPECT_EQ(content::reference_prompt.size(), 28u);
    ASSERT_EQ(c.lines.size(), c.layout.size());
    std::size_t total = c.title.size() + content::reference_prompt.size();
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(c.layout[i].row);
        EXPECT_EQ(c.lines[i].pos.row, c.layout[i].row);
        EXPECT_EQ(c.lines[i].pos.col, 3);
        EXPECT_EQ(sgr(c.lines[i].attr), sgr(c.layout[i].attr));
        EXPECT_EQ(c.lines[i].text.size(), c.layout[i].bytes);
        total += c.lines[i].text.size();
    }
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(page_description(c.page).prompt_row, c.prompt_row);

    MemoryRun run(c.key);
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_EQ(run.bytes(), menu() + page_bytes(c));
    for (const PageLine& line : c.layout) {
        SCOPED_TRACE(line.row);
        EXPECT_NE(run.bytes().find(sgr(line.attr) + at(line.row, 3)), std::string::npos);
    }
    // Every byte typed on the page is followed by a pause at each pair.
    std::size_t pauses = c.title.size() / 2 + content::reference_prompt.size() / 2;
    for (const PlacedText& line : c.lines) pauses += line.text.size() / 2;
    MemoryRun menu_only("");
    menu_only.run();
    EXPECT_EQ(run.rig.pacer.output_size_at_pause.size() - menu_only.rig.pacer.output_size_at_pause.size(), pauses);
}

TEST_P(ReferencePages, WrongKeyRedrawsThePageWithoutABell) {
    const PageCase& c = GetParam();
    for (const char* key : {"M", "\r", " ", "\x1b"}) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        MemoryRun run(std::string(c.key) + key);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(run.bytes(), menu() + page_bytes(c) + page_bytes(c));
    }
}

TEST_P(ReferencePages, MLeadsToTheMenuWhichClearsTheAnswers) {
    const PageCase& c = GetParam();
    MemoryRun run("m");
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) run.session.answers.set(slot, slot);
    run.run(Next{reference_page, static_cast<int>(c.page)});
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    EXPECT_EQ(run.bytes(), page_bytes(c) + menu());
    expect_all_slots(run.session.answers, 0);
}

INSTANTIATE_TEST_SUITE_P(Reading, ReferencePages, testing::ValuesIn(page_cases),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string("key_") + info.param.key; });

TEST(ReferencePageLayout, OlderPagePromptOnRow20AndRow12Empty) {
    MemoryRun run("d");
    run.run();
    const std::string page = run.bytes().substr(menu().size());
    EXPECT_NE(page.find(sgr(33) + at(20, 10)), std::string::npos);
    EXPECT_EQ(page.find(at(22, 10)), std::string::npos);
    EXPECT_EQ(page.find(at(12, 3)), std::string::npos);
}

TEST(ReferencePageLayout, MiddlePageChangesAttributeBetweenRows11And12) {
    MemoryRun run("c");
    run.run();
    EXPECT_NE(run.bytes().find(sgr(37) + at(11, 3) + typed(content::middle_lines[7].text) + sgr(36) + at(12, 3)),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// A complete self-diagnosis from menu to menu

TEST(CompleteRun, FromMenuThroughVerdictAndAgeTableBackToMenu) {
    MemoryRun run("a2\r1\r2\r1\r1\r1\r1\r\r2w");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    std::vector<std::string> pieces{
        menu(),
        str(content::score_lead) + "9" + str(content::score_tail),
        typed_at(sgr(36), 9, 5, content::preliminary_messages[9]),
        sgr(37) + at(15, 10) + str(content::second_return_prompt) + "\x1b[2J",
        headline(ResultCategory::below_normal),
    };
    for (const PlacedText& line : content::age_table_2) pieces.push_back(typed_at(sgr(line.attr), line.pos.row, 5, line.text));
    pieces.push_back(work_prompt + entry_control + "\x1b[2J");
    expect_in_order(run.bytes(), pieces);
    EXPECT_TRUE(ends_with(run.bytes(), work_prompt + menu()));
    EXPECT_EQ(count_of(run.bytes(), entry_control), 2u);
    expect_all_slots(run.session.answers, 0);
}

// ---------------------------------------------------------------------------------------
// Long runs: screens follow each other without nesting.

struct CountingOutput final : ByteOutput {
    std::size_t bytes = 0;
    void write(std::span<const std::uint8_t> chunk) override { bytes += chunk.size(); }
};

TEST(LongRun, ManyScreensInARowEndNormally) {
    const struct {
        const char* name;
        std::string unit;
        std::size_t repeats;
    } cases[] = {
        {"wrong keys at the menu", "A", 200000},
        {"reference page and back", "bm", 20000},
        {"wrong answer and back", "a4w", 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRun probe(c.unit);
        probe.run();
        const std::size_t per_unit = probe.bytes().size() - menu().size();

        std::string script;
        for (std::size_t i = 0; i < c.repeats; ++i) script += c.unit;
        CountingOutput out;
        ScriptedKeys keys(script);
        NoPacer pacer;
        Console console(out, keys, pacer, false);
        Session session{console};
        const RunOutcome outcome = run_screens(session, Next{main_menu});
        EXPECT_EQ(outcome.ending, Ending::input_exhausted);
        EXPECT_EQ(keys.taken, script.size());
        EXPECT_EQ(out.bytes, menu().size() + c.repeats * per_unit);
    }
}

}  // namespace
