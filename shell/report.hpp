// The one way the program writes to standard error: one line, in the user's language, with
// its details in the places the message's format gives them. The one line it cannot carry
// is "out of memory", which may come when nothing more can be had: the platform writes that
// one itself, with a plain write (platform::posix::end_out_of_memory).
#pragma once

#include <cstdio>

#include "platform/seam.hpp"

template <class... Details>
void report(const platform::Messages& messages, const char* english, Details... details) {
    const char* line = messages.error_line(english);
    if constexpr (sizeof...(Details) == 0) std::fputs(line, stderr);
    else std::fprintf(stderr, line, details...);
}
