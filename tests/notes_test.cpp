// What the screens tell a listener beside the stream (flow/notes.hpp): the stream is the
// same byte for byte whether anyone listens or not, and each note holds the screen's own
// texts, its freshness and the keys it waits for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "content/menu.hpp"
#include "content/questions.hpp"
#include "flow/notes.hpp"
#include "support/memory_console.hpp"

namespace {

// Every note as handed over, each whole.
struct Notes final : ByteOutput {
    std::vector<std::string> notes;
    void write(std::span<const std::uint8_t> note) override { notes.emplace_back(note.begin(), note.end()); }
};

// Listens for the length of a test.
struct Listening {
    Notes heard;
    Listening() { listen_to_screens(&heard); }
    ~Listening() { listen_to_screens(nullptr); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
};

// A run through every screen: a wrong key at the menu, the questionnaire to an age table and
// back, the three reference pages with a wrong key, the closing page with a wrong key.
const std::string every_screen = "xa2\r1\r2\r1\r1\r1\r1\r\r2wbqmcmdmzxm";

std::string stream_of(std::string_view keys) {
    MemoryRun run(keys);
    run.run();
    return run.bytes();
}

// A note's texts and keys, read back.
struct Read {
    bool fresh = false;
    std::vector<std::string> texts;
    std::vector<std::pair<char, KeyDoes>> keys;
};

Read read_note(std::string_view note) {
    Read read;
    EXPECT_EQ(note.at(0), static_cast<char>(note_record::start));
    read.fresh = note.at(1) == 1;
    for (std::size_t at = 2; at < note.size();) {
        const auto record = static_cast<std::uint8_t>(note[at]);
        if (record == note_record::frame) {
            at += 5;
        } else if (record == note_record::text) {
            const auto count = static_cast<std::uint8_t>(note[at + 4]);
            const std::size_t size = static_cast<std::uint8_t>(note[at + 5 + count]) * 256u +
                                     static_cast<std::uint8_t>(note[at + 6 + count]);
            read.texts.emplace_back(note.substr(at + 7 + count, size));
            at += 7 + count + size;
        } else if (record == note_record::key) {
            read.keys.emplace_back(note[at + 1], static_cast<KeyDoes>(note[at + 2]));
            at += 3;
        } else {
            ADD_FAILURE() << "a record the page does not know: " << static_cast<int>(record);
            break;
        }
    }
    return read;
}

TEST(ScreenNotes, StreamSameWhenListened) {
    const std::string alone = stream_of(every_screen);
    Listening listening;
    EXPECT_EQ(stream_of(every_screen), alone);
    EXPECT_GT(listening.heard.notes.size(), 30u);
}

TEST(ScreenNotes, EachTellsItsTextsAndKeys) {
    Listening listening;
    stream_of("xa2");
    const std::vector<std::string>& notes = listening.heard.notes;
    ASSERT_EQ(notes.size(), 5u);  // the menu, the refusal, the menu again, question 1, its confirmation

    const Read menu = read_note(notes[0]);
    EXPECT_TRUE(menu.fresh);
    std::vector<std::string> drawn;
    for (const Step& step : content::main_menu_layout) {
        if (step.kind == StepKind::show || step.kind == StepKind::type) drawn.emplace_back(step.text);
    }
    EXPECT_EQ(menu.texts, drawn);
    ASSERT_EQ(menu.keys.size(), content::menu_keys.size());
    for (std::size_t i = 0; i < menu.keys.size(); ++i) {
        EXPECT_EQ(menu.keys[i], std::make_pair(static_cast<char>(content::menu_keys[i].key), KeyDoes::choose));
    }
    EXPECT_EQ(notes[1], std::string(1, static_cast<char>(note_record::refused)));
    EXPECT_EQ(notes[2], notes[0]);

    const Read question = read_note(notes[3]);
    EXPECT_TRUE(question.fresh);
    EXPECT_EQ(question.texts.at(0), content::question_1);
    EXPECT_EQ(question.keys.size(), content::answer_keys.size());

    const Read confirmation = read_note(notes[4]);
    EXPECT_FALSE(confirmation.fresh);
    EXPECT_EQ(confirmation.texts, std::vector<std::string>{std::string(content::confirmation_2)});
    EXPECT_EQ(confirmation.keys, (std::vector<std::pair<char, KeyDoes>>{{'\r', KeyDoes::go_on}}));
}

}  // namespace
