// Scripted input for the key reader's tests: the steps an input takes (bytes, a pause, an
// event, its end) played through a ByteInput on a clock of its own, a recorder of the keys
// and notices a KeyReader hands out, and bytes shown with their controls spelled out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_platform.hpp"
#include "terminal/key_reader.hpp"

namespace support {

// What the reader hands out for a key of several bytes (a sequence, a character).
inline constexpr char W = static_cast<char>(KeyReader::whole_key);

// What the input does next: bytes, a pause (longer than any wait unless given), an event,
// its end.
struct Step {
    enum class Kind { bytes, pause, event, end } kind;
    std::string bytes{};
    std::chrono::milliseconds length = std::chrono::hours(1);
};
inline Step bytes(std::string b) { return {Step::Kind::bytes, std::move(b)}; }
inline const Step pause{Step::Kind::pause};
inline Step pause_of(std::chrono::milliseconds length) { return {Step::Kind::pause, {}, length}; }
inline const Step event{Step::Kind::event};
inline const Step end{Step::Kind::end};

// A ByteInput that plays the steps. A read takes what it has room for from the current
// bytes; a pause makes a read whose time limit is shorter time out, and is passed over by
// a read that waits longer or without a limit; after the last step the input has ended.
// The time a pause takes passes on its clock.
class SteppedInput final : public platform::ByteInput {
public:
    explicit SteppedInput(std::vector<Step> steps) : steps_(std::move(steps)) { waits.reserve(64); }

    platform::ReadResult read(std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> wait) override {
        if (wait) waits.push_back(*wait);
        ++reads;
        while (step_ < steps_.size()) {
            Step& s = steps_[step_];
            switch (s.kind) {
            case Step::Kind::pause:
                if (wait && *wait < s.length) {
                    s.length -= *wait;
                    clock.time += *wait;
                    return {platform::Arrival::timed_out};
                }
                clock.time += s.length;
                ++step_;
                continue;
            case Step::Kind::event:
                ++step_;
                return {platform::Arrival::event};
            case Step::Kind::end:
                return {platform::Arrival::ended};
            case Step::Kind::bytes: {
                const std::size_t n = std::min(into.size(), s.bytes.size() - offset_);
                for (std::size_t i = 0; i < n; ++i) into[i] = static_cast<std::uint8_t>(s.bytes[offset_ + i]);
                offset_ += n;
                if (offset_ == s.bytes.size()) {
                    ++step_;
                    offset_ = 0;
                }
                if (n > 0) return {platform::Arrival::bytes, n};
                continue;
            }
            }
        }
        return {platform::Arrival::ended};
    }

    bool all_read() const { return step_ >= steps_.size() || steps_[step_].kind == Step::Kind::end; }
    // The waits with a time limit other than none at all (the queue's polls).
    std::vector<std::chrono::milliseconds> real_waits() const {
        std::vector<std::chrono::milliseconds> real;
        for (std::chrono::milliseconds w : waits)
            if (w.count() > 0) real.push_back(w);
        return real;
    }

    std::vector<std::chrono::milliseconds> waits;  // the time limit of every read that had one
    std::size_t reads = 0;
    FakeClock clock;

private:
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t offset_ = 0;
};

struct Report {
    int row;
    int column;
    bool operator==(const Report&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Report& r) { return os << r.row << ";" << r.column; }

// Reads every key as the terminal's screen does, noting what else came.
struct Recorder {
    explicit Recorder(KeyReader& r) : reader(r) { reports.reserve(256); }

    std::optional<Byte> next() {
        while (true) {
            if (reader.key_ready()) return reader.take_key();
            if (reader.ended()) return reader.has_keys() ? std::optional<Byte>(reader.take_key()) : std::nullopt;
            reader.read();
            note();
        }
    }
    std::string all_keys() {
        std::string keys;
        while (const std::optional<Byte> key = next()) keys += static_cast<char>(*key);
        note();
        return keys;
    }
    void note() {
        while (const std::optional<InputNotice> n = reader.take_notice()) {
            if (n->kind == InputNotice::Kind::events) ++events;
            if (n->kind == InputNotice::Kind::repaint) ++repaints;
            if (n->kind == InputNotice::Kind::position_report) reports.push_back({n->row, n->column});
        }
    }

    KeyReader& reader;
    int events = 0;
    int repaints = 0;
    std::vector<Report> reports;
};

inline std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

}  // namespace support
