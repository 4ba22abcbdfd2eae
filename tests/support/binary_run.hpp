// The real program run on pipes, for the tests of the binary (a BINARY program of
// tests/CMakeLists.txt, which names it in SHINDAN_BINARY): keys on its standard input,
// everything it writes read back, and what a run that ends well leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/golden.hpp"
#include "support/process_child.hpp"

namespace support {

inline const std::string binary = SHINDAN_BINARY;

// The menu as recorded (tests/golden): what the program sends before its first key read.
inline const std::string& main_menu_bytes() { return golden::stream("shell", "menu"); }

inline process::Outcome run_with_keys(std::string_view keys) { return process::run({binary}, keys); }

inline void expect_clean_exit(const process::Outcome& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace support
