/*
 * Gathers what a screen shows into one byte buffer and hands it to a single listener in one write.
 * Starting a note resets the shared buffer, later calls append tagged records, and tell() sends
 * them, so one note has to be told before the next is started. If there is no listener when a note
 * is constructed, its calls do nothing.
 */
#include "flow/notes.hpp"

#include <algorithm>
#include <array>

#include "vocabulary/sequences.hpp"

namespace {

platform::ByteOutput* g_listener = nullptr;

// The note being built: one at a time, as one screen at a time draws. A note that would
// pass the capacity loses its last texts, never its keys' room (no screen comes near it).
std::array<std::uint8_t, note_record::capacity> g_note{};
std::size_t g_used = 0;

bool room_for(std::size_t n) { return g_used + n <= g_note.size(); }

void put(std::uint8_t byte) {
    if (room_for(1)) g_note[g_used++] = byte;
}

// Fits a number into one byte by clamping: 300 becomes 255 and -1 becomes 0.
std::uint8_t small(int n) { return static_cast<std::uint8_t>(std::clamp(n, 0, 255)); }

void put_text_head(Reading reading, ScreenPos pos, const AttrSpec& attr, std::size_t size) {
    put(note_record::text);
    put(static_cast<std::uint8_t>(reading));
    put(small(pos.row));
    put(small(pos.col));
    put(attr.count);
    for (std::uint8_t i = 0; i < attr.count; ++i) put(small(attr.numbers[i]));
    // High byte first: a length of 300 is written as 1, 44.
    put(static_cast<std::uint8_t>(size >> 8));
    put(static_cast<std::uint8_t>(size & 0xFF));
}

void put_bytes(Text text) {
    for (char c : text) put(static_cast<std::uint8_t>(c));
}

}  // namespace

ScreenNote::ScreenNote(bool fresh) : on_(g_listener != nullptr) {
    if (!on_) return;
    g_used = 0;
    put(note_record::start);
    put(fresh ? 1 : 0);
}

ScreenNote& ScreenNote::layout(std::span<const Step> steps) {
    if (!on_) return *this;
    for (const Step& step : steps) {
        if (step.kind == StepKind::frame) {
            put(note_record::frame);
            put(small(step.pos.row));
            put(small(step.pos.col));
            put(small(step.height));
            put(small(step.width));
        } else if (step.kind == StepKind::show || step.kind == StepKind::type) {
            text(Reading::lines, step.pos, step.attr, step.text);
        }
    }
    return *this;
}

ScreenNote& ScreenNote::text(Reading reading, ScreenPos pos, const AttrSpec& attr, Text text) {
    // The head is 7 bytes plus one per attribute number, and 8 leaves one to spare; checking for
    // the whole text first means it goes in complete or not at all.
    if (!on_ || !room_for(8 + attr.count + text.size())) return *this;
    put_text_head(reading, pos, attr, text.size());
    put_bytes(text);
    return *this;
}

ScreenNote& ScreenNote::texts(Reading reading, std::span<const PlacedText> texts) {
    for (const PlacedText& placed : texts) text(reading, placed.pos, placed.attr, placed.text);
    return *this;
}

// The length in the head counts the digits, so number_after must be from 1 to pieces.size();
// pieces "A" and "B" with 12 after the first give "A12B", length 4.
ScreenNote& ScreenNote::line(Reading reading, std::span<const Text> pieces, int number, std::size_t number_after) {
    if (!on_) return *this;
    Byte digits[seq::max_decimal_size];
    const Byte* const end = seq::put_decimal(digits, number);
    const std::size_t digit_count = static_cast<std::size_t>(end - digits);
    std::size_t size = digit_count;
    for (Text piece : pieces) size += piece.size();
    if (!room_for(8 + size)) return *this;
    put_text_head(reading, {}, AttrSpec{}, size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        put_bytes(pieces[i]);
        if (i + 1 == number_after) {
            for (std::size_t d = 0; d < digit_count; ++d) put(digits[d]);
        }
    }
    return *this;
}

ScreenNote& ScreenNote::key(std::uint8_t key, KeyDoes does) {
    if (!on_) return *this;
    put(note_record::key);
    put(key);
    put(static_cast<std::uint8_t>(does));
    return *this;
}

void ScreenNote::tell() {
    // The listener is checked again because it may have been removed since the note was started.
    if (!on_ || g_listener == nullptr) return;
    g_listener->write(std::span<const std::uint8_t>(g_note.data(), g_used));
}

void tell_key_refused() {
    if (g_listener == nullptr) return;
    const std::uint8_t refused = note_record::refused;
    g_listener->write(std::span<const std::uint8_t>(&refused, 1));
}

// The pointer is kept, not owned: the listener must stay alive until another, or null, replaces
// it.
void listen_to_screens(platform::ByteOutput* listener) { g_listener = listener; }
