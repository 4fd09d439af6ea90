// The real program in a pty with a pinned step, two figures:
//   vurn_pin_probe --edit VURN DATA_DIR ROUNDS
//     `sleep 2; seq 1000000 | grep 7 | sort -n | tail`, the first step
//     pinned: the time from Enter on an edit of the last step until its
//     result shows, next to the same last three steps run by sh on a file
//     that holds the pinned bytes, in rounds whose order flips.
//   vurn_pin_probe --rss VURN DATA_DIR
//     A 400 MB step (`cat` of a file), then the two steps after it: the peak memory and the
//     memfds held, with the first step pinned and without a pin.
//   vurn_pin_probe --empty VURN DATA_DIR
//     The same 400 MB step pinned, then an empty step added after it (`a`,
//     Esc) and computed (`r`), which shows the pinned output: the peak memory and the memfds
//     held before and after.
// Prints one JSON object.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.hpp"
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

constexpr std::chrono::milliseconds k_limit = 120s;

void wait_or_throw(PtySession& vurn, const std::function<bool()>& cond, const std::string& what) {
    if (!wait_until(
            vurn, [&] { return cond() || vurn.exited(); }, k_limit) ||
        vurn.exited()) {
        throw std::runtime_error("vurn did not show " + what + "; screen:\n" + vurn.screen_text());
    }
}

void press(PtySession& vurn, const std::string& keys, std::size_t lines) {
    vurn.send(keys);
    wait_or_throw(
        vurn, [&] { return shows_result(vurn, lines); }, std::to_string(lines) + " lines");
}

// The bytes of every memfd the process holds open.
long long memfd_bytes(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        struct stat st {};
        if (!ec && target.string().starts_with("/memfd:") &&
            ::stat(entry.path().c_str(), &st) == 0) {
            total += st.st_size;
        }
    }
    return total;
}

const std::string k_edit_source = "sleep 2; seq 1000000";
const std::string k_edit_rest = "grep 7 | sort -n";
constexpr std::size_t k_seq_lines = 1000000;

// The last step as each round types it, and the lines it shows.
struct Tail {
    std::string command;
    std::size_t lines;
};
const Tail k_tails[] = {{"tail -n 9", 9}, {"tail", 10}};

int edit_probe(const std::string& program, const std::string& data, int rounds) {
    const std::string file = data + "/pin-seq.txt";
    if (spawn_and_wait(Child{{"sh", "-c", "seq 1000000 > " + file}, {}, true}) != 0)
        throw std::runtime_error("seq failed");

    PtySession vurn(vurn_in_pty(program, k_edit_source + " | " + k_edit_rest + " | tail"));
    press(vurn, "", k_seq_lines);
    vurn.send("p");
    wait_or_throw(
        vurn, [&] { return row_holding(vurn, "step 1: pinned") >= 0; }, "the pin");
    press(vurn, "\x1b[C\x1b[C\x1b[C", 10);

    std::vector<double> measured, referenced;
    const auto edit = [&](const Tail& tail) {
        vurn.send("e\x15" + tail.command);
        wait_or_throw(
            vurn, [&] { return vurn.row(1).starts_with("│" + tail.command + " "); }, "the edit");
        const Clock::time_point started = Clock::now();
        press(vurn, "\r", tail.lines);
        measured.push_back(seconds_since(started));
    };
    const auto reference = [&](const Tail& tail) {
        const Clock::time_point started = Clock::now();
        const Child child{
            {"sh", "-c", "grep 7 < " + file + " | sort -n | " + tail.command}, {}, true};
        if (spawn_captured_shape_and_wait(child) != 0)
            throw std::runtime_error("the reference failed");
        referenced.push_back(seconds_since(started));
    };
    for (int round = 0; round < rounds; ++round) {
        const Tail& tail = k_tails[round % 2];
        if (round % 2 == 0) {
            edit(tail);
            reference(tail);
        } else {
            reference(tail);
            edit(tail);
        }
    }
    const bool quit_cleanly = quit(vurn);
    std::filesystem::remove(file);
    std::printf(
        "{\"seconds\": %.4f, \"reference_seconds\": %.4f, \"rounds\": %d, \"quit_cleanly\": %s}\n",
        median(measured), median(referenced), rounds, quit_cleanly ? "true" : "false");
    return 0;
}

// 400 MB of 64-byte lines.
const std::string k_line = "GET /index.html HTTP/1.1 200 OK, a log line of sixty-four bytes";
constexpr std::size_t k_rss_bytes = 400000000;

struct Memory {
    long before_kb = -1;  // the source shown, before the later steps ran
    long after_kb = -1;   // and after they did
    long long memfd_bytes = -1;
};

