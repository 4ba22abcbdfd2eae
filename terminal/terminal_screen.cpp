#include "terminal/terminal_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "terminal/notice_lines.hpp"
#include "vocabulary/euc_jp.hpp"
#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"
#include "vocabulary/utf8.hpp"

bool large_enough(std::optional<platform::WindowSize> size) {
    if (!size || (size->columns == 0 && size->rows == 0)) return true;
    return size->columns >= Renderer::columns && size->rows >= Renderer::rows;
}

std::optional<AmbiguousWidth> width_from_column(int column) {
    if (column == 2) return AmbiguousWidth::narrow;
    if (column == 3) return AmbiguousWidth::wide;
    return std::nullopt;
}

TerminalScreen::TerminalScreen(platform::Terminal& terminal, platform::ByteInput& in, platform::ByteOutput& out,
                               const platform::TimeSource& clock, const platform::Messages& messages, Charset charset,
                               AmbiguousWidth likely, RenderOptions options, bool keyboard)
    : terminal_(terminal),
      out_(out),
      clock_(clock),
      messages_(messages),
      likely_(likely),
      renderer_(out, charset, likely, options),
      keys_(keyboard ? KeyReader(in, charset, clock) : KeyReader(in)) {
    update_farewell();
}

void TerminalScreen::send(std::string_view bytes) {
    out_.write(std::span(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
}

namespace {

// The frame corner "♂", whose width tells which kind of terminal this is.
std::string_view corner(Charset charset) {
    switch (charset) {
    case Charset::shift_jis:
        return sjis::corner;
    case Charset::euc_jp:
        return euc::corner;
    case Charset::utf8:
        break;
    }
    return utf8::corner_text;
}

}  // namespace

void TerminalScreen::probe_width(std::chrono::milliseconds wait) {
    std::string probe(1, static_cast<char>(seq::CR));
    probe += corner(renderer_.charset());
    probe += seq::request_cursor_position.view();
    send(probe);
    expecting_report_ = true;
    keys_.expect_report(true);
    terminal_.expect_answer(true);  // so that no way out leaves the answer to the shell
    const auto asked = clock_.now();
    const auto deadline = asked + wait;
    while (!keys_.report_noticed() && !keys_.ended()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.now());
        if (left.count() <= 0 || keys_.read(left) == platform::Arrival::timed_out) break;
    }
    // Take the probe off the screen again.
    probe.assign(1, static_cast<char>(seq::CR));
    probe += seq::erase_to_end_of_line.view();
    send(probe);
    // What came meanwhile: an answer in time sets the width before anything is drawn.
    probing_ = true;
    attend();
    probing_ = false;
    // None in time: until it comes, nothing drawn may depend on the width.
    if (expecting_report_) {
        renderer_.set_ambiguous_width(AmbiguousWidth::unknown);
        either_width_until_ = asked + answer_wait;
    }
}

// The answer has not come in time for that: the likely width from now on, taken as an
// answer would be, so what is drawn shows in it now (and a repaint draws it so); a later
// answer that differs from the likely width repaints. The way out waits for it no more.
void TerminalScreen::end_either_width_when_due() {
    if (!either_width_until_ || clock_.now() < *either_width_until_) return;
    either_width_until_.reset();
    terminal_.expect_answer(false);
    renderer_.settle_ambiguous_width(likely_);
}

std::optional<std::chrono::milliseconds> TerminalScreen::either_width_left() const {
    if (!either_width_until_) return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*either_width_until_ - clock_.now()),
                    std::chrono::milliseconds(0));
}

void TerminalScreen::write(std::span<const std::uint8_t> bytes) {
    renderer_.write(bytes);
    if (renderer_.lowest_row_drawn() != farewell_row_) update_farewell();
}

std::optional<Byte> TerminalScreen::next() {
    while (true) {
        // What has come since the last key is read first, however many keys wait: the
        // terminal's driver sees an interrupt behind a long paste only once the bytes before
        // it are read.
        keys_.read_queued();
        end_either_width_when_due();  // before a repaint asked for meanwhile
        attend();
        if (!held_ && keys_.key_ready()) return keys_.take_key();
        if (keys_.ended()) {
            // Nothing can let held keys go once the input has ended.
            if (held_ || !keys_.has_keys()) return std::nullopt;
            return keys_.take_key();
        }
        // While the screen is drawn for either width, the wait ends when that is over, so
        // the likely width is drawn then, not at the next key.
        keys_.read(either_width_left());
        attend();
    }
}

