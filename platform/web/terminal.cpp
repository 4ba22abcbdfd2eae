#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/web/page_imports.hpp"
#include "platform/web/web.hpp"

namespace platform::web {

namespace {

// What the keyboard break needs, kept current by the terminal (one exists at a time).
std::array<std::uint8_t, Terminal::farewell_capacity> g_farewell{};
std::size_t g_farewell_size = 0;

}  // namespace

PageTerminal::PageTerminal() { shindan_page_attach(); }

PageTerminal::~PageTerminal() { give_back(); }

std::optional<WindowSize> PageTerminal::window_size() const {
    return WindowSize{shindan_page_columns(), shindan_page_rows()};
}

// The widget sends one key at a time without echo already; the program has nothing to
// switch.
void PageTerminal::take_keyboard() {}

void PageTerminal::give_back() { shindan_page_discard(); }

void PageTerminal::set_farewell(std::span<const std::uint8_t> bytes) {
    g_farewell_size = std::min(bytes.size(), g_farewell.size());
    std::copy_n(bytes.begin(), g_farewell_size, g_farewell.begin());
}

TerminalEvents PageTerminal::take_events() { return {.resized = shindan_page_take_resize() != 0}; }

void attend_keyboard_break() {
    if (shindan_page_interrupted() == 0) return;
    if (g_farewell_size > 0) shindan_page_write(g_farewell.data(), g_farewell_size);
    shindan_page_discard();
    shindan_page_detach(0, 1);
    shindan_page_halt();
}

void report_end(int status) { shindan_page_detach(status, 0); }

}  // namespace platform::web
