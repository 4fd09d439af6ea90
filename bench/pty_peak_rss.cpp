// Peak resident memory of the real program holding one big stream, as a
// user runs it:
//   vurn_pty_peak_rss [--limit] [--settle=SECONDS] VURN PIPELINE BYTES LINES QUERY
// runs VURN on PIPELINE (one step that writes BYTES bytes in LINES lines)
// in a pseudo-terminal of 200x50 (vurn_pty.hpp) and takes the peak (VmHWM)
// after each stage: the step's output shown (no step runs, the title counts
// LINES of stdout), then wrapping turned on with "u", then QUERY searched
// with "/" and accepted with Enter. After what a stage shows has come, the
// probe waits up to SECONDS (default 120) for the frames to have no work
// left, and says whether they got there. Then quits with "q" and prints one
// JSON object.
// With --limit the step writes until the output limit stops it: the step
// has failed, so its pane shows stderr until "o" shows stdout.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "json_text.hpp"
#include "proc_stats.hpp"
#include "pty_waits.hpp"
#include "sample_figures.hpp"
#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds k_show_limit = 120s;
constexpr std::string_view k_limit_reached = "[ERROR: output limit of 512 MiB reached]";

struct Options {
    bool limit = false;
    milliseconds settle_limit = 120s;
};

int fail(PtySession& vurn, std::string why) {
    if (vurn.exited()) why += " (vurn ended with " + std::to_string(*vurn.wait_exit(1s)) + ")";
    std::printf("{\"error\": \"%s\"}\n", json_text(why).c_str());
    std::fprintf(stderr, "vurn_pty_peak_rss: %s\nscreen:\n%s\n", why.c_str(),
                 vurn.screen_text().c_str());
    return 1;
}

struct Stage {
    explicit Stage(const char* stage_name) : name(stage_name) {}

    const char* name;
    long peak_kb = -1;
    double shown_seconds = 0;    // from the start of the program until it showed
    double settled_seconds = 0;  // and until its frames settled, or the probe gave up
    bool settled = false;
    std::string title;  // the pane title then
};

// Sends `keys`, waits for `shown` on screen and for the frames to settle;
// the peak then. False when the program ended or `shown` never came.
bool run_stage(PtySession& vurn, const std::string& keys, const std::function<bool()>& shown,
               const Options& options, Clock::time_point started, Stage& stage) {
    if (!keys.empty()) vurn.send(keys);
    if (!wait_until(
            vurn, [&] { return shown() || vurn.exited(); }, k_show_limit))
        return false;
    stage.shown_seconds = seconds_since(started);
    stage.settled = wait_settled(vurn, options.settle_limit);
    stage.settled_seconds = seconds_since(started);
    if (vurn.exited()) return false;
    stage.peak_kb = status_kb(vurn.pid(), "VmHWM");
    const int title_row = row_holding(vurn, " lines — ");
    if (title_row >= 0) stage.title = vurn.row(title_row);
    return stage.peak_kb > 0;
}

void print_stage(const Stage& stage) {
    std::printf(
        "\"%s\": {\"peak_kb\": %ld, \"shown_seconds\": %.3f, \"settled_seconds\": %.3f, "
        "\"settled\": %s, \"title\": \"%s\"}, ",
        stage.name, stage.peak_kb, stage.shown_seconds, stage.settled_seconds,
        stage.settled ? "true" : "false", json_text(stage.title).c_str());
}

int probe(const Options& options, const std::string& program, const std::string& pipeline,
          std::size_t bytes, std::size_t lines, const std::string& query) {
    const Clock::time_point started = Clock::now();
    PtySession vurn(vurn_in_pty(program, pipeline));
    const auto ended_at_limit = [&] {
        return row_holding(vurn, k_limit_reached) >= 0 && !runs_a_step(vurn);
    };
    if (options.limit && !wait_until(vurn, ended_at_limit, k_show_limit))
        return fail(vurn, "the step never ended at the output limit");

    Stage shown("shown"), wrapped("wrap"), searched("search");
    const auto stdout_shown = [&] {
        return !runs_a_step(vurn) && title_lines(vurn) == lines &&
               row_holding(vurn, "— stdout, ") >= 0;
    };
    if (!run_stage(vurn, options.limit ? "o" : "", stdout_shown, options, started, shown))
        return fail(vurn, "the output never showed, with " + std::to_string(lines) + " lines");
    if (!run_stage(
            vurn, "u", [&] { return row_holding(vurn, "— wrap ") >= 0; }, options, started,
            wrapped))
        return fail(vurn, "wrapping never showed");
    // The status line says how many lines match once the query is accepted.
    const auto accepted = [&] {
        return row_holding(vurn, " match(es) for " + query) >= 0 ||
               row_holding(vurn, "no match for " + query) >= 0;
    };
    if (!run_stage(vurn, "/" + query + "\r", accepted, options, started, searched))
        return fail(vurn, "the search for " + query + " never showed its result");

    const bool limit_reached = row_holding(vurn, k_limit_reached) >= 0;
    const long rss_kb = status_kb(vurn.pid(), "VmRSS");
    const bool quit_cleanly = quit(vurn);
    std::printf("{\"bytes\": %zu, \"lines\": %zu, \"query\": \"%s\", ", bytes, lines,
                json_text(query).c_str());
    for (const Stage* stage : {&shown, &wrapped, &searched}) print_stage(*stage);
    std::printf("\"rss_kb\": %ld, \"limit_reached\": %s, \"quit_cleanly\": %s}\n", rss_kb,
                limit_reached ? "true" : "false", quit_cleanly ? "true" : "false");
    return 0;
}

// Takes the leading options out of argv; false on a malformed one.
bool take_options(int& argc, char**& argv, Options& options) {
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        double seconds = 0;
        if (std::strcmp(argv[1], "--limit") == 0) {
            options.limit = true;
        } else if (std::sscanf(argv[1], "--settle=%lf", &seconds) == 1 && seconds > 0) {
            options.settle_limit = milliseconds(static_cast<long>(seconds * 1000));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!take_options(argc, argv, options) || argc != 6) {
        std::fprintf(stderr,
                     "usage: vurn_pty_peak_rss [--limit] [--settle=SECONDS] VURN PIPELINE BYTES "
                     "LINES QUERY\n");
        return 2;
    }
    try {
        return probe(options, argv[1], argv[2], std::strtoull(argv[3], nullptr, 10),
                     std::strtoull(argv[4], nullptr, 10), argv[5]);
    } catch (const std::exception& e) {
        std::printf("{\"error\": \"%s\"}\n", json_text(e.what()).c_str());
        std::fprintf(stderr, "vurn_pty_peak_rss: %s\n", e.what());
        return 1;
    }
}
