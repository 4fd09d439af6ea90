// Reads the data piped into the program (standard input) into the steps'
// input when the loop's wait finds it readable, up to the output limit; at
// its end, or when the user stops it, seals it for the runs to read and
// closes the descriptor (it then reads /dev/null).
#pragma once

#include <poll.h>

#include <cstddef>
#include <vector>

#include "pipeline/steps_input.hpp"

namespace vurn {

class InputReader {
  public:
    // Reads `fd` into `input`, which becomes piped and incomplete.
    InputReader(int fd, StepsInput& input);

    bool reading() const { return reading_; }
    void add_poll_fds(std::vector<pollfd>& fds) const;

    // Takes in what has come, about `budget` bytes at most, without waiting
    // for more; returns the bytes taken. At the end of the data, at the
    // limit or on a read error the input is complete (and sealed). Only a
    // byte past the limit cuts it.
    std::size_t pump(StepsInput& input, std::size_t budget);
    // Ctrl+C while reading: what has come is kept, and is the input.
    void stop(StepsInput& input);

  private:
    void finish(StepsInput& input, std::optional<std::string> cut);

    int fd_;
    bool reading_ = true;
};

}  // namespace vurn
