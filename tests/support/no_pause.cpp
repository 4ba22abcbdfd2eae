// Preloaded into the real program (LD_PRELOAD) by tests of what keys do at each prompt,
// where the typing pace only costs time: every pause the program takes returns at once, as
// though its time had passed, so each screen comes out whole. The pace itself is tested
// in-process and measured by bench/.
#include <time.h>

extern "C" {

int clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec*) { return 0; }

int nanosleep(const struct timespec*, struct timespec*) { return 0; }
}
