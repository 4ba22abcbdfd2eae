// The platform interfaces in a web page (Emscripten): the terminal is a terminal widget
// in the page, which shows the bytes written and sends the keys typed on it (and its own
// answers, such as cursor position reports) as a real terminal would. Waits for keys and
// the typing pauses give the page back its event loop (Asyncify), so the screens run
// unchanged.
#pragma once

#include "platform/seam.hpp"

namespace platform::web {

// Writes to the widget.
class WidgetOutput final : public ByteOutput {
public:
    void write(std::span<const std::uint8_t> bytes) override;
};

// What the screens show, to the page beside the widget (its text view, its screen reader).
class PageNotes final : public ByteOutput {
public:
    void write(std::span<const std::uint8_t> bytes) override;
};

// What the widget sent: the keys typed on it and its answers, in order. The widget never
// hangs up, so the input never ends; a window change ends a wait as an event.
class WidgetInput final : public ByteInput {
public:
    ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override;
};

// A timer of the page's: the page goes on drawing and taking keys while the program sleeps.
class TimerSleeper final : public Sleeper {
public:
    void sleep_until(Clock::time_point deadline) override;
};

// The widget as the user's terminal: input and output are one terminal in UTF-8, the size
// is the widget's. The widget's interrupt key (Ctrl-C) is the keyboard break: the farewell
// bytes are written, the keys not yet read are dropped, the page is told that the run
// ended with status 0, and the program never runs on. Only one may exist.
class PageTerminal final : public Terminal {
public:
    PageTerminal();
    ~PageTerminal() override;
    PageTerminal(const PageTerminal&) = delete;
    PageTerminal& operator=(const PageTerminal&) = delete;

    bool input_is_terminal() const override { return true; }
    bool output_is_terminal() const override { return true; }
    bool same_terminal() const override { return true; }
    std::optional<WindowSize> window_size() const override;
    std::string codeset() const override { return "UTF-8"; }
    void take_keyboard() override;
    void give_back() override;
    void set_farewell(std::span<const std::uint8_t> bytes) override;
    TerminalEvents take_events() override;
};

// Whether the widget's interrupt key was typed; if so, ends the run as the keyboard break
// and does not return. Called after every wait, where the page may have taken the key.
void attend_keyboard_break();

// Tells the page that the run ended with this exit status.
void report_end(int status);

}  // namespace platform::web
