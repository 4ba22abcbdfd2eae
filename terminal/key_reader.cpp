#include "terminal/key_reader.hpp"

#include <algorithm>

// ---- The rings of keys and notices --------------------------------------------------------

void KeyReader::deliver(Byte key) {
    // When full, the newest key is the one dropped. The index wraps: start 250 with 10 keys held
    // writes at 260 % 256 = 4.
    if (pending_size_ == pending_.size()) return;
    pending_[(pending_start_ + pending_size_++) % pending_.size()] = key;
}

// Needs a key in the ring: on an empty one the size would wrap below zero.
Byte KeyReader::take_key() {
    const Byte key = pending_[pending_start_];
    pending_start_ = (pending_start_ + 1) % pending_.size();
    --pending_size_;
    return key;
}

bool KeyReader::notice_waiting(InputNotice::Kind kind) const {
    for (std::size_t i = 0; i < notice_count_; ++i)
        if (notices_[(notice_start_ + i) % notices_.size()].kind == kind) return true;
    return false;
}

void KeyReader::notice(InputNotice n) {
    // Nearly full (a flood of Ctrl-L or of reports pasted): a repaint or an event already
    // waiting stands for this one too, and a report is dropped; so the last two places are
    // always there for a repaint and an event, and none of those is lost.
    if (notice_count_ + 2 >= notices_.size()) {
        if (n.kind == InputNotice::Kind::position_report || notice_waiting(n.kind)) return;
    }
    notices_[(notice_start_ + notice_count_++) % notices_.size()] = n;
}

std::optional<InputNotice> KeyReader::take_notice() {
    if (notice_count_ == 0) return std::nullopt;
    const InputNotice n = notices_[notice_start_];
    notice_start_ = (notice_start_ + 1) % notices_.size();
    --notice_count_;
    return n;
}

bool KeyReader::report_noticed() const { return notice_waiting(InputNotice::Kind::position_report); }

// ---- Reading ------------------------------------------------------------------------------

std::optional<Byte> KeyReader::next() {
    while (true) {
        // Tested before ended_, so keys typed ahead still come out after the input ends.
        if (key_ready()) return take_key();
        if (ended_) return has_keys() ? std::optional<Byte>(take_key()) : std::nullopt;
        read();
        // Notices left here would fill their ring and stop drain() from reading on.
        while (take_notice()) {
        }
    }
}

platform::Arrival KeyReader::read(std::optional<std::chrono::milliseconds> limit) {
    // On a pipe no more than there is room for, so nothing read is dropped (while the
    // ring is full, reading waits); on a terminal a whole block, dropping what does not fit.
    const std::size_t room = decoding_ ? block_.size() : std::min(block_.size(), pending_.size() - pending_size_);
    if (room == 0) return platform::Arrival::timed_out;
    std::optional<std::chrono::milliseconds> wait = limit;
    bool escape_timed = false;
    if (parser_.escape_pending()) {
        // Rounded up so the wait cannot end just short of the deadline: 29.6 ms left waits 30. A
        // deadline already past gives 0, a mere poll.
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(escape_came_ + lone_escape_wait() - clock_->now()),
                                   std::chrono::milliseconds(0));
        if (!wait || *wait >= left) {
            wait = left;
            escape_timed = true;
        }
    }
    const platform::ReadResult got = input_.read(std::span(block_.data(), room), wait);
    // If the caller's shorter limit ran out instead, the ESC stays pending for a later read.
    if (got.arrival == platform::Arrival::timed_out && escape_timed) {
        for (const InputEvent& e : parser_.settle_escape()) deliver(e.key);
    }
    arrived(got);
    if (got.arrival == platform::Arrival::bytes && decoding_) drain();
    return got.arrival;
}

void KeyReader::drain() {
    for (std::size_t taken = 0; taken < drain_limit && !ended_;) {
        const platform::ReadResult got = input_.read(block_, std::chrono::milliseconds(0));
        if (got.arrival == platform::Arrival::timed_out) return;  // nothing more queued
        arrived(got);
        if (got.arrival != platform::Arrival::bytes) return;
        taken += got.count;
    }
}

void KeyReader::arrived(platform::ReadResult got) {
    switch (got.arrival) {
    case platform::Arrival::bytes:
        if (!decoding_) {
            for (std::size_t i = 0; i < got.count; ++i) deliver(block_[i]);
            break;
        }
        for (std::size_t i = 0; i < got.count; ++i) {
            take(block_[i]);
            // A second ESC restarts the wait, since the parser has already given out the first as
            // a key.
            if (block_[i] == seq::ESC && parser_.escape_pending()) escape_came_ = clock_->now();
        }
        break;
    case platform::Arrival::timed_out:
        break;
    case platform::Arrival::ended:
        ended_ = true;
        // An unfinished sequence still yields its key, so it must be flushed before anyone sees
        // the end.
        for (const InputEvent& e : parser_.end()) deliver(e.key);
        break;
    case platform::Arrival::event:
        notice({InputNotice::Kind::events});
        break;
    }
}

void KeyReader::take(Byte byte) {
    for (const InputEvent& e : parser_.take(byte)) {
        switch (e.kind) {
        case InputEvent::Kind::key:
            deliver(e.key);
            break;
        case InputEvent::Kind::repaint:
            notice({InputNotice::Kind::repaint});
            break;
        case InputEvent::Kind::position_report:
            notice({InputNotice::Kind::position_report, e.row, e.column});
            break;
        }
    }
}
