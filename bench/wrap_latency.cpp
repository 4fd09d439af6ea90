// How soon "u" shows over a huge number of empty lines:
//   vurn_wrap_latency VURN [PRESSES]
// runs vurn in a pseudo-terminal of 200x50 (vurn_pty.hpp) on a step that
// writes 512 MiB of empty lines, waits until its whole result is on screen
// and settled, then, press after press, turns wrapping on and off with "u",
// taking the time from writing the key to the pty until the pty has delivered
// the frame whose pane title shows the wrap toggled. After the first press
// the program is left to count the wrapped rows, which it does in the
// background a slice per frame, and the time until the title counts them
// all is taken too; the later presses find them counted. Prints one JSON
// object.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "json_text.hpp"
#include "pty_waits.hpp"
#include "sample_figures.hpp"
#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 512 MiB of "\n": just at the limit of a stream, which cuts only at one
// byte more.
constexpr const char* k_empty_lines = "sh -c 'head -c 536870912 /dev/zero | tr \"\\0\" \"\\n\"'";
constexpr std::size_t k_lines = std::size_t{512} << 20;
constexpr std::chrono::milliseconds k_start_limit = 120s;
constexpr std::chrono::milliseconds k_response_limit = 20s;
constexpr std::chrono::milliseconds k_settle_limit = 60s;

constexpr std::string_view k_wrap_title = "— wrap ";
constexpr std::string_view k_nowrap_title = "— nowrap ";

std::optional<bool> wraps(const PtySession& session) {
    for (int r = 0; r < session.height(); ++r) {
        const std::string row = session.full_row(r);
        if (row.find(k_wrap_title) != std::string::npos) return true;
        if (row.find(k_nowrap_title) != std::string::npos) return false;
    }
    return std::nullopt;
}

int fail(const std::string& why, const PtySession* session = nullptr) {
    if (session) std::fprintf(stderr, "%s\n", session->screen_text().c_str());
    std::printf("{\"error\": \"%s\"}\n", json_text(why).c_str());
    std::fprintf(stderr, "vurn_wrap_latency: %s\n", why.c_str());
    return 1;
}

// One press of "u", timed until the title shows its effect; -1 when it
// never did.
double press(PtySession& session) {
    const std::optional<bool> before = wraps(session);
    if (!before) return -1;
    const Clock::time_point sent = Clock::now();
    session.send("u");
    if (!session.wait_for([&] { return wraps(session) == !*before; }, k_response_limit)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

int probe(const std::string& vurn, int presses) {
    PtySession session(vurn_in_pty(vurn, k_empty_lines));
    if (!session.wait_for([&] { return shows_result(session, k_lines); }, k_start_limit))
        return fail("the 512 MiB of empty lines never showed as the whole result", &session);
    if (!wait_settled(session, k_settle_limit)) return fail("the result never settled");
    std::vector<double> to_wrap_ms;
    double counted_ms = -1;  // from the first press to every row counted
    for (int round = 0; round < presses; ++round) {
        const Clock::time_point sent = Clock::now();
        const double on = press(session);
        if (on < 0) return fail("no frame showed wrapping turned on");
        to_wrap_ms.push_back(on);
        if (!wait_until(
                session, [&] { return title_lines(session) == k_lines; }, k_response_limit))
            return fail("the title never counted every row once wrapped");
        if (round == 0)
            counted_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (!wait_settled(session, k_settle_limit)) return fail("the row count never settled");
        if (press(session) < 0) return fail("no frame showed wrapping turned off");
        if (!wait_settled(session, k_settle_limit)) return fail("nowrap never settled");
    }
    const bool quit_cleanly = quit(session);
    std::printf(
        "{\"presses\": %d, \"wrap_on_median_ms\": %.3f, \"wrap_on_max_ms\": %.3f, "
        "\"counted_ms\": %.3f, \"quit_cleanly\": %s}\n",
        presses, median(to_wrap_ms), quantile(to_wrap_ms, 1.0), counted_ms,
        quit_cleanly ? "true" : "false");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vurn_wrap_latency VURN [PRESSES]\n");
        return 2;
    }
    try {
        return probe(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
