// Whole runs through the chain of screens, in-process on scripted keys: how a run ends (its
// input at every key read, a failed write), a complete self-diagnosis from menu to menu,
// and long runs in which screens follow each other without nesting.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "diagnosis/diagnosis.hpp"
#include "support/golden.hpp"
#include "support/memory_console.hpp"
#include "support/recorded_screens.hpp"

namespace {

using golden::same_bytes;
using support::age_question;
using support::age_table;
using support::announcement;
using support::answering;
using support::expect_all_slots;
using support::menu;
using support::question;
using support::questionnaire_to;
using support::reference_page_bytes;
using support::score;
using support::verdict;
using support::work_prompt;

// ---------------------------------------------------------------------------------------
// How runs end

TEST(RunEnding, EndOfInputAtEveryKeyRead) {
    // Each script stops just where the named screen asks for its next key. "a4" opens the
    // questionnaire and gives a digit outside 0 to 3, which leads straight to the work-finished
    // prompt; the blanks after it are passed over there.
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
        // Equal counts mean that the run used up its whole script and did not stop with keys left
        // over.
        EXPECT_EQ(run.rig.keys.taken, c.keys.size());
    }
}

TEST(RunEnding, FailedWriteEndsTheRun) {
    // The probe run stops at the menu's key read, so its write count is also the index of the
    // first write after the menu. Adding 50 or 3 to it puts the failure inside the second screen.
    MemoryConsole probe;
    run_session(probe.console);
    const std::size_t menu_writes = probe.out.writes.size();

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
        FailingOutput out(c.fail_at, EPIPE, &keys);
        NoPause pacer;
        Console console(out, keys, pacer, false);
        const RunOutcome outcome = run_session(console);
        EXPECT_EQ(outcome.ending, Ending::output_failed);
        EXPECT_EQ(outcome.error, EPIPE);
        // fail_at counts from 0, so a failure at 40 leaves 41 attempted writes. The two checks
        // below hold that nothing is sent and no key is read after it: the "m" of "bm" stays
        // unread.
        EXPECT_EQ(out.writes, c.fail_at + 1);
        EXPECT_TRUE(out.after_failure.empty());
        EXPECT_EQ(keys.taken, out.keys_at_failure);
    }
}

// ---------------------------------------------------------------------------------------
// A complete self-diagnosis from menu to menu

TEST(CompleteRun, MenuToVerdictAndBack) {
    // The answers 2, 1, 2, 1, 1, 1, 1 add up to 9, a number with an announcement, so two Returns
    // follow the last digit. Then 2 chooses the age table and w goes back to the menu.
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
    // Only the length is kept, because the longest case sends the menu more than 200000 times.
    std::size_t bytes = 0;
    void write(std::span<const std::uint8_t> chunk) override { bytes += chunk.size(); }
};

TEST(LongRun, ManyScreensInARowEndNormally) {
    // Each unit has to start and end at the menu, or the repeats would not join into one script.
    // unit_bytes is what one unit adds after the menu already on the screen, so it ends with the
    // next menu.
    const struct {
        const char* name;
        std::string unit;
        std::string unit_bytes;
        std::size_t repeats;
    } cases[] = {
        {"wrong keys at the menu", "A", "\a" + menu(), 200000},
        {"reference page and back", "bm", reference_page_bytes("younger") + menu(), 20000},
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
        EXPECT_EQ(out.bytes, menu().size() + c.repeats * c.unit_bytes.size());
    }
}


}  // namespace
