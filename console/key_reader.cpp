#include "console/key_reader.hpp"

#include <algorithm>

#include "console/sequences.hpp"

// ---- The ring of keys ---------------------------------------------------------------------

void KeyReader::deliver(std::uint8_t key) {
    if (pending_size_ == pending_.size()) return;
    pending_[(pending_start_ + pending_size_++) % pending_.size()] = key;
}

std::uint8_t KeyReader::pop() {
    const std::uint8_t key = pending_[pending_start_];
    pending_start_ = (pending_start_ + 1) % pending_.size();
    --pending_size_;
    return key;
}

// ---- Reading ------------------------------------------------------------------------------

void KeyReader::put_back(std::span<const std::uint8_t> keys) {
    for (std::uint8_t key : keys) {
        if (decoding_) take(key);
        else deliver(key);
    }
}

void KeyReader::take_read(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        if (decoding_) take(byte);
        else deliver(byte);
    }
}

void KeyReader::read_once() {
    std::array<std::uint8_t, block_size> block;
    // On a pipe no more than there is room for, so nothing read is dropped, except while
    // the ring is full: then reading goes on, to see events and position reports. On a
    // terminal a whole block, whatever the room.
    const std::size_t room = pending_.size() - pending_size_;
    const std::size_t size = room == 0 || decoding_ ? block.size() : std::min(block.size(), room);
    const bool escape_pending = state_ == State::escape;
    const bool answer_expected = attendant_ != nullptr && attendant_->report_outstanding();
    const platform::ReadResult got =
        input_.read(std::span(block.data(), size),
                    escape_pending ? std::optional<std::chrono::milliseconds>(answer_expected ? answer_gap : escape_wait)
                                   : std::nullopt);
    switch (got.arrival) {
    case platform::Arrival::bytes:
        take_read(std::span(block.data(), got.count));
        break;
    case platform::Arrival::timed_out:
        if (state_ == State::escape) {
            state_ = State::ground;
            deliver(seq::ESC);
        }
        break;
    case platform::Arrival::ended:
        input_ended();
        break;
    case platform::Arrival::event:
        if (attendant_ != nullptr) attendant_->events_arrived();
        break;
    }
}

// Everything the terminal holds, without waiting: what does not fit is dropped (the
// oldest keys are kept). Not after an ESC, whose wait reads on its own.
void KeyReader::read_what_has_come() {
    if (!decoding_) return;
    std::array<std::uint8_t, block_size> block;
    while (!ended_ && state_ != State::escape) {
        const platform::ReadResult got = input_.read(block, std::chrono::milliseconds(0));
        if (got.arrival == platform::Arrival::bytes) {
            take_read(std::span(block.data(), got.count));
        } else if (got.arrival == platform::Arrival::ended) {
            input_ended();
        } else if (got.arrival == platform::Arrival::event) {
            // Handled before any more is read: it may let held keys go.
            if (attendant_ != nullptr) attendant_->events_arrived();
            return;
        } else {
            return;
        }
    }
}

std::optional<std::uint8_t> KeyReader::next() {
    read_what_has_come();
    while (true) {
        if (held()) {
            // Nothing can let the keys go once the input has ended.
            if (ended_) return std::nullopt;
            read_once();
            continue;
        }
        // A lone ESC is settled before the keys before it are handed out, so its wait
        // runs from when it came (unless there is no room to read into).
        const bool settle_escape = state_ == State::escape && pending_size_ < pending_.size();
        if (pending_size_ > 0 && !settle_escape) return pop();
        if (ended_) return pending_size_ > 0 ? std::optional<std::uint8_t>(pop()) : std::nullopt;
        read_once();
    }
}

void KeyReader::wait_while_held() {
    while (held() && !ended_) read_once();
}

void KeyReader::input_ended() {
    ended_ = true;
    // What was begun and never finished is still one key.
    if (state_ == State::escape) deliver(seq::ESC);
    else if (state_ != State::ground) deliver(whole_key);
    state_ = State::ground;
}

// ---- Decoding -----------------------------------------------------------------------------

