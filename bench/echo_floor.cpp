// bench_echo_floor: the least a program on a pseudo-terminal can take to answer a key.
// It puts its terminal in raw mode, writes "R" to say so, then writes back every byte it
// reads, one read and one write each, until the input ends. bench/run times it on the
// same kind of pseudo-terminal as shindan's key figures.
#include <termios.h>
#include <unistd.h>

int main() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return 1;
    cfmakeraw(&mode);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return 1;
    if (::write(STDOUT_FILENO, "R", 1) != 1) return 1;
    char key;
    while (::read(STDIN_FILENO, &key, 1) == 1) {
        if (::write(STDOUT_FILENO, &key, 1) != 1) return 1;
    }
    return 0;
}
