// Fuzz target: the whole chain of screens, from the main menu on, driven by arbitrary key
// bytes over an in-memory console with no pauses. The first input byte chooses whether keys
// are echoed (as on a terminal, bit 0) and whether they come as a pipe's bytes, one key
// each, or through the key reader of a terminal's keyboard (bit 1) in UTF-8, Shift-JIS or
// EUC-JP (bits 2-3); the rest are the keys. Through the key reader, 0xFF followed by a
// byte is a step of the terminal's own: 0 a pause (the escape wait runs out), 1 a terminal
// event (which holds keys back, or lets them go again), 2 the end of one read; 0xFF 0xFF
// is the byte 0xFF.
//
// Checked on every input:
//  - the run ends with the input (no key left) or by a screen's choice, never otherwise;
//  - once the run has ended nothing more is written (only the echo of the last key);
//  - every byte written belongs to the forms the program is meant to send: ESC "[" with
//    row;colH (row 1-24, column 1-80), B, 2D, 2J, m with 0, 32, 33, 35, 36, 37, 4;37 or
//    5;37, ?7h, ?25h; BEL; CR LF (a lone CR only as the echo of Return); no other control
//    byte, so no key byte is ever echoed raw;
//  - when a key is read, no sequence is left half-written;
//  - through the key reader: every key is a byte of one (printable ASCII, a control other
//    than Ctrl-L) or whole_key, never a byte of a sequence or character cut loose; no key
//    is handed out while keys are held; position reports are within bounds;
//  - memory stays bounded: the output goes to a counting sink that keeps nothing, and
//    between the first and any later key read neither the heap nor the stack grows by
//    more than a small slack, so the screen loop keeps no state that grows with the run.
#include <sanitizer/allocator_interface.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "console/console.hpp"
#include "console/typing_pacer.hpp"
#include "shell/shell.hpp"
#include "terminal/key_reader.hpp"
#include "vocabulary/sequences.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::size_t offset) {
    std::fprintf(stderr, "fuzz_screens: %s (output byte %zu)\n", what, offset);
    std::abort();
}

// The most one screen writes between two key reads (the longest page, its frame and its
// prompt come to a few kilobytes).
constexpr std::size_t max_output_per_key = 16 * 1024;
// How far the heap and the stack may move between key reads (temporaries of a screen).
constexpr std::size_t heap_slack = 64 * 1024;
constexpr std::size_t stack_slack = 64 * 1024;

// Follows the byte stream and stops at the first byte outside the expected forms.
class StreamCheck {
public:
    explicit StreamCheck(bool echo) : echo_(echo) {}

    void byte(std::uint8_t b) {
        switch (state_) {
        case State::text:
            text(b);
            break;
        case State::after_esc:
            if (b != '[') fail("ESC not followed by [", offset_);
            state_ = State::params;
            length_ = 0;
            break;
        case State::params:
            if (b >= 0x30 && b <= 0x3F) {
                if (length_ == sizeof params_) fail("control sequence too long", offset_);
                params_[length_++] = static_cast<char>(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                final_byte(static_cast<char>(b));
                state_ = State::text;
            } else {
                fail("byte inside a control sequence", offset_);
            }
            break;
        case State::after_cr:
            if (b == '\n') {
                state_ = State::text;
            } else if (echo_) {
                state_ = State::text;  // an echoed Return stands alone
                text(b);
            } else {
                fail("CR not followed by LF", offset_);
            }
            break;
        }
        ++offset_;
    }

    // An echoed Return may be the last byte before a key read.
    bool between_forms() const { return state_ == State::text || (echo_ && state_ == State::after_cr); }
    std::size_t offset() const { return offset_; }

private:
    enum class State { text, after_esc, params, after_cr };

    void text(std::uint8_t b) {
        if (b == 0x1B) {
            state_ = State::after_esc;
        } else if (b == '\r') {
            state_ = State::after_cr;
        } else if (b == 0x07) {
            // the bell
        } else if (b < 0x20 || b == 0x7F) {
            fail(b == '\n' ? "LF without CR" : "control byte in the text", offset_);
        }
    }

    // A decimal number with no leading zero, within [low, high]; advances pos past it.
    static bool number(std::string_view p, std::size_t& pos, int low, int high) {
        std::size_t start = pos;
        int value = 0;
        while (pos < p.size() && p[pos] >= '0' && p[pos] <= '9' && pos - start < 5)
            value = value * 10 + (p[pos++] - '0');
        if (pos == start || (p[start] == '0' && pos - start > 1)) return false;
        return value >= low && value <= high;
    }

    void final_byte(char f) {
        const std::string_view p(params_, length_);
        bool ok = false;
        switch (f) {
        case 'H': {
            std::size_t pos = 0;
            ok = number(p, pos, 1, 24) && pos < p.size() && p[pos++] == ';' && number(p, pos, 1, 80) &&
                 pos == p.size();
            break;
        }
        case 'B':
            ok = p.empty();
            break;
        case 'D':
            ok = p == "2";
            break;
        case 'J':
            ok = p == "2";
            break;
        case 'm':
            for (std::string_view allowed : {"0", "32", "33", "35", "36", "37", "4;37", "5;37"})
                if (p == allowed) ok = true;
            break;
        case 'h':
            ok = p == "?7" || p == "?25";
            break;
        default:
            break;
        }
        if (!ok) fail("control sequence the program does not send", offset_);
    }

    bool echo_;
    State state_ = State::text;
    char params_[8] = {};
    std::size_t length_ = 0;
    std::size_t offset_ = 0;
};

// Keeps nothing of what it is given: checks it and counts it.
class CheckingSink final : public ByteOutput {
public:
    explicit CheckingSink(bool echo) : check_(echo) {}