void TerminalScreen::after_pause() {
    const platform::TerminalEvents events = terminal_.take_events();
    if (events.any()) handle(events);
    // The terminal is read at every pause, so that a paste of any size behind the screen
    // being typed never leaves its queue full: the driver sees an interrupt, suspend or
    // quit key only once the bytes before it are read. The keys wait for the screen's key
    // read, as they would have in the queue (those past the ring's room are dropped, the
    // first kept); what else came is acted on now: the probe's answer, so the typing goes
    // on in the width found, a window change, Ctrl-L.
    keys_.read_queued();
    end_either_width_when_due();
    attend();
    while (held_ && !keys_.ended()) {
        keys_.read();
        attend();
    }
}

// What the terminal sent besides keys, in the order it came; Ctrl-L pressed many times
// with nothing between (held down, or pasted) is one repaint.
void TerminalScreen::attend() {
    bool repaint_due = false;
    const auto repaint_if_due = [&] {
        if (repaint_due && !held_) renderer_.repaint();
        repaint_due = false;
    };
    while (const std::optional<InputNotice> n = keys_.take_notice()) {
        switch (n->kind) {
        case InputNotice::Kind::events:
            repaint_if_due();
            handle(terminal_.take_events());
            break;
        case InputNotice::Kind::repaint:
            repaint_due = true;
            break;
        case InputNotice::Kind::position_report:
            repaint_if_due();
            position_reported(n->column);
            break;
        }
    }
    repaint_if_due();
}

void TerminalScreen::update_farewell() {
    farewell_row_ = renderer_.lowest_row_drawn();
    const seq::Sequence farewell = renderer_.farewell();
    const std::string_view bytes = farewell.view();
    terminal_.set_farewell(std::span(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
}

void TerminalScreen::say_farewell() {
    // A terminal that has gone (hung up) cannot be left any cleaner: that is no failure.
    try {
        send(renderer_.farewell().view());
    } catch (const platform::OutputFailed&) {
    }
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

void TerminalScreen::position_reported(int column) {
    if (!expecting_report_) return;
    // An answer that says neither (a terminal that moved the cursor oddly) is as good as
    // none: the screens keep the likely width; one in time for the probe leaves a later
    // answer still awaited.
    const std::optional<AmbiguousWidth> width = width_from_column(column);
    if (!width && probing_) return;
    expecting_report_ = false;
    keys_.expect_report(false);
    terminal_.expect_answer(false);
    if (either_width_until_) {
        // What is drawn keeps its place in the width found: no repaint.
        either_width_until_.reset();
        if (width) renderer_.settle_ambiguous_width(*width);
        else renderer_.set_ambiguous_width(likely_);
        return;
    }
    if (!width || *width == renderer_.ambiguous_width()) return;
    renderer_.set_ambiguous_width(*width);
    if (!held_ && !probing_) renderer_.repaint();
}

void TerminalScreen::show_size_notice(platform::WindowSize size) {
    std::array<char, 256> notice{};
    const int n = std::snprintf(notice.data(), notice.size(),
                                messages_.translate("The window must be at least %dx%d to show the screens; it is %dx%d."),
                                Renderer::columns, Renderer::rows, size.columns, size.rows);
    send(seq::csi(seq::SGR_reset, seq::SGR).view());
    send(seq::erase_display.view());
    // mlterm keeps a wide character of a line cut by the narrowed window through that
    // erase; erasing each row on its own as well clears it: the rows the screens or a
    // notice can have drawn on, however many more the window has.
    const int drawn_rows = std::min(size.rows, Renderer::rows);
    for (int row = 1; row <= drawn_rows; ++row) {
        send(seq::csi(row, 1, seq::CUP).view());
        send(seq::erase_to_end_of_line.view());
    }
    if (n <= 0) return;
    const std::string_view text(notice.data(), std::min<std::size_t>(static_cast<std::size_t>(n), notice.size() - 1));
    // Laid out here at the window's width: each line from column 1, and no more lines
    // than the window has rows, so none scrolls the first away.
    std::array<NoticeLine, 16> lines{};
    const int width = size.columns > 0 ? size.columns : Renderer::columns;
    const std::size_t rows = size.rows > 0 ? std::min<std::size_t>(size.rows, lines.size()) : lines.size();
    const std::size_t count = notice_lines(text, renderer_.charset(), width, std::span(lines).first(rows));
    for (std::size_t i = 0; i < count; ++i) {
        send(seq::csi(static_cast<int>(i) + 1, 1, seq::CUP).view());
        send(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    }
}
