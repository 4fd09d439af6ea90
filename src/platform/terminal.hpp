// The user's terminal: raw mode, the alternate screen, ncursesw as the
// screen model that writes only changed cells, and key input decoded from
// the raw bytes. Every failure comes back as a text; nothing here exits.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cell.hpp"
#include "platform/key_decoder.hpp"
#include "platform/key_event.hpp"

typedef struct screen SCREEN;

namespace vurn {

using TermError = std::optional<std::string>;  // absent on success

struct TermSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

class Terminal {
public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();

    // Raw mode, alternate screen, screen model. On failure whatever was
    // done is undone before returning.
    TermError setup();
    // Gives the terminal back as it was found. Safe to call more than once.
    TermError teardown();

    // Leaves and re-enters the full screen around a program that needs the
    // plain terminal (the subshell).
    TermError suspend();
    TermError resume();

    TermSize size() const;
    // Hands the frame's cells (row by row, width x height) that changed
    // since the last frame to the screen model, adapting to a new size
    // first, writes them and hides the cursor. An unchanged frame writes
    // nothing.
    TermError draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height);
    // The next draw repaints every cell.
    void clear();

    // Waits up to `timeout` for key bytes and decodes them. A terminal that
    // has gone away (hang-up, EIO) is an error.
    TermError read_keys(std::chrono::milliseconds timeout, std::vector<KeyEvent>& keys);

    // For a child that runs meanwhile: reads the keys that have arrived.
    // Returns true for Ctrl+C (or a terminal that went away); every other
    // key is kept, in order, for the next read_keys.
    bool take_cancel();

    int input_fd() const { return in_fd_; }

private:
    TermError enter_raw_mode();
    TermError leave_raw_mode();
    TermError enter_full_screen();
    TermError leave_full_screen();
    void take_foreground_back();
    TermError write_all(std::string_view bytes);
    TermError read_available(std::vector<KeyEvent>& keys);
    TermError went_away(std::string why);
    void apply_size(TermSize size);
    void put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell);
    short color_pair(int fg, int bg);

    int in_fd_ = 0;
    int out_fd_ = 1;
    termios saved_{};
    bool raw_ = false;
    bool alt_screen_ = false;
    bool paste_marked_ = false;
    bool foreground_before_suspend_ = false;
    bool cursor_hidden_ = false;
    SCREEN* screen_ = nullptr;
    TermSize drawn_size_{};
    std::vector<Cell> last_;  // the frame last handed to the screen model
    TermSize last_size_{};
    bool repaint_ = true;
    int colors_ = 0;
    std::vector<short> pairs_;  // (fg + 1) * 17 + (bg + 1) -> pair number
    short next_pair_ = 1;
    KeyDecoder decoder_;
    std::vector<KeyEvent> queued_;
    TermError gone_;  // why the terminal is no longer usable
};

}  // namespace vurn
