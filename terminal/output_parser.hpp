// The program's stream, as a terminal reads it: text, control bytes and control
// sequences, in pieces cut anywhere. Pure: it tells a sink what it finds, and keeps only
// what a piece leaves open (a control sequence begun, a lead byte without its trail).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/stream_bytes.hpp"
#include "vocabulary/sequences.hpp"
#include "vocabulary/shift_jis.hpp"

// What the parser hands its findings to, each in order. The parser is a template over the
// sink's own type, so every call is a direct one the compiler may inline.
//   two_byte_text(p, end)   text at p that begins with a two-byte code (the lead byte at p,
//                           its trail at p[1]); takes what it will of it, at least that
//                           code, and returns where it stopped
//   one_column_text(p, end) text at p that begins with a byte shown in one column; takes
//                           at least that byte, likewise
//   two_byte(lead, trail)   a two-byte code whose lead byte ended the piece before
//   stray()                 a byte that is no character, or a lead byte without its trail
//   control(byte)           BEL, CR or LF (other control bytes show nothing and are dropped)
//   sequence(parameters, final_byte)  a control sequence ESC "[" ... (any other escape is
//                           dropped)
template <class Sink>
concept OutputSink = requires(Sink& sink, const Byte* p, Byte b, std::span<const Byte> parameters) {
    { sink.two_byte_text(p, p) } -> std::same_as<const Byte*>;
    { sink.one_column_text(p, p) } -> std::same_as<const Byte*>;
    sink.two_byte(b, b);
    sink.stray();
    sink.control(b);
    sink.sequence(parameters, b);
};

class OutputParser {
public:
    static constexpr std::size_t parameter_capacity = 32;

    template <OutputSink Sink>
    void feed(const Byte* p, const Byte* const end, Sink& sink) {
        if (p != end) piece(p, end, sink);
    }

private:
    enum class State : std::uint8_t { text, escape, control_sequence };

    // A piece: what the one before left open, then text, with the control sequences that
    // come whole in it; one that runs on into the next piece is kept for resume().
    template <class Sink>
    void piece(const Byte* p, const Byte* end, Sink& sink) {
        if (state_ != State::text) {
            p = resume(p, end);
            if (final_byte_ != 0) {
                sink.sequence(std::span<const Byte>(parameters_.data(), count_), final_byte_);
                final_byte_ = 0;
            }
            if (p == end) return;
        }
        if (lead_ != 0) {
            const Byte lead = lead_;
            lead_ = 0;
            if (sjis::is_trail(*p)) {
                sink.two_byte(lead, *p);
                ++p;
            } else {
                sink.stray();
            }
        }
        while (p != end) {
            const Byte b = *p;
            const stream_bytes::ByteKind kind = stream_bytes::byte_kinds[b];
            // The kinds by how often they come: text, control sequences, the rest; tested
            // in turn, as a jump table's one indirect branch would guess wrong time and again.
            if (kind == stream_bytes::ByteKind::lead) {
                if (end - p == 1) {
                    lead_ = b;  // its trail comes in the next piece
                    return;
                }
                if (sjis::is_trail(p[1])) {
                    p = sink.two_byte_text(p, end);
                } else {
                    sink.stray();
                    ++p;
                }
            } else if (kind == stream_bytes::ByteKind::escape) {
                p = escape(p, end, sink);
            } else if (kind == stream_bytes::ByteKind::shown) {
                p = sink.one_column_text(p, end);
            } else {
                if (kind == stream_bytes::ByteKind::stray) sink.stray();
                else if (kind == stream_bytes::ByteKind::control) sink.control(b);
                ++p;  // unshown: dropped
            }
        }
    }

    // At an ESC: a control sequence that is whole in this piece is taken where it lies; one
    // that runs on is collected byte by byte.
    template <class Sink>
    const Byte* escape(const Byte* p, const Byte* end, Sink& sink) {
        if (end - p < 2) {
            state_ = State::escape;
            return end;
        }
        if (p[1] != seq::CSI_intro) return p + 2;  // the stream sends no other escape; dropped
        const Byte* const first = p + 2;
        // The stream's commonest shapes, no parameter or one digit (the cursor moves before
        // each edge piece of a frame), without the scan.
        if (end - first >= 1 && seq::is_final_byte(first[0])) {
            sink.sequence(std::span<const Byte>(), first[0]);  // no parameters
            return first + 1;
        }
        if (end - first >= 2 && first[0] >= '0' && first[0] <= '9' && seq::is_final_byte(first[1])) {
            sink.sequence(std::span<const Byte>(first, 1), first[1]);
            return first + 2;
        }
        const Byte* q = first;
        while (q != end && (seq::is_parameter_byte(*q) || seq::is_intermediate_byte(*q))) ++q;
        if (q == end) {
            state_ = State::control_sequence;
            count_ = 0;
            for (const Byte* r = first; r != end; ++r) keep(*r);
            return end;
        }
        if (seq::is_final_byte(*q)) {
            const auto length = std::min(static_cast<std::size_t>(q - first), parameters_.size());
            sink.sequence(std::span<const Byte>(first, length), *q);
        }
        return q + 1;
    }

    // The rest of a control sequence begun in an earlier piece, up to where it ends or the
    // piece does; a complete one leaves its final byte in final_byte_. Out of line and not
    // a template (output_parser.cpp): it is rare, and kept out of each piece's path.
    const Byte* resume(const Byte* p, const Byte* end);

    void keep(Byte b) {
        if (count_ < parameters_.size()) parameters_[count_++] = b;
    }

    State state_ = State::text;
    std::array<Byte, parameter_capacity> parameters_{};
    std::size_t count_ = 0;
    Byte final_byte_ = 0;  // of a control sequence resume() completed, until it is handed on
    Byte lead_ = 0;  // a lead byte waiting for its trail
};
