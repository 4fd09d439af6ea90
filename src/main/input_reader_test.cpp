/*
 * Drives the reader with real descriptors, a memfd for exact sizes and a pipe for a live writer,
 * and checks what it leaves in the input and in the descriptor. The reader marks the input
 * incomplete when it is made, pump or stop completes it, and the descriptor reads /dev/null from
 * then on. The tests close the descriptor number themselves, since the reader only replaces what
 * stands behind it.
 */
#include "main/input_reader.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.hpp"

namespace vurn {
namespace {

// Whether the descriptor now reads /dev/null.
bool reads_dev_null(int fd) {
    struct stat at_fd, null;
    if (::fstat(fd, &at_fd) != 0 || ::stat("/dev/null", &null) != 0) return false;
    // The device number names the device itself, so this holds for a descriptor put in place by
    // dup2 as well.
    return S_ISCHR(at_fd.st_mode) && at_fd.st_rdev == null.st_rdev;
}

void pump_to_end(InputReader& reader, StepsInput& input) {
    while (reader.reading()) reader.pump(input, SIZE_MAX);
}

// Data of a given size: a memfd of zeros, which costs no memory until read.
int zeros(std::size_t size) {
    const int fd = ::memfd_create("input-reader-test", MFD_CLOEXEC);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return -1;
    return fd;
}

TEST(InputReader, OnlyAByteBeyondTheLimitCutsTheInput) {
    const struct {
        const char* name;
        std::size_t size;
        std::size_t kept;
        bool cut;
    } cases[] = {
        {"small", 1000, 1000, false},
        {"exactly the limit", k_output_limit, k_output_limit, false},
        {"one byte more", k_output_limit + 1, k_output_limit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = zeros(c.size);
        ASSERT_GE(fd, 0);
        StepsInput input;
        InputReader reader(fd, input);
        // At exactly the limit the reader still asks for one byte more, gets the end of the data
        // and cuts nothing. With one byte more, that byte arrives and is truncated away again.
        pump_to_end(reader, input);
        EXPECT_TRUE(input.complete);
        EXPECT_EQ(input.bytes.size(), c.kept);
        EXPECT_EQ(input.cut, c.cut ? std::optional<std::string>("cut at 512 MiB") : std::nullopt);
        EXPECT_TRUE(reads_dev_null(fd));
        ::close(fd);
    }
}

// Once the reading stops, the writer is told at once (EPIPE here, SIGPIPE
// for a producer that keeps the default), and the descriptor's number stays
// taken by /dev/null.
TEST(InputReader, LetsGoOfThePipeOnceTheReadingStops) {
    struct sigaction ignore {
    }, old{};
    // With the default action the late write below would kill the test process instead of
    // returning EPIPE.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    for (const bool by_ctrl_c : {true, false}) {
        SCOPED_TRACE(by_ctrl_c ? "Ctrl+C" : "end of the data");
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        StepsInput input;
        InputReader reader(pipe_fds[0], input);
        ASSERT_EQ(::write(pipe_fds[1], "first\n", 6), 6);
        // Returns after the six bytes although the budget is unlimited: the poll finds nothing
        // more, and the open write end means this is not the end.
        reader.pump(input, SIZE_MAX);
        EXPECT_TRUE(reader.reading());
        EXPECT_FALSE(reads_dev_null(pipe_fds[0]));
        if (by_ctrl_c) {
            reader.stop(input);
            EXPECT_EQ(input.cut, "stopped by Ctrl+C");
            EXPECT_EQ(::write(pipe_fds[1], "late\n", 5), -1);
            EXPECT_EQ(errno, EPIPE);
        } else {
            ::close(pipe_fds[1]);
            // With the only write end closed, poll reports the hang-up and read returns 0, which
            // ends the input without a cut.
            pump_to_end(reader, input);
            EXPECT_EQ(input.cut, std::nullopt);
        }
        EXPECT_FALSE(reader.reading());
        EXPECT_EQ(std::string(input.bytes.view()), "first\n");
        EXPECT_TRUE(reads_dev_null(pipe_fds[0]));
        ::close(pipe_fds[0]);
        // The other case has closed its write end already.
        if (by_ctrl_c) ::close(pipe_fds[1]);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
}  // namespace vurn