Memory rss_session(const std::string& program, const std::string& file, bool pinned) {
    const std::size_t lines = k_rss_bytes / (k_line.size() + 1);
    PtySession vurn(vurn_in_pty(program, "cat " + file + " | wc -l | cat"));
    press(vurn, "", lines);
    wait_settled(vurn, 30s);
    Memory memory;
    memory.before_kb = status_kb(vurn.pid(), "VmHWM");
    if (pinned) {
        vurn.send("p");
        wait_or_throw(
            vurn, [&] { return row_holding(vurn, "step 1: pinned") >= 0; }, "the pin");
    }
    press(vurn, "\x1b[C", 1);
    press(vurn, "\x1b[C", 1);
    if (row_holding(vurn, "│" + std::to_string(lines) + " ") < 0) {
        throw std::runtime_error("the last step did not count the lines; screen:\n" +
                                 vurn.screen_text());
    }
    wait_settled(vurn, 30s);
    memory.after_kb = status_kb(vurn.pid(), "VmHWM");
    memory.memfd_bytes = memfd_bytes(vurn.pid());
    quit(vurn);
    return memory;
}

// A 400 MB step pinned, then an empty step after it: nothing runs, and the
// empty step shows the pinned bytes.
Memory empty_after_pin_session(const std::string& program, const std::string& file) {
    const std::size_t lines = k_rss_bytes / (k_line.size() + 1);
    PtySession vurn(vurn_in_pty(program, "cat " + file));
    press(vurn, "", lines);
    wait_settled(vurn, 30s);
    Memory memory;
    memory.before_kb = status_kb(vurn.pid(), "VmHWM");
    vurn.send("p");
    wait_or_throw(
        vurn, [&] { return row_holding(vurn, "step 1: pinned") >= 0; }, "the pin");
    vurn.send("a");
    wait_or_throw(
        vurn, [&] { return row_holding(vurn, "EDIT step 2 / 2") >= 0; }, "the new step's editor");
    // Esc leaves the new step empty and not yet computed; r computes it.
    vurn.send("\x1b");
    wait_or_throw(
        vurn, [&] { return row_holding(vurn, "<empty>") >= 0; }, "the new step");
    vurn.send("r");
    wait_or_throw(
        vurn, [&] { return shows_result(vurn, lines) && row_holding(vurn, "<empty>") >= 0; },
        "the empty step showing the pinned output");
    wait_settled(vurn, 30s);
    memory.after_kb = status_kb(vurn.pid(), "VmHWM");
    memory.memfd_bytes = memfd_bytes(vurn.pid());
    quit(vurn);
    return memory;
}

void print_memory(const char* name, const Memory& m, const char* end) {
    std::printf("\"%s\": {\"before_kb\": %ld, \"after_kb\": %ld, \"memfd_bytes\": %lld}%s", name,
                m.before_kb, m.after_kb, m.memfd_bytes, end);
}

// 400 MB of log lines into `file`.
void write_rss_file(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    const std::string line = k_line + "\n";
    for (std::size_t written = 0; written < k_rss_bytes; written += line.size()) out << line;
    if (!out) throw std::runtime_error("writing " + file + " failed");
}

int rss_probe(const std::string& program, const std::string& data) {
    const std::string file = data + "/pin-400mb.txt";
    write_rss_file(file);
    const Memory pinned = rss_session(program, file, true);
    const Memory unpinned = rss_session(program, file, false);
    std::filesystem::remove(file);
    std::printf("{\"bytes\": %zu, ", k_rss_bytes);
    print_memory("pinned", pinned, ", ");
    print_memory("unpinned", unpinned, "}\n");
    return 0;
}

int empty_probe(const std::string& program, const std::string& data) {
    const std::string file = data + "/pin-empty-400mb.txt";
    write_rss_file(file);
    const Memory memory = empty_after_pin_session(program, file);
    std::filesystem::remove(file);
    std::printf("{\"bytes\": %zu, ", k_rss_bytes);
    print_memory("pinned", memory, "}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--edit" && argc == 5)
            return edit_probe(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
        if (mode == "--rss" && argc == 4) return rss_probe(argv[2], argv[3]);
        if (mode == "--empty" && argc == 4) return empty_probe(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::printf("{\"error\": \"%s\"}\n", json_text(e.what()).c_str());
        std::fprintf(stderr, "vurn_pin_probe: %s\n", e.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: vurn_pin_probe --edit VURN DATA_DIR ROUNDS | --rss VURN DATA_DIR | --empty VURN "
        "DATA_DIR\n");
    return 2;
}
