#include "platform/terminal.hpp"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/terminal_signals.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::string_view k_enter_alt_screen = "\x1b[?1049h\x1b[2J";
constexpr std::string_view k_leave_alt_screen = "\x1b[?1049l";
constexpr std::string_view k_show_cursor = "\x1b[?25h";
constexpr std::string_view k_hide_cursor = "\x1b[?25l";
// Pasted text arrives marked, as one piece, instead of as typed keys.
constexpr std::string_view k_paste_on = "\x1b[?2004h";
constexpr std::string_view k_paste_off = "\x1b[?2004l";

std::string os_error(std::string_view what, int err) {
    return std::string(what) + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

// With only 8 colours the bright half of the palette is drawn as its base
// colour in bold, which such terminals show brighter.
struct Mapped {
    int fg, bg;
    bool bold;
};
Mapped map_colors(int fg, int bg, int colors) {
    Mapped m{fg, bg, false};
    if (colors >= 16) return m;
    if (m.fg >= 8) {
        m.fg -= 8;
        m.bold = true;
    }
    if (m.bg >= 8) m.bg -= 8;
    return m;
}

}  // namespace

Terminal::~Terminal() { teardown(); }

TermError Terminal::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error("writing to the terminal failed", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

TermError Terminal::enter_raw_mode() {
    termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) return os_error("cannot enter raw mode", errno);
    raw_ = true;
    return std::nullopt;
}

TermError Terminal::leave_raw_mode() {
    if (!raw_) return std::nullopt;
    if (::tcsetattr(in_fd_, TCSAFLUSH, &saved_) != 0) return os_error("cannot leave raw mode", errno);
    raw_ = false;
    return std::nullopt;
}

TermError Terminal::setup() {
    if (!::isatty(in_fd_)) return os_error("standard input is not a terminal", errno);
    if (!::isatty(out_fd_)) return os_error("standard output is not a terminal", errno);
    if (::tcgetattr(in_fd_, &saved_) != 0) return os_error("cannot read the terminal mode", errno);
    std::setlocale(LC_ALL, "");
    // Before the screen library installs handlers of its own.
    record_inherited_signals();

    // The screen model comes before raw mode, so that it records the user's
    // own mode as the one to return to. The terminal database is asked
    // first: a failed newterm leaks what it had allocated, and an unknown
    // type is the common way for it to fail.
    const char* term = std::getenv("TERM");
    if (!term || !*term) return std::string("cannot set up the terminal: TERM is not set");
    int db_error = 0;
    if (setupterm(nullptr, out_fd_, &db_error) != OK) {
        return "cannot set up the terminal: unknown terminal type \"" + std::string(term) + "\"";
    }
    const char* move_cursor = tigetstr("cup");
    const bool can_move_cursor = move_cursor && move_cursor != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!can_move_cursor) {
        return "cannot set up the terminal: terminal type \"" + std::string(term) + "\" cannot move the cursor";
    }
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) return std::string("cannot set up the terminal");
    set_term(screen_);
    typeahead(-1);
    nonl();
    curs_set(0);
    cursor_hidden_ = true;
    if (has_colors()) {
        start_color();
        use_default_colors();
        colors_ = COLORS;
    }
    wnoutrefresh(stdscr);

    TermError err = enter_raw_mode();
    if (!err) {
        termios raw{};
        ::tcgetattr(in_fd_, &raw);
        arm_terminal_restore(in_fd_, saved_, raw);
        install_signal_handlers();
        def_prog_mode();
        err = enter_full_screen();
    }
    if (err) {
        teardown();
        return err;
    }
    return std::nullopt;
}

