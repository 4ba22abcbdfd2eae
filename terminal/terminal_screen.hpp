// The program's screen on a real terminal: the renderer with its model of the screen,
// and what keeps it right while the terminal shares its life with the user's shell. It
// repaints after a suspend, after a window change and on Ctrl-L; it shows a notice in
// place of the screens while the window is too small, holding keys back meanwhile; it
// corrects the width of ambiguous characters when the probe's answer comes late; and it
// keeps the terminal told how to leave the screen clean on the way out.
#pragma once

#include "terminal/key_reader.hpp"
#include "terminal/renderer.hpp"
#include "terminal/hooks.hpp"
#include "platform/seam.hpp"

class TerminalScreen final : public platform::ByteOutput, public TerminalAttendant, public PauseHook {
public:
    TerminalScreen(platform::Terminal& terminal, platform::ByteOutput& out, const platform::Messages& messages,
                   TerminalCharset charset, AmbiguousWidth likely, RenderOptions options);

    // The keys to read on while the window is too small.
    void attach(KeyReader& keys) { keys_ = &keys; }
    // The width probe went unanswered: its answer may still come among the keys.
    void expect_position_report() { expecting_report_ = true; }

    // The console's bytes, rendered; the farewell kept current.
    void write(std::span<const std::uint8_t> bytes) override;

    void events_arrived() override;
    void repaint_requested() override;
    void position_reported(int row, int column) override;
    bool keys_held() const override { return held_; }
    void after_pause() override;

    // Leaves the screen as drawn, with the terminal ready for the shell's prompt.
    void say_farewell();

    const Renderer& renderer() const { return renderer_; }

private:
    void handle(platform::TerminalEvents events);
    void show_size_notice(platform::WindowSize size);
    void update_farewell();
    void send(std::string_view bytes);

    platform::Terminal& terminal_;
    platform::ByteOutput& out_;
    const platform::Messages& messages_;
    Renderer renderer_;
    KeyReader* keys_ = nullptr;
    bool held_ = false;
    bool expecting_report_ = false;
    int farewell_row_ = -1;
};
