#include "console/console.hpp"

#include "vocabulary/sequences.hpp"

Console::Console(ByteOutput& out, KeySource& keys, Pacer& pacer, bool echo)
    : out_(out), keys_(keys), pacer_(pacer), echo_(echo) {}

void Console::put(std::uint8_t byte) {
    // There is always room here, because the put that fills the last place empties the buffer
    // before returning.
    buffer_[used_++] = byte;
    if (used_ == buffer_size) {
        used_ = 0;  // empty again even if the write throws
        out_.write(buffer_);
    }
}

void Console::put(Text text) {
    for (char c : text) put(static_cast<std::uint8_t>(c));
}

void Console::finish() {
    if (used_ == 0) return;
    std::size_t n = used_;
    // Cleared before the write, so bytes of a failed write are not sent again by the next
    // operation.
    used_ = 0;
    out_.write(std::span<const std::uint8_t>(buffer_.data(), n));
}

void Console::put_number(std::int16_t n) {
    Byte digits[seq::max_decimal_size];
    // Widened to int, so -32768 has a magnitude.
    const Byte* const end = seq::put_decimal(digits, n);
    for (const Byte* d = digits; d != end; ++d) put(*d);
}

void Console::put_csi() {
    put(seq::ESC);
    put(seq::CSI_intro);
}

void Console::put_csi_count(std::int16_t n, Byte final_byte) {
    put_csi();
    if (n != 1) put_number(n);
    put(final_byte);
}

void Console::move_to(std::int16_t row, std::int16_t col) {
    put_csi();
    if (row != 0 || col != 0) {
        put_number(row);
        put(seq::separator);
        put_number(col);
    }
    put(seq::CUP);
    finish();
}

void Console::cursor_down(std::int16_t n) {
    put_csi_count(n, seq::CUD);
    finish();
}

void Console::cursor_back(std::int16_t n) {
    put_csi_count(n, seq::CUB);
    finish();
}

void Console::clear_screen() {
    put_csi();
    put_number(seq::ED_whole_display);
    put(seq::ED);
    finish();
}

void Console::set_attributes(const AttrSpec& attr) {
    put_csi();
    for (std::size_t i = 0; i < attr.count; ++i) {
        if (i > 0) put(seq::separator);
        put_number(attr.numbers[i]);
    }
    put(seq::SGR);
    finish();
}

void Console::write_byte(std::uint8_t code) {
    put(code);
    finish();
}

void Console::beep() { write_byte(seq::BEL); }

void Console::write_text(Text text) {
    put(text);
    finish();
}

void Console::write_number(std::int16_t n) {
    put_number(n);
    finish();
}

void Console::new_line() {
    put(seq::CR);
    put(seq::LF);
    finish();
}

std::uint8_t Console::read_key() {
    std::optional<std::uint8_t> key = keys_.next();
    if (!key) throw InputExhausted{};
    pacer_.key_taken();
    // The terminal's own echo is off; draw it as the console would. Only printable ASCII
    // and Return are shown, so no control sequence typed or pasted reaches the screen.
    const bool printable = !seq::is_c0_or_del(*key) && *key < 0x80;
    if (echo_ && (printable || *key == seq::CR)) write_byte(*key);
    return *key;
}

std::uint8_t Console::read_significant_key() {
    while (true) {
        std::uint8_t key = read_key();
        // Codes 129 to 252 pass. A skipped space has already been echoed, since read_key draws
        // before this test.
        bool blank_or_control = key <= seq::SP || key == seq::DEL || key == 128 || key >= 253;
        if (!blank_or_control) return key;
    }
}
