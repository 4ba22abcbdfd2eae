// The program's screen on a real terminal: the renderer with its model of the screen, the
// keys read from the terminal, and what keeps the screen right while the terminal shares
// its life with the user's shell. It asks the terminal how wide it shows ambiguous
// characters (and corrects the width when the answer comes late); it repaints after a
// suspend, after a window change and on Ctrl-L; it shows a notice in place of the screens
// while the window is too small, holding keys back meanwhile; and it keeps the terminal
// told how to leave the screen clean on the way out.
#pragma once

#include <chrono>
#include <optional>

#include "platform/seam.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/renderer.hpp"
#include "vocabulary/hooks.hpp"

// A terminal this size can show the 80x24 screens (one reporting no size, or 0x0, is
// trusted).
bool large_enough(std::optional<platform::WindowSize> size);

// What the probe's answer says: the corner took one column, or two.
std::optional<AmbiguousWidth> width_from_column(int column);

// keyboard: the input is the terminal's keyboard, decoded; otherwise every byte is a key.
class TerminalScreen final : public platform::ByteOutput, public KeySource, public PauseHook {
public:
    // likely: the width to draw in when no answer says otherwise. The waits run on clock.
    TerminalScreen(platform::Terminal& terminal, platform::ByteInput& in, platform::ByteOutput& out,
                   const platform::TimeSource& clock, const platform::Messages& messages, Charset charset,
                   AmbiguousWidth likely, RenderOptions options, bool keyboard = true);

    // While the probe's answer is owed, the screens are drawn so that either width shows
    // them right, for this long from the question (an answer over a slow link comes within
    // a second or so); after it, in the likely width.
    static constexpr std::chrono::seconds answer_wait{2};

    // Writes the corner piece (in the terminal's character set) after a carriage return and
    // asks where the cursor went. Keys typed meanwhile stay in order for the screens; an
    // answer that has not come within wait may still come later, among the keys, and until
    // it comes (or answer_wait has passed) the screens are drawn for either width.
    void probe_width(std::chrono::milliseconds wait = std::chrono::milliseconds(100));

    // The console's bytes, rendered; the farewell kept current.
    void write(std::span<const std::uint8_t> bytes) override;
    // The next key for the screens, acting on what the terminal sent besides keys.
    std::optional<Byte> next() override;
    // Between typed pairs: the terminal read (its keys kept for the key reads), what it
    // sent besides keys and its events acted on, and the typing held back while the
    // window is too small.
    void after_pause() override;

    // Leaves the screen as drawn, with the terminal ready for the shell's prompt.
    void say_farewell();

    const Renderer& renderer() const { return renderer_; }

private:
    void attend();
    void handle(platform::TerminalEvents events);
    void position_reported(int column);
    void end_either_width_when_due();
    // How long the screens are still drawn for either width; nothing when they are not.
    std::optional<std::chrono::milliseconds> either_width_left() const;
    void show_size_notice(platform::WindowSize size);
    void update_farewell();
    void send(std::string_view bytes);

    platform::Terminal& terminal_;
    platform::ByteOutput& out_;
    const platform::TimeSource& clock_;
    const platform::Messages& messages_;
    AmbiguousWidth likely_;
    // Drawing for either width until then, while the answer is owed.
    std::optional<platform::Clock::time_point> either_width_until_;
    Renderer renderer_;
    KeyReader keys_;
    bool held_ = false;
    bool expecting_report_ = false;
    bool probing_ = false;
    int farewell_row_ = -1;
};