TermError Terminal::teardown() {
    TermError first;
    auto keep = [&first](TermError e) {
        if (e && !first) first = std::move(e);
    };
    if (screen_) {
        // Clear while still on the alternate screen: endwin itself may
        // already switch back to the normal one, which must stay untouched.
        if (alt_screen_) keep(write_all("\x1b[0m\x1b[2J"));
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    keep(leave_raw_mode());
    keep(leave_full_screen());
    if (cursor_hidden_) {
        if (!write_all(k_show_cursor)) cursor_hidden_ = false;
    }
    disarm_terminal_restore();
    if (cursor_hidden_) {
        // One more try, as the last thing: the user must get a cursor back.
        if (TermError e = write_all(k_show_cursor)) {
            std::string msg = "Failed to show the cursor: " + *e + "\n";
            [[maybe_unused]] ssize_t n = ::write(2, msg.data(), msg.size());
        }
        cursor_hidden_ = false;
    }
    return first;
}

TermError Terminal::enter_full_screen() {
    if (TermError e = write_all(k_enter_alt_screen)) return e;
    alt_screen_ = true;
    if (TermError e = write_all(k_paste_on)) return e;
    paste_marked_ = true;
    return std::nullopt;
}

TermError Terminal::leave_full_screen() {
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

TermError Terminal::suspend() {
    // The shell owns the terminal now: a signal must not "restore" it.
    disarm_terminal_restore();
    foreground_before_suspend_ = ::tcgetpgrp(in_fd_) == ::getpgrp();
    def_prog_mode();
    endwin();
    if (TermError e = leave_raw_mode()) return e;
    if (TermError e = leave_full_screen()) return e;
    if (TermError e = write_all(k_show_cursor)) return e;
    cursor_hidden_ = false;
    return std::nullopt;
}

void Terminal::take_foreground_back() {
    // A shell with job control that was killed never hands the terminal
    // back; without this our reads would fail. Changing the foreground from
    // the background raises SIGTTOU, which must not stop us here.
    if (!foreground_before_suspend_ || ::tcgetpgrp(in_fd_) == ::getpgrp()) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(in_fd_, ::getpgrp());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TermError Terminal::resume() {
    take_foreground_back();
    // Raw mode is derived from the user's mode saved at set-up, whatever the
    // program that ran meanwhile left behind.
    if (TermError e = enter_raw_mode()) return e;
    rearm_terminal_restore();
    reset_prog_mode();
    if (TermError e = enter_full_screen()) return e;
    if (TermError e = write_all(k_hide_cursor)) return e;
    cursor_hidden_ = true;
    clear();
    return std::nullopt;
}

TermSize Terminal::size() const {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        return {ws.ws_col, ws.ws_row};
    }
    return {static_cast<std::uint16_t>(COLS), static_cast<std::uint16_t>(LINES)};
}

void Terminal::apply_size(TermSize size) {
    if (size.width == drawn_size_.width && size.height == drawn_size_.height) return;
    resizeterm(size.height, size.width);
    clearok(curscr, TRUE);
    drawn_size_ = size;
}

void Terminal::clear() {
    repaint_ = true;
    if (screen_) clearok(curscr, TRUE);
}

short Terminal::color_pair(int fg, int bg) {
    if (colors_ == 0 || (fg < 0 && bg < 0)) return 0;
    if (pairs_.empty()) pairs_.assign(17 * 17, -1);
    const std::size_t key = static_cast<std::size_t>((fg + 1) * 17 + (bg + 1));
    if (pairs_[key] < 0) {
        if (next_pair_ >= COLOR_PAIRS) return 0;
        init_pair(next_pair_, static_cast<short>(fg), static_cast<short>(bg));
        pairs_[key] = next_pair_++;
    }
    return pairs_[key];
}

void Terminal::put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell) {
    const Mapped m = map_colors(static_cast<int>(cell.style.fg), static_cast<int>(cell.style.bg), colors_);
    attr_t attrs = (cell.style.bold || m.bold) ? A_BOLD : A_NORMAL;
    if (colors_ == 0 && cell.style.bg != Color::Default) attrs |= A_REVERSE;
    wchar_t wide[max_marks_per_cell + 2] = {};
    std::size_t count = 0, pos = 0;
    while (pos < cell.symbol.size() && count < max_marks_per_cell + 1) {
        wide[count++] = static_cast<wchar_t>(decode_next(cell.symbol, pos));
    }
    if (count == 0) wide[0] = L' ';
    cchar_t cc;
    if (setcchar(&cc, wide, attrs, color_pair(m.fg, m.bg), nullptr) == ERR) {
        // The C library knows no width for it (a character newer than its
        // tables, say): show the replacement character instead.
        const wchar_t replacement[] = {L'\uFFFD', L'\0'};
        setcchar(&cc, replacement, attrs, color_pair(m.fg, m.bg), nullptr);
    }
    mvwadd_wch(stdscr, y, x, &cc);
}

TermError Terminal::draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height) {
    if (!screen_) return std::string("the terminal is not set up");
    apply_size({width, height});
    if (take_repaint_request()) clear();
    const bool everything = repaint_ || last_size_.width != width || last_size_.height != height ||
                            last_.size() != cells.size();
    if (everything) {
        last_.assign(cells.begin(), cells.end());
        last_size_ = {width, height};
    }
    // Only cells that changed since the last frame go to the screen model;
    // they are kept to compare the next frame with.
    bool changed = everything;
    for (std::uint16_t y = 0; y < height && y < LINES; ++y) {
        for (std::uint16_t x = 0; x < width && x < COLS; ++x) {
            const std::size_t at = std::size_t{y} * width + x;
            const Cell& cell = cells[at];
            if (!everything) {
                if (cell == last_[at]) continue;
                last_[at] = cell;
            }
            changed = true;
            if (!cell.continuation) put_cell(x, y, cell);
        }
    }
    repaint_ = false;
    if (!changed) return std::nullopt;
    wnoutrefresh(stdscr);
    if (doupdate() == ERR) return std::string("drawing to the terminal failed");
    curs_set(0);
    return std::nullopt;
}

