// ncursesw as the screen model: it knows what the terminal shows and writes
// only the cells that changed. Used for drawing only; it reads no keys and
// keeps no signal handler (see terminal_signals).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/cell.hpp"
#include "platform/term_error.hpp"

typedef struct screen SCREEN;

namespace vurn {

struct TermSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

class ScreenModel {
  public:
    ScreenModel() = default;
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;
    ~ScreenModel() { close(); }

    // The terminal on `out_fd` (its type from TERM) must be able to place
    // the cursor. Records the terminal's mode as the one to return to.
    TermError open(int in_fd, int out_fd);
    // Ends the screen model: the terminal mode it recorded comes back.
    void close();
    bool is_open() const { return screen_ != nullptr; }

    // Around a program that owns the terminal meanwhile.
    void suspend();
    void resume();
    // The mode the screen model returns to after a suspend: the current one.
    void remember_mode();

    // Hands the cells (row by row, width x height) that changed since the
    // last frame to the screen model, adapting to a new size first, writes
    // them and hides the cursor. An unchanged frame writes nothing.
    TermError draw(std::span<const Cell> cells, std::uint16_t width, std::uint16_t height);
    // The next draw repaints every cell.
    void clear();
    // The size the screen model knows, for when the terminal tells none.
    TermSize known_size() const;

  private:
    void apply_size(TermSize size);
    void put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell);
    short color_pair(int fg, int bg);

    SCREEN* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    TermSize drawn_size_{};
    std::vector<Cell> last_;  // the frame last handed to the screen model
    TermSize last_size_{};
    bool repaint_ = true;
    int colors_ = 0;
    std::vector<short> pairs_;  // (fg + 1) * 17 + (bg + 1) -> pair number
    short next_pair_ = 1;
};

}  // namespace vurn
