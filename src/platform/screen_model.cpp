#include "platform/screen_model.hpp"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/terminal_signals.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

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

// The terminal database is asked first: a failed newterm leaks what it had
// allocated, and an unknown type is the common way for it to fail.
TermError check_terminal_type(int out_fd) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return std::string("cannot set up the terminal: TERM is not set");
    int db_error = 0;
    if (setupterm(nullptr, out_fd, &db_error) != OK) {
        return "cannot set up the terminal: unknown terminal type \"" + std::string(term) + "\"";
    }
    const char* move_cursor = tigetstr("cup");
    const bool can_move_cursor = move_cursor && move_cursor != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!can_move_cursor) {
        return "cannot set up the terminal: terminal type \"" + std::string(term) + "\" cannot move the cursor";
    }
    return std::nullopt;
}

}  // namespace

TermError ScreenModel::open(int in_fd, int out_fd) {
    if (TermError e = check_terminal_type(out_fd)) return e;
    // Streams of their own on the terminal's descriptors, which stay ours:
    // copies closed on exec, or every step would be handed the terminal.
    out_ = ::fdopen(::fcntl(out_fd, F_DUPFD_CLOEXEC, 3), "w");
    in_ = ::fdopen(::fcntl(in_fd, F_DUPFD_CLOEXEC, 3), "r");
    if (out_) screen_ = newterm(nullptr, out_, in_);
    if (!screen_) {
        close();
        return std::string("cannot set up the terminal");
    }
    set_term(screen_);
    typeahead(-1);
    nonl();
    curs_set(0);
    if (has_colors()) {
        start_color();
        use_default_colors();
        colors_ = COLORS;
    }
    wnoutrefresh(stdscr);
    return std::nullopt;
}

void ScreenModel::close() {
    if (screen_) {
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    for (std::FILE** f : {&out_, &in_}) {
        if (*f) std::fclose(*f);
        *f = nullptr;
    }
}

void ScreenModel::suspend() {
    if (!screen_) return;
    def_prog_mode();
    endwin();
}

void ScreenModel::resume() {
    if (!screen_) return;
    reset_prog_mode();
    clear();
}

void ScreenModel::remember_mode() {
    if (screen_) def_prog_mode();
}

TermSize ScreenModel::known_size() const {
    return {static_cast<std::uint16_t>(COLS), static_cast<std::uint16_t>(LINES)};
}

void ScreenModel::apply_size(TermSize size) {
    if (size.width == drawn_size_.width && size.height == drawn_size_.height) return;
    resizeterm(size.height, size.width);
    clearok(curscr, TRUE);
    drawn_size_ = size;
}

void ScreenModel::clear() {
    repaint_ = true;
    if (screen_) clearok(curscr, TRUE);
}

short ScreenModel::color_pair(int fg, int bg) {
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

void ScreenModel::put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell) {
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

TermError ScreenModel::draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height) {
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

}  // namespace vurn
