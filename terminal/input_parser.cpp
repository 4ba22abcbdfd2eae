#include "terminal/input_parser.hpp"

#include <algorithm>


InputEvents InputParser::take(Byte byte) {
    InputEvents out;
    switch (state_) {
    case State::ground:
        in_ground(byte, out);
        break;
    case State::escape:
        if (byte == seq::CSI_intro) {
            start_control_sequence();
        } else if (byte == seq::SS3_intro) {
            state_ = State::single_shift;
        } else if (byte == seq::ESC) {
            out.add(InputEvent::of_key(seq::ESC));  // the first was a key of its own; the second may begin one
        } else if (byte < 0x80) {
            state_ = State::ground;
            out.add(InputEvent::of_key(whole_key));  // Alt with a key: ESC and that key
        } else {
            // Alt with a character of several bytes: the character makes the key.
            state_ = State::ground;
            high_byte(byte, out);
        }
        break;
    case State::control_sequence:
        if (seq::is_parameter_byte(byte)) {
            parameter(byte);
        } else if (seq::is_intermediate_byte(byte)) {
            report_possible_ = false;
            report_at_start_ = false;
        } else if (seq::is_final_byte(byte)) {
            end_control_sequence(byte, out);
        } else {
            // Cut short by a byte that cannot be in it: what came so far is one key,
            // and the byte starts the next.
            state_ = State::ground;
            out.add(InputEvent::of_key(whole_key));
            in_ground(byte, out);
        }
        break;
    case State::single_shift:
        if (seq::is_parameter_byte(byte) || seq::is_intermediate_byte(byte)) break;  // a modifier
        state_ = State::ground;
        out.add(InputEvent::of_key(whole_key));
        if (!seq::is_final_byte(byte)) in_ground(byte, out);
        break;
    case State::character:
        state_ = State::ground;
        if (is_trail(charset_, lead_, byte)) {
            if (--trail_left_ > 0) {
                state_ = State::character;
                break;
            }
            out.add(InputEvent::of_key(whole_key));
        } else {
            out.add(InputEvent::of_key(whole_key));
            in_ground(byte, out);
        }
        break;
    }
    return out;
}

InputEvents InputParser::settle_escape() {
    InputEvents out;
    if (state_ == State::escape) {
        state_ = State::ground;
        out.add(InputEvent::of_key(seq::ESC));
    }
    return out;
}

InputEvents InputParser::end() {
    InputEvents out;
    if (state_ == State::escape) out.add(InputEvent::of_key(seq::ESC));
    else if (state_ != State::ground) out.add(InputEvent::of_key(whole_key));
    state_ = State::ground;
    return out;
}

void InputParser::in_ground(Byte byte, InputEvents& out) {
    if (byte == seq::ESC) {
        state_ = State::escape;
    } else if (byte == seq::FF) {
        out.add({InputEvent::Kind::repaint});
    } else if (byte < 0x80) {
        out.add(InputEvent::of_key(byte));
    } else {
        high_byte(byte, out);
    }
}

// A byte of 0x80 and above between keys: the 8-bit CSI (where it is no lead byte), or the
// first byte of a character of the keyboard's set.
void InputParser::high_byte(Byte byte, InputEvents& out) {
    if (byte == seq::CSI_8bit && charset_ != Charset::shift_jis) {
        start_control_sequence();
        return;
    }
    // Half-width katakana are one byte each, and count as keys of several bytes do.
    const int length = sequence_length(charset_, byte);
    if (length < 2) {
        out.add(InputEvent::of_key(whole_key));  // a character of one byte, or a byte of no character
        return;
    }
    state_ = State::character;
    lead_ = byte;
    trail_left_ = length - 1;
}

void InputParser::start_control_sequence() {
    state_ = State::control_sequence;
    report_possible_ = true;
    report_at_start_ = true;
    report_fields_ = 1;
    report_numbers_ = {};
    report_digits_ = {};
}

void InputParser::parameter(Byte byte) {
    const bool at_start = report_at_start_;
    report_at_start_ = false;
    if (!report_possible_) return;
    const auto field = static_cast<std::size_t>(report_fields_ - 1);
    if (byte >= '0' && byte <= '9') {
        report_numbers_[field] = std::min(report_numbers_[field] * 10 + (byte - '0'), parameter_limit);
        report_digits_[field] = true;
    } else if (byte == seq::separator) {
        if (report_fields_ == static_cast<int>(report_numbers_.size())) report_possible_ = false;
        else ++report_fields_;
    } else if (!(byte == seq::private_marker && at_start)) {
        report_possible_ = false;
    }
}

void InputParser::end_control_sequence(Byte final_byte, InputEvents& out) {
    state_ = State::ground;
    // ESC "[" row ";" column "R", also with "?" first (DECXCPR) and a third number (the
    // page), in any size: the terminal's answer, never a key.
    const bool report = final_byte == seq::CPR && report_possible_ && report_fields_ >= 2 && report_digits_[0] &&
                        report_digits_[1];
    if (!report) {
        out.add(InputEvent::of_key(whole_key));
        return;
    }
    out.add({InputEvent::Kind::position_report, 0, report_numbers_[0], report_numbers_[1]});
}
