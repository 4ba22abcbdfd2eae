// The functions the page provides (platform/web/widget_library.js). Those marked "waits"
// give the page back its event loop until they return (Asyncify).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Starts listening to the widget: keys typed, its answers, window changes.
void shindan_page_attach();
// Stops listening; reports the end of the run to the page, with the exit status and
// whether the keyboard break ended it.
void shindan_page_detach(int status, int by_break);

// Hands bytes to the widget.
void shindan_page_write(const std::uint8_t* bytes, std::size_t size);
// Hands the page what a screen shows, for its text view and screen readers (a note of
// flow/notes.hpp, or a refused key), beside the widget's bytes.
void shindan_page_note(const std::uint8_t* bytes, std::size_t size);

// Moves up to capacity bytes that the widget sent into bytes and returns how many;
// 0 when none are there.
std::size_t shindan_page_take(std::uint8_t* bytes, std::size_t capacity);
// Drops what the widget sent that has not been taken.
void shindan_page_discard();
// Whether bytes are there to take.
int shindan_page_pending();
// Whether the window changed size since the last call of each (then clears it): the
// first tells a wait that an event came, the second which one it was.
int shindan_page_take_event();
int shindan_page_take_resize();
// Whether the interrupt key was typed.
int shindan_page_interrupted();

// Waits: until the widget sends something, the window changes or the interrupt key is
// typed, or for at most timeout_ms milliseconds (without limit when negative).
void shindan_page_wait(int timeout_ms);
// Waits: for ms milliseconds.
void shindan_page_sleep(int ms);
// Waits: for ever. The run is over and this program never runs on.
void shindan_page_halt();

// The widget's size in cells.
int shindan_page_columns();
int shindan_page_rows();
}
