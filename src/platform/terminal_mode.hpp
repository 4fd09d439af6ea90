// The terminal's modes while the program holds it: raw key input, the
// alternate screen, bracketed paste and the hidden cursor, switched on and
// off together, and the foreground taken back from a child that kept it.
#pragma once

#include <termios.h>

#include <string_view>

#include "platform/term_error.hpp"

namespace vurn {

class TerminalMode {
  public:
    TerminalMode(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

    // Reads the user's own mode, to return to; fails when either descriptor
    // is no terminal.
    TermError read_user_mode();
    const termios& user_mode() const { return user_; }

    // Raw mode is always derived from the user's mode read at the start,
    // whatever a program that ran meanwhile left behind.
    TermError enter_raw();
    TermError leave_raw();
    // The alternate screen, cleared, with bracketed paste on.
    TermError enter_full_screen();
    TermError leave_full_screen();
    TermError hide_cursor();
    // Shows the cursor, when it is hidden.
    TermError show_cursor();
    bool on_alternate_screen() const { return alt_screen_; }

    // Notes whether we own the foreground, before a child gets the terminal.
    void note_foreground();
    // A shell with job control that was killed never hands the terminal
    // back; without this our reads would fail.
    void take_foreground_back();

    TermError write_all(std::string_view bytes);

  private:
    int in_fd_;
    int out_fd_;
    termios user_{};
    bool raw_ = false;
    bool alt_screen_ = false;
    bool paste_marked_ = false;
    bool cursor_hidden_ = false;
    bool had_foreground_ = false;
};

}  // namespace vurn