TermError Terminal::went_away(std::string why) {
    gone_ = std::move(why);
    return gone_;
}

TermError Terminal::read_available(std::vector<KeyEvent>& keys) {
    char bytes[4096];
    const ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
    if (n == 0) return went_away("the terminal went away (end of input)");
    if (n < 0 && errno == EIO) return went_away(os_error("the terminal went away", errno));
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return std::nullopt;
        return os_error("reading input failed", errno);
    }
    for (const KeyEvent& k : decoder_.feed({bytes, static_cast<std::size_t>(n)}, std::chrono::steady_clock::now())) {
        keys.push_back(k);
    }
    return std::nullopt;
}

TermError Terminal::read_keys(std::chrono::milliseconds timeout, std::vector<KeyEvent>& keys) {
    using Clock = std::chrono::steady_clock;
    if (gone_) return gone_;
    if (!queued_.empty()) {
        keys.insert(keys.end(), queued_.begin(), queued_.end());
        queued_.clear();
        return std::nullopt;
    }
    if (const auto deadline = decoder_.deadline()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = std::max(std::chrono::milliseconds(0), std::min(timeout, left + std::chrono::milliseconds(1)));
    }
    pollfd pfd{in_fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) return os_error("waiting for input failed", errno);
    if (ready > 0) {
        if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN)) {
            return went_away("the terminal went away (hang-up)");
        }
        if (TermError e = read_available(keys)) return e;
    }
    for (const KeyEvent& k : decoder_.tick(Clock::now())) keys.push_back(k);
    return std::nullopt;
}

bool Terminal::take_cancel() {
    std::vector<KeyEvent> keys;
    if (read_available(keys)) return true;  // gone: stop the run, the loop then ends
    bool cancel = false;
    for (const KeyEvent& k : keys) {
        const bool ctrl_c = k.code == KeyCode::Char && (k.mods & k_control) && k.ch == 'c';
        if (ctrl_c && !cancel) {
            cancel = true;
        } else {
            queued_.push_back(k);
        }
    }
    return cancel;
}

}  // namespace vurn
