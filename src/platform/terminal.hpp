// The user's terminal while the program holds it: its modes (raw input, the
// alternate screen, bracketed paste, a hidden cursor), the screen model that
// draws, and the keys it sends, set up and given back in the right order.
// Every failure comes back as a text; nothing here exits.
#pragma once

#include <cstdint>
#include <span>

#include "platform/cell.hpp"
#include "platform/key_input.hpp"
#include "platform/screen_model.hpp"
#include "platform/term_error.hpp"
#include "platform/terminal_mode.hpp"

namespace vurn {

class Terminal {
  public:
    Terminal(int in_fd = 0, int out_fd = 1) : out_fd_(out_fd), mode_(in_fd, out_fd), keys_(in_fd) {}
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
    // See ScreenModel::draw.
    TermError draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height);
    // The next draw repaints every cell.
    void clear() { screen_.clear(); }

    KeyInput& keys() { return keys_; }
    int in_fd() const { return keys_.fd(); }
    int out_fd() const { return out_fd_; }

  private:
    int out_fd_;
    TerminalMode mode_;
    ScreenModel screen_;
    KeyInput keys_;
};

}  // namespace vurn
