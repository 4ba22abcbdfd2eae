// Keys from the platform's input. On a pipe every byte is a key. On a terminal a key is
// what one press sends (an escape sequence, or one character of the terminal's character
// set, comes as one key: the input parser decides); what is no key (a position report,
// Ctrl-L, a terminal event) is kept as a notice, in the order it came, for the terminal's
// screen to act on.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/seam.hpp"
#include "terminal/charset.hpp"
#include "terminal/input_parser.hpp"
#include "vocabulary/hooks.hpp"

struct InputNotice {
    enum class Kind : std::uint8_t { events, repaint, position_report };
    Kind kind;
    int row = 0;  // position_report: where the cursor is
    int column = 0;
};

class KeyReader final : public KeySource {
public:
    static constexpr std::size_t block_size = 128;
    // Keys read but not yet handed out. On a terminal, keys beyond this are dropped: the
    // oldest are kept, being what was typed for the screen that is waiting, where the
    // tail of a long paste or a held-down key is typed ahead of any screen. On a pipe
    // nothing is dropped: no more is read than there is room for.
    static constexpr std::size_t capacity = 256;
    static constexpr Byte whole_key = InputParser::whole_key;
    // A lone ESC is a key of its own once nothing has followed it for this long (from when
    // it came, however many reads and events come between) ...
    static constexpr std::chrono::milliseconds escape_wait{50};
    // ... or for this long while the terminal's answer to the width probe is awaited:
    // over a slow link its bytes can come apart, and they must not become keys.
    static constexpr std::chrono::milliseconds report_gap{1000};
    // At every wake the terminal's queue is read until it is empty, so that an interrupt
    // or suspend key behind a long paste reaches the terminal's driver at once (the
    // driver sees it only once the bytes before it are read); at most this much, far more
    // than anyone pastes, so that a flood that never stops cannot hold us. However many
    // notices wait, the reading goes on (see notice()).
    static constexpr std::size_t drain_limit = 1024 * 1024;
    // Room for what two blocks can hold (each byte a Ctrl-L) before notices of a kind
    // already waiting are taken as one.
    static constexpr std::size_t notice_capacity = 2 * block_size;
    static constexpr int report_limit = parameter_limit;

    // On a pipe: every byte is a key.
    explicit KeyReader(platform::ByteInput& input) : input_(input) {}
    // On a terminal's keyboard; the wait after a lone ESC runs on clock.
    KeyReader(platform::ByteInput& input, Charset charset, const platform::TimeSource& clock)
        : input_(input), clock_(&clock), parser_(charset), decoding_(true) {}

    // The next key, dropping every notice (a keyboard whose screens go elsewhere, a pipe);
    // nothing once the input has ended.
    std::optional<Byte> next() override;

    // What the terminal's screen reads with. A key can be handed out now (a lone ESC is
    // settled first, so its wait runs from when it came, unless the ring is full).
    bool key_ready() const {
        return pending_size_ > 0 && !(parser_.escape_pending() && pending_size_ < pending_.size());
    }
    bool has_keys() const { return pending_size_ > 0; }
    Byte take_key();
    bool ended() const { return ended_; }
    // One wait for input, up to limit (and no longer than the wait after a lone ESC),
    // then whatever else the terminal has queued. Returns how the wait ended.
    platform::Arrival read(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    std::optional<InputNotice> take_notice();
    // Whatever the terminal has queued, without waiting (on a pipe, nothing).
    void read_queued() {
        if (decoding_ && !ended_) drain();
    }
    bool report_noticed() const;
    // While the width probe's answer is outstanding (see report_gap).
    void expect_report(bool expected) { report_expected_ = expected; }

private:
    // What the terminal has queued, without waiting.
    void drain();
    std::chrono::milliseconds lone_escape_wait() const { return report_expected_ ? report_gap : escape_wait; }
    void arrived(platform::ReadResult got);
    void take(Byte byte);
    void deliver(Byte key);
    void notice(InputNotice n);
    bool notice_waiting(InputNotice::Kind kind) const;

    platform::ByteInput& input_;
    const platform::TimeSource* clock_ = nullptr;  // on a terminal
    platform::Clock::time_point escape_came_{};     // the pending lone ESC's
    InputParser parser_{Charset::utf8};
    bool decoding_ = false;
    bool ended_ = false;
    bool report_expected_ = false;
    std::array<Byte, block_size> block_{};
    std::array<Byte, capacity> pending_{};  // keys read but not yet handed out
    std::size_t pending_start_ = 0;
    std::size_t pending_size_ = 0;
    std::array<InputNotice, notice_capacity> notices_{};
    std::size_t notice_start_ = 0;
    std::size_t notice_count_ = 0;
};
