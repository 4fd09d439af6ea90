// Time from pressing the key of `vurn --shell-init SHELL` on a typed line
// until vurn's first frame, next to vurn started directly on the same line:
//   vurn_shell_key SHELL VURN ROUNDS
// SHELL (bash, zsh or fish) runs interactively in a pseudo-terminal of
// 200x50 with a clean home and VURN's folder first in PATH, evaluates the
// snippet, reads the end-to-end tests' probe file (a plain prompt) and has
// the line typed. Each round, in an order that flips every
// round, presses Alt+J and takes the time until the frame is whole (the
// title and the help line are on the alternate screen), then quits with
// "q" and waits for the line back on the prompt; and starts VURN on the
// line in a pty of its own, timed to the same frame, then quits it.
// Prints one JSON object.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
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

constexpr std::chrono::milliseconds k_frame_limit = 30s;
constexpr char k_line[] = "printf '%s\\n' b a c | sort";
constexpr char k_prompt[] = "probe> ";

struct ShellStart {
    std::string name;
    std::vector<std::string> args;
    std::string init;    // the documented one-liner that evaluates the snippet
    std::string source;  // how the shell reads the end-to-end tests' probe file
};

ShellStart shell_start(const std::string& name) {
    if (name == "bash") {
        return {name, {"--norc", "--noprofile", "-i"}, "eval \"$(vurn --shell-init bash)\"", ". "};
    }
    if (name == "zsh") return {name, {"-f", "-i"}, "eval \"$(vurn --shell-init zsh)\"", ". "};
    if (name == "fish")
        return {name, {"--no-config", "-i"}, "vurn --shell-init fish | source", "source "};
    throw std::runtime_error("no such shell: " + name);
}

bool shows_first_frame(const PtySession& s) {
    return s.alt_screen() && s.row(0).starts_with("┌ VURN v") && shows_help_line(s);
}

bool shows_typed_line(const PtySession& s) {
    return !s.alt_screen() && s.row(0) == std::string(k_prompt) + k_line;
}

void expect(bool held, const std::string& what, const PtySession& s) {
    if (!held) throw std::runtime_error(what + "; screen:\n" + s.screen_text());
}

// The shell, ready with the line typed on a cleared screen; the probe file
// of the end-to-end tests gives it a plain prompt.
std::unique_ptr<PtySession> start_shell(const ShellStart& shell, const std::string& vurn,
                                        const std::string& home) {
    LaunchOptions options;
    options.program = shell.name;
    options.args = shell.args;
    options.rows = k_pty_rows;
    options.cols = k_pty_cols;
    options.working_dir = home;
    const std::string bin_dir = std::filesystem::path(vurn).parent_path().string();
    options.env = {{"HOME", home}, {"PATH", bin_dir + ":/usr/local/bin:/usr/bin:/bin"}};
    options.unset_env = {"VURN_KEY",        "ENV",           "BASH_ENV",      "ZDOTDIR",
                         "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PROMPT_COMMAND"};
    auto session = std::make_unique<PtySession>(options);
    PtySession& s = *session;
    s.send(shell.init + "\r" + shell.source + VURN_E2E_SOURCE_DIR "/line_probe." + shell.name +
           "\r");
    expect(wait_until(
               s, [&] { return s.full_row(s.cursor().row).starts_with(k_prompt); }, k_frame_limit),
           "no prompt", s);
    s.send("\x0c");
    expect(wait_until(
               s, [&] { return s.row(0) == "probe>" && s.row(1).empty(); }, k_frame_limit),
           "the screen was not cleared", s);
    s.send(k_line);
    expect(wait_until(
               s, [&] { return shows_typed_line(s); }, k_frame_limit),
           "the line was not typed", s);
    return session;
}

double key_round(PtySession& shell, const std::string& vurn) {
    const Clock::time_point pressed = Clock::now();
    shell.send("\x1bj");
    expect(wait_until(
               shell, [&] { return shows_first_frame(shell); }, k_frame_limit),
           "no frame after the key", shell);
    const double seconds = seconds_since(pressed);
    shell.send("q");
    // Keys typed while vurn leaves are its own: the next round starts once
    // it has ended.
    expect(wait_until(
               shell, [&] { return !session_runs(shell.pid(), vurn) && shows_typed_line(shell); },
               k_frame_limit),
           "the line did not come back", shell);
    return seconds;
}

double direct_round(const std::string& vurn) {
    const Clock::time_point started = Clock::now();
    PtySession s(vurn_in_pty(vurn, k_line));
    expect(wait_until(
               s, [&] { return shows_first_frame(s); }, k_frame_limit),
           "no frame", s);
    const double seconds = seconds_since(started);
    if (!quit(s)) throw std::runtime_error("vurn did not quit on q");
    return seconds;
}

int probe(const std::string& shell_name, const std::string& vurn, int rounds) {
    const ShellStart shell = shell_start(shell_name);
    std::string home = (std::filesystem::temp_directory_path() / "vurn-shell-key-XXXXXX").string();
    if (!::mkdtemp(home.data())) throw std::runtime_error("mkdtemp failed");
    std::vector<double> measured, referenced;
    try {
        const std::unique_ptr<PtySession> session = start_shell(shell, vurn, home);
        PtySession& s = *session;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                measured.push_back(key_round(s, vurn));
                referenced.push_back(direct_round(vurn));
            } else {
                referenced.push_back(direct_round(vurn));
                measured.push_back(key_round(s, vurn));
            }
        }
    } catch (...) {
        std::filesystem::remove_all(home);
        throw;
    }
    std::filesystem::remove_all(home);
    std::printf(
        "{\"shell\": \"%s\", \"pipeline\": \"%s\", \"seconds\": %.4f, \"reference_seconds\": %.4f, "
        "\"runs\": %s, \"reference_runs\": %s}\n",
        json_text(shell_name).c_str(), json_text(k_line).c_str(), median(measured),
        median(referenced), json_list(measured).c_str(), json_list(referenced).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vurn_shell_key SHELL VURN ROUNDS\n");
        return 2;
    }
    try {
        return probe(argv[1], std::filesystem::absolute(argv[2]).string(),
                     std::max(1, std::atoi(argv[3])));
    } catch (const std::exception& e) {
        std::printf("{\"error\": \"%s\"}\n", json_text(e.what()).c_str());
        std::fprintf(stderr, "vurn_shell_key: %s\n", e.what());
        return 1;
    }
}
