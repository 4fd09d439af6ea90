// What the end-to-end tests of vurn share: the binary under test, a
// temporary working directory per test, the session under test, and waits
// that print the screen when they fail.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "pty_session.hpp"

namespace vurn {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds k_timeout = 10s;
inline const std::string k_binary = VURN_BINARY;

inline std::string shown(const PtySession& s) { return "screen:\n" + s.screen_text(); }

// For conditions that no output of the program announces (a file written,
// a process gone): checks again every few milliseconds, up to the time-out.
inline bool eventually(PtySession& s, const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = k_timeout) {
    return s.wait_until(cond, timeout, 20ms);
}

// Waits until `text` shows and the frame that brought it is complete: the
// program writes a frame top to bottom, so the rest may still be in flight.
inline bool shows(PtySession& s, std::string_view text, std::chrono::milliseconds timeout = k_timeout) {
    if (!s.wait_for_text(text, timeout)) return false;
    s.wait_quiet(30ms, 2s);
    return true;
}

// Runs vurn in an empty directory of its own, so that no argument names a
// file by accident and saved files land in a known place.
class Vurn : public testing::Test {
protected:
    void SetUp() override {
        dir_ = (std::filesystem::temp_directory_path() / "vurn-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    LaunchOptions options_for(std::vector<std::string> args, int rows = 24, int cols = 80) const {
        LaunchOptions options;
        options.program = k_binary;
        options.args = std::move(args);
        options.working_dir = dir_;
        options.rows = rows;
        options.cols = cols;
        return options;
    }

    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    // A script `name` holding `text`, made executable; returns its path.
    std::string executable(const std::string& name, const std::string& text) const {
        const std::string path = file(name);
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    PtySession& launch(const LaunchOptions& options) {
        session_ = std::make_unique<PtySession>(options);
        return *session_;
    }
    void expect_text(std::string_view text, std::chrono::milliseconds timeout = k_timeout) {
        EXPECT_TRUE(shows(*session_, text, timeout)) << "waiting for " << text << "\n" << shown(*session_);
    }
    // Sends `keys` and waits until `text` shows.
    void press(std::string_view keys, std::string_view text) {
        session_->send(keys);
        ASSERT_TRUE(shows(*session_, text)) << "after " << testing::PrintToString(std::string(keys)) << "\n"
                                            << shown(*session_);
    }
    // The pid a step wrote into the file `name` (its shell's, say), once it has.
    pid_t step_pid(const std::string& name) {
        EXPECT_TRUE(eventually(*session_, [&] { return !read(name).empty(); })) << shown(*session_);
        const std::string text = read(name);
        return text.empty() ? 0 : std::stoi(text);
    }
    // Whether the process is gone, waiting for it a while.
    bool gone(pid_t pid) {
        return eventually(*session_, [pid] { return ::kill(pid, 0) != 0; });
    }
    // Quits with q, which must end the program cleanly.
    void quit() {
        session_->send("q");
        EXPECT_EQ(session_->wait_exit(k_timeout), 0) << shown(*session_);
    }

    std::string dir_;
    std::unique_ptr<PtySession> session_;
};

// Waits until nothing runs any more: a run still going draws its running
// line within 200 ms and its clock after that, so a screen that stays
// unchanged for longer shows no run.
inline bool settled(PtySession& s) { return s.wait_quiet(300ms, k_timeout); }

// Quits vurn with Ctrl+C from a settled screen; `ended` tells that it is
// gone. A Ctrl+C within a second of a run whose running line was drawn is
// taken as meant for that run ("had already finished") and the next one
// quits; past the second the first one quits. After runs that never drew
// their running line, the first one must quit.
inline void quit_by_ctrl_c(PtySession& s, const std::function<bool()>& ended) {
    ASSERT_TRUE(settled(s)) << shown(s);
    const bool running_line_drawn = s.output().find("Ctrl+C to cancel") != std::string::npos;
    s.send("\x03");
    if (running_line_drawn) {
        ASSERT_TRUE(eventually(s, [&] {
            return ended() || s.screen_text().find("had already finished") != std::string::npos;
        })) << shown(s);
        if (!ended()) s.send("\x03");
    }
    EXPECT_TRUE(eventually(s, ended)) << shown(s);
}

// Whether the program's output leaves bracketed paste turned on: its last
// switch of the mode, if any, is the one that turns it on.
inline bool paste_mode_left_on(const std::string& output) {
    const std::size_t on = output.rfind("\x1b[?2004h");
    const std::size_t off = output.rfind("\x1b[?2004l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

// The child of `parent` that runs `program`, or 0.
inline pid_t child_running(pid_t parent, const std::string& program) {
    const std::string proc = "/proc/" + std::to_string(parent);
    std::ifstream children(proc + "/task/" + std::to_string(parent) + "/children");
    pid_t child = 0;
    std::error_code ec;
    while (children >> child) {
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec);
        if (!ec && std::filesystem::equivalent(exe, program, ec)) return child;
    }
    return 0;
}

// Peak resident memory of a process, in bytes, from /proc; -1 when unknown.
inline long long peak_rss_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        long long kib = 0;
        if (key == "VmHWM:" && status >> kib) return kib * 1024;
    }
    return -1;
}

inline bool has_row_starting(const PtySession& s, std::string_view prefix) {
    for (int r = 0; r < s.height(); ++r) {
        if (s.row(r).starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace vurn