    void write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) fail("empty write", check_.offset());
        for (std::uint8_t b : bytes) check_.byte(b);
        since_key_ += bytes.size();
        if (since_key_ > max_output_per_key) fail("unbounded output between two key reads", check_.offset());
    }

    void key_read() {
        if (!check_.between_forms()) fail("key read in the middle of a control sequence", check_.offset());
        since_key_ = 0;
    }
    std::size_t since_key() const { return since_key_; }

private:
    StreamCheck check_;
    std::size_t since_key_ = 0;
};

// The keys of a pipe: one byte each.
class PipeKeys final : public KeySource {
public:
    explicit PipeKeys(std::span<const std::uint8_t> keys) : keys_(keys) {}
    std::optional<std::uint8_t> next() override {
        if (taken_ == keys_.size()) return std::nullopt;
        return keys_[taken_++];
    }

private:
    std::span<const std::uint8_t> keys_;
    std::size_t taken_ = 0;
};

// A terminal's keyboard as the key reader sees it: the bytes in reads of any size, with
// the terminal's pauses and events among them (see the top of this file). Its time passes
// only in a pause, by the wait it ends.
class TerminalBytes final : public platform::ByteInput, public platform::TimeSource {
public:
    static constexpr std::uint8_t step = 0xFF;
    explicit TerminalBytes(std::span<const std::uint8_t> script) : script_(script) {}

    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override {
        std::size_t count = 0;
        while (count < into.size() && at_ < script_.size()) {
            const std::uint8_t b = script_[at_];
            if (b != step || at_ + 1 == script_.size() || script_[at_ + 1] == step) {
                into[count++] = b;
                at_ += b == step && at_ + 1 < script_.size() ? 2 : 1;
                continue;
            }
            if (count > 0) break;  // the step comes with the next read
            const std::uint8_t what = script_[at_ + 1] % 3;
            at_ += 2;
            if (what == 0 && wait) {
                time_ += *wait;
                return {platform::Arrival::timed_out};
            }
            if (what == 1) return {platform::Arrival::event};
        }
        if (count > 0) return {platform::Arrival::bytes, count};
        return {platform::Arrival::ended};
    }

    platform::Clock::time_point now() const override { return time_; }

private:
    std::span<const std::uint8_t> script_;
    std::size_t at_ = 0;
    platform::Clock::time_point time_{};
};

class FuzzKeys final : public KeySource {
public:
    // decoded: the keys come from a terminal's key reader.
    FuzzKeys(KeySource& keys, CheckingSink& sink, bool decoded) : keys_(keys), sink_(sink), decoded_(decoded) {}

    std::optional<std::uint8_t> next() override {
        if (ended_) fail("a key read after the input had ended", 0);
        sink_.key_read();
        check_growth();
        const std::optional<std::uint8_t> key = keys_.next();
        if (!key) {
            ended_ = true;
            return std::nullopt;
        }
        if (decoded_) check_decoded(*key);
        return key;
    }

    bool ended() const { return ended_; }

private:
    void check_decoded(std::uint8_t key) const {
        if (key == seq::FF) fail("Ctrl-L handed out as a key on a terminal", 0);
        if (key >= 0x80 && key != KeyReader::whole_key) fail("a byte of a character handed out as a key", 0);
    }

    void check_growth() {
        const std::size_t heap = __sanitizer_get_current_allocated_bytes();
        const auto stack = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (reads_++ == 0) {
            heap_base_ = heap;
            stack_base_ = stack;
            return;
        }
        if (heap > heap_base_ + heap_slack) fail("the heap grows as the run goes on", 0);
        const std::uintptr_t depth = stack_base_ > stack ? stack_base_ - stack : stack - stack_base_;
        if (depth > stack_slack) fail("the stack grows as the run goes on (screens nest)", 0);
    }

    KeySource& keys_;
    CheckingSink& sink_;
    bool decoded_;
    bool ended_ = false;
    std::size_t reads_ = 0;
    std::size_t heap_base_ = 0;
    std::uintptr_t stack_base_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t mode = size > 0 ? data[0] : 0;
    const bool echo = (mode & 1) != 0;
    const bool decoded = (mode & 2) != 0;
    static constexpr Charset charsets[] = {Charset::utf8, Charset::shift_jis,
                                                   Charset::euc_jp, Charset::utf8};
    const Charset charset = charsets[(mode >> 2) & 3];
    const std::span<const std::uint8_t> keys = size > 0 ? std::span(data + 1, size - 1) : std::span(data, 0);

    CheckingSink sink(echo);
    PipeKeys pipe(keys);
    TerminalBytes terminal(keys);
    KeyReader reader(terminal, charset, terminal);
    FuzzKeys source(decoded ? static_cast<KeySource&>(reader) : pipe, sink, decoded);
    NoPause no_pauses;
    Console console(sink, source, no_pauses, echo);
    const RunOutcome outcome = run_session(console);

    switch (outcome.ending) {
    case Ending::input_exhausted:
        if (!source.ended()) fail("input exhausted while keys were left", 0);
        if (sink.since_key() != 0) fail("output after the input had ended", 0);
        break;
    case Ending::program_ended:
        if (source.ended()) fail("ended by a screen after the input had ended", 0);
        // Nothing is written once a screen has ended the run, apart from the echo of the
        // key that ended it.
        if (sink.since_key() > (echo ? 1u : 0u)) fail("output after the run was ended", 0);
        break;
    case Ending::output_failed:
        fail("output failed on a sink that cannot fail", 0);
    }
    return 0;
}
