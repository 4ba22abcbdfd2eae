// What the page's program takes from the C library in place of the library's own, in the
// page's program alone (web/CMakeLists.txt): the formatting as far as its messages and
// notices use it, integers and strings (%d, %i, %u, %x, %c, %s and %%, with a width and
// the flags 0 and -), and error names. The library's formatter, with floating point, wide
// characters and positional arguments, and its table of error names were a tenth of the
// page's WebAssembly.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace {

// Where the formatted bytes go: a buffer of a given size (snprintf) or a stream.
struct Sink {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = nullptr;
    int count = 0;

    void put(const char* bytes, std::size_t length) {
        if (stream) {
            std::fwrite(bytes, 1, length, stream);
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                if (static_cast<std::size_t>(count) + i + 1 < size) buffer[count + i] = bytes[i];
            }
        }
        count += static_cast<int>(length);
    }
    void repeat(char byte, int times) {
        for (; times > 0; --times) put(&byte, 1);
    }
};

void format(Sink& sink, const char* format, std::va_list arguments) {
    for (const char* at = format; *at;) {
        if (*at != '%') {
            const char* plain = at;
            while (*at && *at != '%') ++at;
            sink.put(plain, static_cast<std::size_t>(at - plain));
            continue;
        }
        ++at;
        bool left = false;
        bool zeros = false;
        for (;; ++at) {
            if (*at == '-') left = true;
            else if (*at == '0') zeros = true;
            else break;
        }
        int width = 0;
        while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
        char digits[12];
        const char* text = digits;
        std::size_t length = 0;
        const char* sign = "";
        const char kind = *at ? *at++ : '\0';
        if (kind == 'd' || kind == 'i' || kind == 'u' || kind == 'x') {
            unsigned value = va_arg(arguments, unsigned);
            if (kind != 'u' && kind != 'x' && static_cast<int>(value) < 0) {
                sign = "-";
                value = 0u - value;
            }
            const unsigned base = kind == 'x' ? 16 : 10;
            char* start = digits + sizeof digits;
            do {
                *--start = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);
            text = start;
            length = static_cast<std::size_t>(digits + sizeof digits - start);
        } else if (kind == 'c') {
            digits[0] = static_cast<char>(va_arg(arguments, int));
            length = 1;
        } else if (kind == 's') {
            text = va_arg(arguments, const char*);
            if (!text) text = "(null)";
            while (text[length]) ++length;
        } else if (kind == '%') {
            digits[0] = '%';
            length = 1;
        } else {
            return;  // a conversion this program never asks for
        }
        const int room = width - static_cast<int>(length) - (*sign ? 1 : 0);
        if (!left && !zeros) sink.repeat(' ', room);
        if (*sign) sink.put(sign, 1);
        if (!left && zeros) sink.repeat('0', room);
        sink.put(text, length);
        if (left) sink.repeat(' ', room);
    }
}

int print(std::FILE* stream, const char* format_text, std::va_list arguments) {
    Sink sink;
    sink.stream = stream;
    format(sink, format_text, arguments);
    return sink.count;
}

}  // namespace

extern "C" int snprintf(char* buffer, std::size_t size, const char* format_text, ...) {
    Sink sink;
    sink.buffer = buffer;
    sink.size = size;
    std::va_list arguments;
    va_start(arguments, format_text);
    format(sink, format_text, arguments);
    va_end(arguments);
    if (size > 0) buffer[static_cast<std::size_t>(sink.count) < size ? sink.count : size - 1] = '\0';
    return sink.count;
}

extern "C" int fprintf(std::FILE* stream, const char* format_text, ...) {
    std::va_list arguments;
    va_start(arguments, format_text);
    const int count = print(stream, format_text, arguments);
    va_end(arguments);
    return count;
}

// The compiler's name for fprintf where no argument is a floating-point number.
extern "C" int fiprintf(std::FILE* stream, const char* format_text, ...) {
    std::va_list arguments;
    va_start(arguments, format_text);
    const int count = print(stream, format_text, arguments);
    va_end(arguments);
    return count;
}

// No system call fails on a page: its errors need no names (the library's table of them
// was two kilobytes).
extern "C" char* strerror(int error) {
    static char line[24];
    snprintf(line, sizeof line, "error %d", error);
    return line;
}
