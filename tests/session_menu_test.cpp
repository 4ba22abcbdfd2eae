// The shell's own screens, in-process on scripted keys: the main menu and its wrong keys,
// the closing page and the key that ends the program, and the work-finished prompt with
// the blanks it passes over. What each sends is compared with the recorded streams of
// tests/golden.
#include <string>

#include <gtest/gtest.h>

#include "content/menu.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/recorded_screens.hpp"
#include "support/screen_tables.hpp"

namespace {

using namespace std::string_literals;
using golden::same_bytes;
using support::closing;
using support::count_of;
using support::expect_all_slots;
using support::menu;
using support::question;
using support::work_prompt;

const std::string exit_control = "\x1b[?25h";

// ---------------------------------------------------------------------------------------
// Main menu and closing page

TEST(MainMenu, BeginsWithEntryControl) {
    MemoryRun run("");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
    ASSERT_GE(run.rig.out.writes.size(), 3u);
    EXPECT_EQ(run.rig.out.writes[0], "\x1b");
    EXPECT_EQ(run.rig.out.writes[1], "[?7h");
    EXPECT_EQ(run.rig.out.writes[2], "\x1b[2J");
    EXPECT_TRUE(same_bytes(run.bytes(), menu()));
    // A pause after each pair of every text the menu types.
    EXPECT_EQ(run.pauses(), support::typed_pairs(content::main_menu_layout));
}

TEST(MainMenu, WrongKeyRingsAndRedraws) {
    const std::string wrong_keys[] = {"A", "\r", "5", " ", "\x1b", "m", "\xff", "\0"s};
    for (const std::string& key : wrong_keys) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(key[0])));
        MemoryRun run(key);
        run.session.answers.set(4, 3);
        run.run();
        EXPECT_EQ(run.outcome.ending, Ending::input_exhausted);
        EXPECT_TRUE(same_bytes(run.bytes(), menu() + "\a" + menu()));
        expect_all_slots(run.session.answers, 0);
    }
}

TEST(ClosingPage, WrongKeyRedrawsMEnds) {
    MemoryRun run("zMm" "zzz");
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + closing() + closing()));
    EXPECT_EQ(run.rig.keys.taken, 3u);
    EXPECT_EQ(count_of(run.bytes(), exit_control), 2u);
    EXPECT_EQ(run.pauses(), support::typed_pairs(content::main_menu_layout))
        << "the closing page is written at once, not typed";
}

TEST(ClosingPage, EchoedMIsTheLast) {
    MemoryRun run("zm", true);
    run.run();
    EXPECT_EQ(run.outcome.ending, Ending::program_ended);
    EXPECT_TRUE(same_bytes(run.bytes(), menu() + "z" + closing() + "m"));
}

// ---------------------------------------------------------------------------------------
// Work-finished prompt

TEST(WorkFinishedPrompt, PassesOverBlanks) {
    // Attributes off, row 24 column 10, then the prompt written whole.
    EXPECT_TRUE(same_bytes(work_prompt(), "\x1b[0m\x1b[24;10H" + std::string(content::work_finished_text)));

    const std::string base = menu() + question(1) + "\a" + work_prompt();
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

}  // namespace
