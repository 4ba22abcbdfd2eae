// Preloaded into the real program (LD_PRELOAD) to plant a fault inside its signal handlers:
// the first tcsetattr called on the signal stack, so from a handler, reads an address that
// is not mapped (a real fault, not a signal sent); every other call is glibc's own.
#include <dlfcn.h>
#include <signal.h>
#include <termios.h>

#include <cstdint>

namespace {

using Real = int (*)(int, int, const struct termios*);

volatile std::uintptr_t unmapped = 8;  // read through: the compiler cannot see it is bad
volatile sig_atomic_t faulted = 0;

bool on_signal_stack() {
    stack_t stack{};
    return ::sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_ONSTACK) != 0;
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const struct termios* modes) {
    // Looked up at the first call, which the program makes before any handler can run.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "tcsetattr"));
    if (!faulted && on_signal_stack()) {
        faulted = 1;
        [[maybe_unused]] const int value = *reinterpret_cast<volatile const int*>(unmapped);
    }
    return real(fd, when, modes);
}