void KeyReader::take(std::uint8_t byte) {
    switch (state_) {
    case State::ground:
        take_in_ground(byte);
        return;
    case State::escape:
        if (byte == static_cast<std::uint8_t>(seq::CSI_intro)) {
            start_control_sequence();
        } else if (byte == static_cast<std::uint8_t>(seq::SS3_intro)) {
            state_ = State::single_shift;
        } else if (byte == seq::ESC) {
            deliver(seq::ESC);  // the first was a key of its own; the second may begin one
        } else if (byte < 0x80) {
            state_ = State::ground;
            deliver(whole_key);  // Alt with a key: ESC and that key
        } else {
            // Alt with a character of several bytes: the character makes the key.
            state_ = State::ground;
            take_high_byte(byte);
        }
        return;
    case State::control_sequence:
        if (seq::is_parameter_byte(byte)) {
            take_parameter(byte);
        } else if (seq::is_intermediate_byte(byte)) {
            report_possible_ = false;
            report_at_start_ = false;
        } else if (seq::is_final_byte(byte)) {
            end_control_sequence(byte);
        } else {
            // Cut short by a byte that cannot be in it: what came so far is one key,
            // and the byte starts the next.
            state_ = State::ground;
            deliver(whole_key);
            take_in_ground(byte);
        }
        return;
    case State::single_shift:
        if (seq::is_parameter_byte(byte) || seq::is_intermediate_byte(byte)) return;  // a modifier
        state_ = State::ground;
        deliver(whole_key);
        if (!seq::is_final_byte(byte)) take_in_ground(byte);
        return;
    case State::character:
        if (is_trail(byte)) {
            if (--trail_left_ > 0) return;
            state_ = State::ground;
            deliver(whole_key);
        } else {
            state_ = State::ground;
            deliver(whole_key);
            take_in_ground(byte);
        }
        return;
    }
}

void KeyReader::take_in_ground(std::uint8_t byte) {
    if (byte == seq::ESC) {
        state_ = State::escape;
    } else if (byte == seq::FF) {
        if (attendant_ != nullptr) attendant_->repaint_requested();
    } else if (byte < 0x80) {
        deliver(byte);
    } else {
        take_high_byte(byte);
    }
}

// A byte of 0x80 and above between keys: the 8-bit CSI, or the first byte of a
// character of the keyboard's set.
void KeyReader::take_high_byte(std::uint8_t byte) {
    int trail = 0;
    switch (charset_) {
    case KeyboardCharset::utf8:
        if (byte == seq::CSI_8bit) {
            start_control_sequence();
            return;
        }
        if (byte >= 0xC2 && byte <= 0xDF) trail = 1;
        else if (byte >= 0xE0 && byte <= 0xEF) trail = 2;
        else if (byte >= 0xF0 && byte <= 0xF4) trail = 3;
        break;
    case KeyboardCharset::shift_jis:
        // 0xA1-0xDF are half-width katakana, one byte each.
        if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) trail = 1;
        break;
    case KeyboardCharset::euc_jp:
        if (byte == seq::CSI_8bit) {
            start_control_sequence();
            return;
        }
        if ((byte >= 0xA1 && byte <= 0xFE) || byte == seq::SS2_8bit) trail = 1;
        else if (byte == seq::SS3_8bit) trail = 2;
        break;
    }
    if (trail == 0) {
        deliver(whole_key);  // a character of one byte, or a byte of no character
        return;
    }
    state_ = State::character;
    lead_ = byte;
    trail_left_ = trail;
}

bool KeyReader::is_trail(std::uint8_t byte) const {
    switch (charset_) {
    case KeyboardCharset::utf8:
        return byte >= 0x80 && byte <= 0xBF;
    case KeyboardCharset::shift_jis:
        return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
    case KeyboardCharset::euc_jp:
        if (lead_ == seq::SS2_8bit) return byte >= 0xA1 && byte <= 0xDF;  // half-width katakana
        return byte >= 0xA1 && byte <= 0xFE;
    }
    return false;
}

// ---- Control sequences, and the position report among them --------------------------------

void KeyReader::start_control_sequence() {
    state_ = State::control_sequence;
    report_possible_ = true;
    report_at_start_ = true;
    report_fields_ = 1;
    report_numbers_ = {};
    report_digits_ = {};
}

void KeyReader::take_parameter(std::uint8_t byte) {
    const bool at_start = report_at_start_;
    report_at_start_ = false;
    if (!report_possible_) return;
    const std::size_t field = static_cast<std::size_t>(report_fields_ - 1);
    if (byte >= '0' && byte <= '9') {
        report_numbers_[field] = std::min(report_numbers_[field] * 10 + (byte - '0'), report_limit);
        report_digits_[field] = true;
    } else if (byte == static_cast<std::uint8_t>(seq::separator)) {
        if (report_fields_ == static_cast<int>(report_numbers_.size())) report_possible_ = false;
        else ++report_fields_;
    } else if (!(byte == static_cast<std::uint8_t>(seq::private_marker) && at_start)) {
        report_possible_ = false;
    }
}

void KeyReader::end_control_sequence(std::uint8_t final_byte) {
    state_ = State::ground;
    // ESC "[" row ";" column "R", also with "?" first (DECXCPR) and a third number (the
    // page), in any size: the terminal's answer, never a key.
    const bool report = final_byte == static_cast<std::uint8_t>(seq::CPR) && report_possible_ && report_fields_ >= 2 &&
                        report_digits_[0] && report_digits_[1];
    if (!report) {
        deliver(whole_key);
        return;
    }
    if (attendant_ != nullptr) attendant_->position_reported(report_numbers_[0], report_numbers_[1]);
}
