// bench_first_byte_floor: takes the locale from the environment, as any program that
// follows it must, writes one byte and ends. It is plain C linked with the C library
// alone, so its exec-to-first-byte time is what this machine needs to start such a
// program; bench/run prints it beside shindan's start-up figure.
#include <clocale>
#include <unistd.h>

int main() {
    if (std::setlocale(LC_ALL, "") == nullptr) return 1;
    const char first = '\x1b';
    return ::write(STDOUT_FILENO, &first, 1) == 1 ? 0 : 1;
}
