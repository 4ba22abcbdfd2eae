// What each screen shows, told to whoever reads the screens another way than on the 80x24
// cells (the page's screen reader and text view): the items it draws, in the order it draws
// them, each with how it is read, the frames that bound its panels, and the keys it waits
// for with what each one does. It is told beside the console's stream, never in it: with no
// one listening (a terminal, a pipe) nothing is built and the stream is the same.
//
// A screen that waits for a key tells its note just before it reads the key; a screen that
// draws and hands over (the verdict, before the age-group question) tells one without keys,
// which the next one builds on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/types.hpp"
#include "platform/seam.hpp"

// How a text is read.
enum class Reading : std::uint8_t {
    title = 1,  // a screen's or a panel's title
    prose,      // part of a paragraph: the rows of one paragraph are read as one text
    lines,      // each row a line of its own (a table, a list of choices, a menu)
    prompt,     // what the screen asks the user to type
};

// What a key does on the screen that waits for it.
enum class KeyDoes : std::uint8_t {
    choose = 1,  // chooses what the screen names with the key
    go_on,       // Return at a confirmation: the run goes on
    to_menu,     // back to the main menu
    end_run,     // the run is over
};

class ScreenNote {
public:
    // fresh: the display was erased for this screen; otherwise it adds to the last one.
    explicit ScreenNote(bool fresh);

    // A layout table's frames and texts; texts are read as lines.
    ScreenNote& layout(std::span<const Step> steps);
    ScreenNote& text(Reading reading, ScreenPos pos, const AttrSpec& attr, Text text);
    // A text written where the cursor stood, whose place says nothing of how it is read.
    ScreenNote& text(Reading reading, Text text) { return this->text(reading, {}, {}, text); }
    ScreenNote& texts(Reading reading, std::span<const PlacedText> texts);
    // One text put together from pieces with a number after the first number_after of
    // them, as the score screen writes it where the cursor stands.
    ScreenNote& line(Reading reading, std::span<const Text> pieces, int number, std::size_t number_after);
    ScreenNote& key(std::uint8_t key, KeyDoes does);
    template <class Choice, std::size_t N>
    ScreenNote& keys(const std::array<KeyChoice<Choice>, N>& keys, KeyDoes does) {
        for (const KeyChoice<Choice>& k : keys) key(k.key, does);
        return *this;
    }
    // Hands the note to whoever listens.
    void tell();

private:
    bool on_;
};

// The key just read was not one the screen takes (told before what follows it).
void tell_key_refused();

// Where notes go: nowhere (the default), or to listener, which gets each note whole as
// bytes (web/page/notes.js reads them). Its texts are the screens' own Shift-JIS bytes.
void listen_to_screens(platform::ByteOutput* listener);

// The bytes a note is made of: each record is one of these bytes and what follows it.
namespace note_record {
inline constexpr std::uint8_t start = 'N';    // fresh (0 or 1)
inline constexpr std::uint8_t frame = 'F';    // row, column, height, width
inline constexpr std::uint8_t text = 'T';     // reading, row, column, attribute count, numbers, length (2), bytes
inline constexpr std::uint8_t key = 'K';      // key, what it does
inline constexpr std::uint8_t refused = 'R';  // alone: the key just read was refused
inline constexpr std::size_t capacity = 4096;
}  // namespace note_record
