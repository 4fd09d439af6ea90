/*
 * Switches key input through termios and the screen through escape sequences written to the output
 * descriptor. Each switch that succeeds sets a flag; its undo does nothing while the flag is clear
 * and clears it only on success, so a failed undo can be tried again. read_user_mode has to come
 * before enter_raw, which starts from the mode it saved.
 */
#include "platform/terminal_mode.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals_blocked.hpp"

namespace vurn {

namespace {

constexpr std::string_view k_enter_alt_screen = "\x1b[?1049h\x1b[2J";
constexpr std::string_view k_leave_alt_screen = "\x1b[?1049l";
constexpr std::string_view k_show_cursor = "\x1b[?25h";
constexpr std::string_view k_hide_cursor = "\x1b[?25l";
// Pasted text arrives marked, as one piece, instead of as typed keys.
constexpr std::string_view k_paste_on = "\x1b[?2004h";
constexpr std::string_view k_paste_off = "\x1b[?2004l";

}  // namespace

TermError TerminalMode::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error("writing to the terminal failed", errno);
        }
        // A write may take only part of the bytes: if 3 of 8 go out, the next round sends the
        // other 5.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

TermError TerminalMode::read_user_mode() {
    if (!::isatty(in_fd_)) return os_error("standard input is not a terminal", errno);
    if (!::isatty(out_fd_)) return os_error("standard output is not a terminal", errno);
    if (::tcgetattr(in_fd_, &user_) != 0) return os_error("cannot read the terminal mode", errno);
    return std::nullopt;
}

TermError TerminalMode::enter_raw() {
    termios raw = user_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Without ISIG, Ctrl+C and Ctrl+Z arrive as plain bytes instead of raising signals; without
    // ICANON, keys arrive before Enter.
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH also discards input not yet read, so keys typed before the switch are lost.
    if (::tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) return os_error("cannot enter raw mode", errno);
    raw_ = true;
    return std::nullopt;
}

TermError TerminalMode::leave_raw() {
    if (!raw_) return std::nullopt;
    if (::tcsetattr(in_fd_, TCSAFLUSH, &user_) != 0) return os_error("cannot leave raw mode", errno);
    raw_ = false;
    return std::nullopt;
}

TermError TerminalMode::enter_full_screen() {
    if (TermError e = write_all(k_enter_alt_screen)) return e;
    alt_screen_ = true;
    if (TermError e = write_all(k_paste_on)) return e;
    paste_marked_ = true;
    return std::nullopt;
}

// Undoes both steps in reverse order. A failure of the first does not keep the second from being
// tried, and the earlier error is returned.
TermError TerminalMode::leave_full_screen() {
    TermError first;
    if (paste_marked_) {
        first = write_all(k_paste_off);
        if (!first) paste_marked_ = false;
    }
    if (alt_screen_) {
        TermError e = write_all(k_leave_alt_screen);
        if (!e) alt_screen_ = false;
        if (!first) first = std::move(e);
    }
    return first;
}

TermError TerminalMode::hide_cursor() {
    if (TermError e = write_all(k_hide_cursor)) return e;
    cursor_hidden_ = true;
    return std::nullopt;
}

TermError TerminalMode::show_cursor() {
    if (!cursor_hidden_) return std::nullopt;
    if (TermError e = write_all(k_show_cursor)) return e;
    cursor_hidden_ = false;
    return std::nullopt;
}

// A failing tcgetpgrp gives -1, which matches no process group and so counts as not owning the
// foreground.
void TerminalMode::note_foreground() { had_foreground_ = ::tcgetpgrp(in_fd_) == ::getpgrp(); }

void TerminalMode::take_foreground_back() {
    // If we were in the background before the child ran, the terminal is left to whichever group
    // has it.
    if (!had_foreground_ || ::tcgetpgrp(in_fd_) == ::getpgrp()) return;
    // Changing the foreground from the background raises SIGTTOU, which
    // must not stop us here.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    const SignalsBlocked while_taking(ttou);
    ::tcsetpgrp(in_fd_, ::getpgrp());
}

}  // namespace vurn
