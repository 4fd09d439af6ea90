#include "platform/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "platform/terminal_signals.hpp"

namespace vurn {

Terminal::~Terminal() { teardown(); }

TermError Terminal::setup() {
    if (TermError e = mode_.read_user_mode()) return e;
    std::setlocale(LC_ALL, "");
    // Before the screen library installs handlers of its own.
    record_inherited_signals();
    // The screen model comes before raw mode, so that it records the user's
    // own mode as the one to return to.
    if (TermError e = screen_.open(keys_.fd(), out_fd_)) return e;
    TermError err = mode_.hide_cursor();
    if (!err) err = mode_.enter_raw();
    if (!err) {
        termios raw{};
        ::tcgetattr(keys_.fd(), &raw);
        arm_terminal_restore(keys_.fd(), mode_.user_mode(), raw);
        install_signal_handlers();
        screen_.remember_mode();
        err = mode_.enter_full_screen();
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
    if (screen_.is_open()) {
        // Clear while still on the alternate screen: ending the screen model
        // may already switch back to the normal one, which must stay
        // untouched.
        if (mode_.on_alternate_screen()) keep(mode_.write_all("\x1b[0m\x1b[2J"));
        screen_.close();
    }
    keep(mode_.leave_raw());
    keep(mode_.leave_full_screen());
    const bool shown = !mode_.show_cursor();
    disarm_terminal_restore();
    if (!shown) {
        // One more try, as the last thing: the user must get a cursor back.
        if (TermError e = mode_.show_cursor()) {
            const std::string msg = "Failed to show the cursor: " + *e + "\n";
            [[maybe_unused]] ssize_t n = ::write(2, msg.data(), msg.size());
        }
    }
    return first;
}

TermError Terminal::suspend() {
    // The shell owns the terminal now: a signal must not "restore" it.
    disarm_terminal_restore();
    mode_.note_foreground();
    screen_.suspend();
    if (TermError e = mode_.leave_raw()) return e;
    if (TermError e = mode_.leave_full_screen()) return e;
    return mode_.show_cursor();
}

TermError Terminal::resume() {
    mode_.take_foreground_back();
    if (TermError e = mode_.enter_raw()) return e;
    rearm_terminal_restore();
    screen_.resume();
    if (TermError e = mode_.enter_full_screen()) return e;
    return mode_.hide_cursor();
}

TermSize Terminal::size() const {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        return {ws.ws_col, ws.ws_row};
    }
    return screen_.known_size();
}

TermError Terminal::draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height) {
    return screen_.draw(cells, width, height);
}

}  // namespace vurn
