// Console key events into key bytes, record by record, on the two code pages of a run:
// what the key reader gets decides what the screens see, so each row's bytes are the keys
// as a POSIX terminal would send them, or the stand-in "〓" that makes one wrong key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/key_cases.hpp"
#include "platform/windows/key_events.hpp"

namespace {

using platform::windows::KeyTranslator;

// Every record taken in turn, and what it holds handed out in small reads (smaller than
// one key's sequence, so that a key and a held key's presses are cut anywhere).
std::string translate_all(unsigned code_page, const std::vector<key_cases::Step>& steps) {
    KeyTranslator keys(code_page);
    std::string bytes;
    for (const key_cases::Step& step : steps) {
        if (step.pause) continue;
        keys.take(step.event);
        std::uint8_t block[3];
        while (keys.holding()) {
            const std::size_t size = keys.hand_out(block);
            EXPECT_GT(size, 0u) << "held but nothing handed out";
            if (size == 0) break;
            bytes.append(block, block + size);
        }
    }
    return bytes;
}

TEST(KeyTranslator, RecordsBecomeTheBytesATerminalSends) {
    for (const key_cases::Case& row : key_cases::all()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(translate_all(932, row.steps), row.shift_jis) << "on 932";
        EXPECT_EQ(translate_all(65001, row.steps), row.utf8) << "on 65001";
    }
}

}  // namespace
