/*
 * Passes bytes between the program and the page's widget, and looks for the interrupt key around
 * each wait, since the page takes keys meanwhile.
 */
#include <algorithm>

#include "platform/web/page_imports.hpp"
#include "platform/web/web.hpp"

namespace platform::web {

void WidgetOutput::write(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) shindan_page_write(bytes.data(), bytes.size());
}

void PageNotes::write(std::span<const std::uint8_t> bytes) { shindan_page_note(bytes.data(), bytes.size()); }

ReadResult WidgetInput::read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) {
    const auto deadline = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
    while (true) {
        attend_keyboard_break();
        // An event goes ahead of bytes, which stay pending for the next read.
        if (shindan_page_take_event() != 0) return {Arrival::event};
        if (shindan_page_pending() != 0) return {Arrival::bytes, shindan_page_take(into.data(), into.size())};
        int timeout_ms = -1;
        if (wait) {
            // Rounded up, so 0.4 ms left waits 1 ms instead of timing out early; a wait of 0 still
            // looks once for an event and bytes first.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return {Arrival::timed_out};
            timeout_ms = static_cast<int>(left.count());
        }
        shindan_page_wait(timeout_ms);
    }
}

void TimerSleeper::sleep_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() > 0) shindan_page_sleep(static_cast<int>(left.count()));
    // Also reached when the deadline has already passed, so a late program still notices the
    // interrupt key.
    attend_keyboard_break();
}

}  // namespace platform::web
