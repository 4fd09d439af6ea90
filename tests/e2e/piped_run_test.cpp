// Proves the run of a program without a terminal: separate capture of both
// streams, the exit code, the bounded wait.
#include "piped_run.hpp"
#include "test_programs.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vurn {
namespace {

constexpr std::chrono::milliseconds k_timeout = k_harness_timeout;

TEST(RunPiped, CapturesBothStreamsApartAndTheExitCode) {
    const PipedResult r =
        run_piped(sh("printf out; printf err >&2; printf more; exit 4"), k_timeout);
    EXPECT_EQ(r.out, "outmore");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.exit_code, 4);
}

// Each stream alone overfills a pipe: reading one after the other would hang.
TEST(RunPiped, DrainsBothStreamsTogether) {
    const PipedResult r =
        run_piped(sh("head -c 200000 /dev/zero >&2; head -c 300000 /dev/zero"), k_timeout);
    EXPECT_EQ(r.err.size(), 200000u);
    EXPECT_EQ(r.out.size(), 300000u);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(RunPiped, GivesNoTerminalAtAll) {
    const PipedResult r =
        run_piped(sh("cat; for fd in 0 1 2; do [ -t $fd ] && printf tty$fd; done; "
                     "(exec </dev/tty) 2>/dev/null && printf devtty; printf done"),
                  k_timeout);
    EXPECT_EQ(r.out, "done");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(RunPiped, StopsAProgramThatOutlivesTheTimeout) {
    const PipedResult r = run_piped(sh("printf started; exec sleep 1000"), 300ms);
    EXPECT_EQ(r.exit_code, std::nullopt);
    EXPECT_EQ(r.out, "started");
}

TEST(RunPiped, ThrowsWhenTheProgramCannotStart) {
    EXPECT_THROW(run_piped(program("/nonexistent/program"), k_timeout), std::runtime_error);
}

}  // namespace
}  // namespace vurn
