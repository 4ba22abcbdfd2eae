// The reference pages, in-process on scripted keys: each page typed pair by pair, a wrong
// key that redraws it, "m" back to the menu, and the rows each page leaves empty. What
// each page sends is compared with the recorded streams of tests/golden.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/menu.hpp"
#include "content/reading.hpp"
#include "reading/reading.hpp"
#include "support/case_names.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/recorded_screens.hpp"
#include "support/screen_tables.hpp"

namespace {

using golden::same_bytes;
using support::count_of;
using support::expect_all_slots;
using support::menu;
using support::PrintTo;
using support::reference_page_bytes;

// ---------------------------------------------------------------------------------------
// Reference pages

struct PageCase {
    const char* name;
    const char* key;
    ReferencePage page;
    std::size_t pairs;  // typed on the page: title, lines and prompt
};

// Pairs: each page's title, its lines and the prompt, two bytes at a time.
std::size_t page_pairs(Text title, std::span<const PlacedText> lines) {
    return support::typed_pairs(title) + support::typed_pairs(lines) + support::typed_pairs(content::reference_prompt);
}
const PageCase page_cases[] = {
    {"younger", "b", ReferencePage::younger, page_pairs(content::younger_title, content::younger_lines)},
    {"middle_aged", "c", ReferencePage::middle_aged, page_pairs(content::middle_title, content::middle_lines)},
    {"older", "d", ReferencePage::older, page_pairs(content::older_title, content::older_lines)},
};

const std::string& page_bytes(const PageCase& c) { return reference_page_bytes(c.name); }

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
    EXPECT_EQ(run.pauses() - support::typed_pairs(content::main_menu_layout), c.pairs);  // the menu's pairs first
}

TEST_P(PageWrongKey, WrongKeyRedrawsThePageWithoutABell) {
    const PageCase& c = GetParam();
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
    for (int slot = 1; slot <= AnswerStore::slots; ++slot) run.session.answers.set(slot, slot);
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
        const std::string page = run.bytes().substr(menu().size());
        EXPECT_EQ(count_of(page, "\x1b[33m\x1b[" + std::to_string(c.prompt_row) + ";10H"), 1u);
        EXPECT_EQ(count_of(page, ";10H"), 1u) << "one prompt";
        for (int row : c.empty_rows) EXPECT_EQ(count_of(page, "\x1b[" + std::to_string(row) + ";3H"), 0u) << row;
    }
}

TEST(ReferencePageLayout, MiddlePageRow12) {
    MemoryRun run("c");
    run.run();
    const std::string row_11 = "\x1b[37m\x1b[11;3H";
    const std::size_t at = run.bytes().find(row_11);
    ASSERT_NE(at, std::string::npos);
    // The 7-byte line shows 6 bytes; then the second paragraph, cyan, on the next row.
    const std::string row_12 = "\x1b[36m\x1b[12;3H";
    EXPECT_EQ(run.bytes().substr(at + row_11.size() + 6, row_12.size()), row_12);
}

}  // namespace
