// Key response of vurn while a step streams, next to the same with a step
// that has finished:
//   vurn_key_latency VURN [PRESSES]
// runs two vurns side by side in pseudo-terminals of 200x50 (vurn_pty.hpp):
// one whose step writes lines without end (a burst every 10 ms, far below
// the output limit for the length of the probe), one whose step wrote the
// same lines and ended. Round after round, in an order that flips every
// round, presses "u" in each and takes the time from writing the key to the
// pty until the pty has delivered the frame whose pane title shows the wrap
// toggled. After each press both terminals are drained for a spell that
// varies, so that the keys fall at every point of the streaming one's frame
// pacing. Prints one JSON object.
//
// The title is read from a model of the screen, not looked for in the bytes:
// curses sends only the cells that change, and may shift the rest of a row
// by inserting or deleting characters, so the new title need not come
// through whole.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "json_text.hpp"
#include "sample_figures.hpp"
#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* k_streaming = "while :; do seq 1 20000; sleep 0.01; done";
// Lines of the same kind, as many as the streaming step holds early in the
// probe.
constexpr const char* k_finished = "for i in $(seq 1 300); do seq 1 20000; done";
constexpr std::size_t k_finished_lines = 300 * 20000;
constexpr milliseconds k_start_limit = 30s;
constexpr milliseconds k_response_limit = 5s;

// Marks of the pane title that say whether lines are wrapped.
constexpr std::string_view k_wrap_title = "— wrap ";
constexpr std::string_view k_nowrap_title = "— nowrap ";

struct Probe {
    explicit Probe(const LaunchOptions& options) : session(options) {}

    PtySession session;
    int title_row = -1;
    std::vector<double> to_wrap_ms;    // presses that turned wrapping on
    std::vector<double> to_nowrap_ms;  // and off
};

std::optional<bool> wraps(const Probe& probe) {
    const std::string title = probe.session.full_row(probe.title_row);
    if (title.find(k_wrap_title) != std::string::npos) return true;
    if (title.find(k_nowrap_title) != std::string::npos) return false;
    return std::nullopt;
}

bool find_title(Probe& probe) {
    probe.title_row = row_holding(probe.session, k_nowrap_title);
    return probe.title_row >= 0;
}

bool started_streaming(Probe& probe) {
    return probe.session.wait_for(
        [&] { return shows_running_line(probe.session) && find_title(probe); }, k_start_limit);
}

// The step has ended and the frame of its whole result is drawn: its
// title counts every line (the quiet of the screen says nothing here, as
// a frame that indexes the stream anew can take a while).
bool finished(Probe& probe) {
    return probe.session.wait_for(
        [&] {
            return !runs_a_step(probe.session) && find_title(probe) &&
                   title_lines(probe.session) == k_finished_lines && !probe.session.exited();
        },
        k_start_limit);
}

// One press of "u", timed until the title shows its effect.
bool press(Probe& probe) {
    const std::optional<bool> before = wraps(probe);
    if (!before) return false;
    const Clock::time_point sent = Clock::now();
    probe.session.send("u");
    if (!probe.session.wait_for([&] { return wraps(probe) == !*before; }, k_response_limit))
        return false;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    (*before ? probe.to_nowrap_ms : probe.to_wrap_ms).push_back(ms);
    return true;
}

void drain_both(Probe& a, Probe& b, milliseconds spell) {
    const Clock::time_point until = Clock::now() + spell;
    while (Clock::now() < until) {
        drain(a.session, 1ms);
        drain(b.session, 1ms);
    }
}

std::vector<double> all_presses(const Probe& probe) {
    std::vector<double> all = probe.to_wrap_ms;
    all.insert(all.end(), probe.to_nowrap_ms.begin(), probe.to_nowrap_ms.end());
    return all;
}

void print_figures(const char* name, const Probe& probe) {
    const std::vector<double> all = all_presses(probe);
    std::printf("\"%s_median_ms\": %.3f, \"%s_p90_ms\": %.3f, \"%s_max_ms\": %.3f, ", name,
                quantile(all, 0.5), name, quantile(all, 0.9), name, quantile(all, 1.0));
    std::printf("\"%s_wrap_on_median_ms\": %.3f, \"%s_wrap_off_median_ms\": %.3f, ", name,
                quantile(probe.to_wrap_ms, 0.5), name, quantile(probe.to_nowrap_ms, 0.5));
}

int fail(const std::string& why) {
    std::printf("{\"error\": \"%s\"}\n", json_text(why).c_str());
    std::fprintf(stderr, "vurn_key_latency: %s\n", why.c_str());
    return 1;
}

int probe(const std::string& vurn, int presses) {
    Probe idle(vurn_in_pty(vurn, k_finished));
    Probe streaming(vurn_in_pty(vurn, k_streaming));
    if (!finished(idle)) return fail("the finished step never showed settled");
    if (!started_streaming(streaming))
        return fail("the streaming step never showed its running line");
    const std::size_t first_lines = title_lines(streaming.session).value_or(0);

    const Clock::time_point from = Clock::now();
    for (int round = 0; round < presses; ++round) {
        Probe* order[2] = {&idle, &streaming};
        if (round % 2 == 1) std::swap(order[0], order[1]);
        for (int k = 0; k < 2; ++k) {
            if (!press(*order[k])) {
                return fail(std::string("no frame showed the key in the ") +
                            (order[k] == &idle ? "finished" : "streaming") + " run");
            }
            drain_both(idle, streaming, milliseconds(20 + (round * 13 + k * 29) % 40));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const std::size_t last_lines = title_lines(streaming.session).value_or(0);
    const bool streamed_throughout = runs_a_step(streaming.session);

    const bool quit_cleanly = quit(idle.session) && quit(streaming.session);
    std::printf("{\"presses\": %d, ", presses);
    print_figures("idle", idle);
    print_figures("streaming", streaming);
    std::printf(
        "\"stream_lines_first\": %zu, \"stream_lines_last\": %zu, \"streamed_throughout\": %s, "
        "\"seconds\": %.2f, \"quit_cleanly\": %s}\n",
        first_lines, last_lines, streamed_throughout ? "true" : "false", seconds,
        quit_cleanly ? "true" : "false");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vurn_key_latency VURN [PRESSES]\n");
        return 2;
    }
    try {
        return probe(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 40);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
