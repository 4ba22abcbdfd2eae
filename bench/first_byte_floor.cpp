// bench_first_byte_floor: writes one byte and ends. It links only the C library, so its
// exec-to-first-byte time is what this machine needs to start any dynamically linked
// program; bench/run prints it beside shindan's start-up figure.
#include <unistd.h>

#include "console/sequences.hpp"

int main() {
    const char first = static_cast<char>(seq::ESC);  // the program's own first byte
    return ::write(STDOUT_FILENO, &first, 1) == 1 ? 0 : 1;
}
