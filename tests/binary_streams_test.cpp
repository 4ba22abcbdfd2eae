// The shindan binary with standard streams other than two pipes: keys from a file and
// output into one, giving the same bytes as pipes; output to a full disk, to a pipe whose
// reading end is closed (with SIGPIPE at its default and ignored), and a pipe closed at
// the menu.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/process_child.hpp"

namespace {

using process::Outcome;
using process::Stream;
using support::binary;
using support::expect_clean_exit;
using support::Fd;
using support::main_menu_bytes;
using support::PrintTo;
using support::read_file;
using support::run_with_keys;
using support::TempDir;

// ---- Files -------------------------------------------------------------------------------

// Keys from a file instead of a pipe, output into a file instead of a pipe: the same bytes.
struct FileCase {
    const char* name;
    bool keys_from_file;
    bool output_to_file;
};

class FileStreams : public testing::TestWithParam<FileCase> {};

TEST_P(FileStreams, GiveTheSameBytesAsPipes) {
    const FileCase& c = GetParam();
    const std::string keys = "a4wxzm";
    const Outcome reference = run_with_keys(keys);
    expect_clean_exit(reference);

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto keys_path = dir.path() / "keys";
    const auto out_path = dir.path() / "out";
    {
        std::ofstream(keys_path, std::ios::binary) << keys;
    }
    Fd keys_fd(c.keys_from_file ? ::open(keys_path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    Fd out_fd(c.output_to_file ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1);
    ASSERT_EQ(c.keys_from_file, keys_fd.fd >= 0);
    ASSERT_EQ(c.output_to_file, out_fd.fd >= 0);

    process::Child child({binary}, c.keys_from_file ? Stream::descriptor(keys_fd.fd) : Stream::pipe(),
                         c.output_to_file ? Stream::descriptor(out_fd.fd) : Stream::pipe());
    ASSERT_EQ(child.spawn_error(), 0);
    if (!c.keys_from_file) child.send(keys);
    const Outcome run = child.finish();
    expect_clean_exit(run);
    EXPECT_EQ(c.output_to_file ? read_file(out_path) : run.out, reference.out);
}

INSTANTIATE_TEST_SUITE_P(Streams, FileStreams,
                         testing::Values(FileCase{"keys_from_file", true, false},
                                         FileCase{"output_to_file", false, true},
                                         FileCase{"both_files", true, true}),
                         support::case_name);

// ---- Output faults -----------------------------------------------------------------------

struct FaultCase {
    const char* name;
    bool full_disk;  // otherwise a pipe whose reading end is already closed
    std::string report;
    bool pipe_signal_ignored = false;  // started with SIGPIPE ignored (trap '' PIPE)
};

class OutputFault : public testing::TestWithParam<FaultCase> {};

// A full disk is a failure, reported in one line with status 1; a pipe whose reader has
// gone ends the program quietly, as it ends every filter: by SIGPIPE. Started with SIGPIPE
// ignored, it keeps it so, and the closed pipe is a failed write like the full disk.
TEST_P(OutputFault, IsReportedOrEndsQuietlyForAClosedPipe) {
    const FaultCase& c = GetParam();
    int out = -1;
    if (c.full_disk) {
        out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        out = ends[1];
    }
    Fd out_fd(out);
    ASSERT_GE(out_fd.fd, 0);
    const std::vector<std::string> argv =
        c.pipe_signal_ignored ? std::vector<std::string>{"/bin/sh", "-c", "trap '' PIPE; exec \"$0\"", binary}
                              : std::vector<std::string>{binary};
    const Outcome run = process::run(argv, "zm", Stream::descriptor(out_fd.fd));
    EXPECT_FALSE(run.timed_out);
    if (c.full_disk || c.pipe_signal_ignored) {
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1);
    } else {
        ASSERT_FALSE(run.exited) << "exited with " << run.status;
        EXPECT_EQ(run.signal, SIGPIPE);
    }
    EXPECT_EQ(run.err, c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, OutputFault,
    testing::Values(FaultCase{"full_disk", true, "shindan: cannot write to standard output: No space left on device\n"},
                    FaultCase{"closed_pipe", false, ""},
                    FaultCase{"sigpipe_ignored", false,
                              "shindan: cannot write to standard output: Broken pipe\n", true}),
    support::case_name);

TEST(ClosedPipe, AtTheMenuEndsQuietly) {
    process::Child child({binary});
    ASSERT_EQ(child.spawn_error(), 0);
    ASSERT_TRUE(child.read_until(main_menu_bytes()));
    child.close_output();
    child.send("x");  // a wrong key: the bell is the next write
    const Outcome run = child.finish();
    EXPECT_FALSE(run.timed_out);
    ASSERT_FALSE(run.exited) << "exited with " << run.status;
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}
}  // namespace
