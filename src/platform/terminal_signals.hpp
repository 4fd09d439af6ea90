// Signals while the program holds the terminal: every signal whose default
// would end the program gives the terminal back first, a stop from outside
// leaves the full screen and a continue takes it again, and a resize is
// noted for the loop. Handlers only make async-signal-safe calls on plain
// data prepared here; no handler of the screen library stays installed.
#pragma once

#include <signal.h>
#include <termios.h>

namespace vurn {

// Bytes that leave the full screen: default attributes, a cleared alternate
// screen, bracketed paste off, the normal screen and a visible cursor.
inline constexpr char k_leave_screen_bytes[] = "\x1b[0m\x1b[2J\x1b[?2004l\x1b[?1049l\x1b[?25h";
// Bytes that take it again: the alternate screen cleared, bracketed paste
// on, the cursor hidden.
inline constexpr char k_enter_screen_bytes[] = "\x1b[?1049h\x1b[2J\x1b[?2004h\x1b[?25l";

// Notes how each signal was handled when the program started; a signal
// ignored then stays ignored. Call before anything installs handlers (the
// screen library does so for some).
void record_inherited_signals();

// Installs our handlers for every signal whose default ends the program or
// stops it, ignores SIGPIPE (a write to a terminal that went away comes back
// as an error) and SIGXFSZ (a write past the file size limit fails with
// EFBIG), and notes resizes. Replaces whatever the screen library set.
void install_signal_handlers();

// What a handler restores before the program ends or stops (`user`), and
// what it sets again after a continue (`raw`), on the terminal `fd`.
void arm_terminal_restore(int fd, const termios& user, const termios& raw);
// From now on handlers leave the terminal alone: a child owns it, or it has
// been given back already.
void disarm_terminal_restore();
void rearm_terminal_restore();

// While a child without job control owns the terminal, Ctrl+C and the quit
// key reach our process group too: they are ignored for as long as this
// lives, as system() does.
class InterruptsIgnored {
  public:
    InterruptsIgnored();
    ~InterruptsIgnored();
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

  private:
    struct sigaction saved_int_ {};
    struct sigaction saved_quit_ {};
};

// The signals a child must find at their default although we ignore them
// ourselves, now: SIGPIPE, SIGCHLD, SIGXFSZ, and SIGINT and SIGQUIT unless
// our own parent had them ignored.
sigset_t signals_to_default_in_children();

// True once after a stop and continue: the screen must be repainted.
bool take_repaint_request();
// True once after the terminal was resized.
bool take_resize_notice();

}  // namespace vurn
