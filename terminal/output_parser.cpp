/*
 * Picks up an escape sequence cut by the end of a piece, its progress held in state_ between
 * calls.
 */
#include "terminal/output_parser.hpp"

const Byte* OutputParser::resume(const Byte* p, const Byte* end) {
    while (p != end && state_ != State::text) {
        const Byte b = *p++;
        if (state_ == State::escape) {
            if (b == seq::CSI_intro) {
                state_ = State::control_sequence;
                count_ = 0;
            } else {
                state_ = State::text;  // the stream sends no other escape; drop it
            }
        } else if (seq::is_parameter_byte(b) || seq::is_intermediate_byte(b)) {
            keep(b);
        } else {
            // A byte that cannot belong here also ends the sequence: it is swallowed and
            // final_byte_ stays 0, so piece() reports nothing.
            state_ = State::text;
            if (seq::is_final_byte(b)) final_byte_ = b;
        }
    }
    return p;
}
