// Key presses from the terminal: the raw bytes read from its descriptor and
// decoded into key events. A terminal that has gone away (end of input, a
// hang-up, EIO) is an error that stays. Nothing here waits unless asked to.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/key_decoder.hpp"
#include "platform/key_event.hpp"
#include "platform/term_error.hpp"

namespace vurn {

class KeyInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit KeyInput(int fd = 0) : fd_(fd) {}

    int fd() const { return fd_; }

    // After a poll found the descriptor readable: reads what has arrived,
    // once, and decodes it; a poll that reported a hang-up without data
    // passes `hung_up`. Keys kept back by take_cancel come first.
    TermError read_available(std::vector<KeyEvent>& keys, bool hung_up = false);

    // When keys held back for a timeout (a lone Esc, a paste without its
    // end) are due; none when nothing is held back.
    std::optional<Clock::time_point> deadline() const { return decoder_.deadline(); }
    // Gives the held-back keys whose time has come.
    void expire(Clock::time_point now, std::vector<KeyEvent>& keys);
    // Whether keys are kept back by take_cancel, to be read at once.
    bool has_queued() const { return !queued_.empty(); }

    // For a child that runs meanwhile: reads the keys that have arrived.
    // True for Ctrl+C (or a terminal that went away); every other key is
    // kept, in order, for the next read.
    bool take_cancel();

  private:
    TermError went_away(std::string why);
    TermError decode_read(std::vector<KeyEvent>& keys);

    int fd_;
    KeyDecoder decoder_;
    std::vector<KeyEvent> queued_;
    TermError gone_;  // why the terminal is no longer usable
};

}  // namespace vurn
