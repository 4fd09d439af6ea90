// Runs one program in a pseudo-terminal of its own and keeps a model of the
// screen it draws (libvterm), so end-to-end tests can send key bytes and read
// back text, colours and terminal modes. Every wait is bounded by a time-out.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch.hpp"

struct VTerm;
struct VTermScreen;

namespace vurn {

struct CellInfo {
    std::string text;  // UTF-8; " " for an empty cell, "" for the right half of a wide one
    int fg = -1;       // palette index, or -1 for the terminal's default colour
    int bg = -1;
    bool bold = false;
    int width = 1;  // 2 for a double-width character
};

struct CursorPosition {
    int row = 0;
    int col = 0;
};

// Owns the child, the pseudo-terminal and the screen model. The child leads a
// new session whose controlling terminal is the pty. The harness keeps the
// slave side open for its whole life, so the terminal modes stay readable
// after the program has ended, and the master never sees end of file.
class PtySession {
  public:
    // Starts the program with `options.rows` x `options.cols`. Throws
    // std::runtime_error when the pty cannot be made or the program started.
    explicit PtySession(const LaunchOptions& options);
    ~PtySession();  // kills the child's process group (SIGKILL) and reaps it
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Writes all bytes to the terminal as typed input, taking in the program's
    // output meanwhile. Throws std::runtime_error when the bytes cannot be
    // written within a few seconds.
    void send(std::string_view bytes);

    // Take in output until `cond` holds or the time-out passes; true when it held.
    bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout);
    // The same, looking at `cond` again every `look_every` even when nothing
    // is written: for conditions that no output announces (a file written, a
    // process gone, a figure in /proc).
    bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds look_every);
    // `text` appears within one row of the screen.
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout);
    // The screen (cells, cursor visibility, alternate screen) stays unchanged
    // for `quiet_period`. Cursor movement alone does not count as a change.
    bool wait_quiet(std::chrono::milliseconds quiet_period, std::chrono::milliseconds timeout);

    int height() const { return rows_; }
    int width() const { return cols_; }
    // One row as UTF-8, a wide character once, trailing blanks trimmed.
    std::string row(int r) const;
    // The same with every column, trailing blanks kept.
    std::string full_row(int r) const;
    std::vector<std::string> rows() const;  // all rows, trimmed
    std::string screen_text() const;        // all rows, trimmed, joined with "\n"
    CellInfo cell(int r, int c) const;
    CursorPosition cursor() const { return cursor_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }

    // Resizes the terminal; the program gets SIGWINCH.
    void resize(int rows, int cols);

    // Waits for the program to end, then takes in every byte it wrote. The exit
    // code, or 128 plus the signal number; nothing when either part of the wait
    // did not finish within the time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    void kill(int sig);  // does nothing once the program has been reaped
    pid_t pid() const { return pid_; }
    bool exited() const { return exit_code_.has_value(); }

    // The terminal modes in the format of `stty -g`, so a test can check that a
    // program leaves them as it found them; tty_termios gives the fields.
    std::string tty_settings() const;
    termios tty_termios() const;
    // The modes as they were before the program started: read right after
    // construction, tty_settings() may already show the program's changes.
    const std::string& initial_tty_settings() const { return initial_tty_settings_; }

    // Every byte the program wrote, as it came from the pty.
    const std::string& output() const { return output_; }

  private:
    void release();
    std::string open_pty();
    void start_model();
    bool pump(std::chrono::milliseconds max_wait);
    void read_available();
    void take_in(std::string_view bytes);
    void model(std::string_view bytes);
    void write_replies();
    void try_reap();
    bool drained(std::chrono::steady_clock::time_point deadline);
    std::size_t screen_fingerprint() const;

    friend struct ModelCallbacks;  // libvterm's callbacks write the fields below

    int master_fd_ = -1;
    int slave_fd_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    CursorPosition cursor_;
    std::string initial_tty_settings_;
    std::string output_;
    std::string replies_;  // answers of the screen model to the program's queries
    // While draining after exit: the end marker sent through the slave, and
    // the bytes held back because they may be its beginning.
    std::string end_marker_;
    std::string held_;
    bool marker_seen_ = false;
};

}  // namespace vurn
