#include "terminal/terminal_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "console/sequences.hpp"
#include "terminal/terminal_probe.hpp"

TerminalScreen::TerminalScreen(platform::Terminal& terminal, platform::ByteOutput& out,
                               const platform::Messages& messages, TerminalCharset charset, AmbiguousWidth likely,
                               RenderOptions options)
    : terminal_(terminal), out_(out), messages_(messages), renderer_(out, charset, likely, options) {
    update_farewell();
}

void TerminalScreen::send(std::string_view bytes) {
    out_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void TerminalScreen::write(std::span<const std::uint8_t> bytes) {
    renderer_.write(bytes);
    if (renderer_.lowest_row_drawn() != farewell_row_) update_farewell();
}

void TerminalScreen::update_farewell() {
    farewell_row_ = renderer_.lowest_row_drawn();
    const seq::Sequence farewell = renderer_.farewell();
    const std::string_view bytes = farewell.view();
    terminal_.set_farewell(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void TerminalScreen::say_farewell() {
    // A terminal that has gone (hung up) cannot be left any cleaner: that is no failure.
    try {
        send(renderer_.farewell().view());
    } catch (const platform::OutputFailed&) {
    }
}

void TerminalScreen::events_arrived() { handle(terminal_.take_events()); }

void TerminalScreen::after_pause() {
    const platform::TerminalEvents events = terminal_.take_events();
    if (events.any()) handle(events);
    if (held_ && keys_ != nullptr) keys_->wait_while_held();
}

void TerminalScreen::handle(platform::TerminalEvents events) {
    if (!events.any()) return;
    const std::optional<platform::WindowSize> size = terminal_.window_size();
    if (!large_enough(size)) {
        held_ = true;
        renderer_.set_output(false);
        show_size_notice(*size);
        return;
    }
    held_ = false;
    renderer_.set_output(true);
    renderer_.repaint();
}

void TerminalScreen::repaint_requested() {
    if (!held_) renderer_.repaint();
}

void TerminalScreen::position_reported(int, int column) {
    if (!expecting_report_) return;
    expecting_report_ = false;
    const std::optional<AmbiguousWidth> width = width_from_column(column);
    if (!width || *width == renderer_.ambiguous_width()) return;
    renderer_.set_ambiguous_width(*width);
    if (!held_) renderer_.repaint();
}

void TerminalScreen::show_size_notice(platform::WindowSize size) {
    std::array<char, 256> notice{};
    const int n = std::snprintf(notice.data(), notice.size(),
                                messages_.translate("The window must be at least %dx%d to show the screens; it is %dx%d."),
                                Renderer::columns, Renderer::rows, size.columns, size.rows);
    send(seq::csi(seq::SGR_reset, seq::SGR).view());
    send(seq::csi(seq::ED_whole_display, seq::ED).view());
    send(seq::csi(1, 1, seq::CUP).view());
    if (n > 0) send(std::string_view(notice.data(), std::min<std::size_t>(static_cast<std::size_t>(n), notice.size() - 1)));
}
