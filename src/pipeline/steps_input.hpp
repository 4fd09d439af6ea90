// What the first step reads on its standard input: nothing (/dev/null), or
// the data piped into the program, read once while the screen goes on and
// kept in shared memory, so that every run reads the same bytes from the
// start without a copy.
#pragma once

#include <optional>
#include <string>

#include "pipeline/line_index.hpp"
#include "platform/bytes.hpp"

namespace vurn {

struct StepsInput {
    bool piped = false;
    Bytes bytes;           // what has come; shared memory when piped
    bool complete = true;  // read to its end, or the reading was stopped
    // Why the reading ended before the end of the data, if it did.
    std::optional<std::string> cut;
    int sealed = -1;  // once complete: the memfd every run reads
    // For showing it: follows the bytes as they come.
    mutable LineIndex index;
};

// The input's index, extended by up to `budget` more bytes.
inline const LineIndex& input_index(const StepsInput& input, std::size_t budget = SIZE_MAX) {
    input.index.extend(input.bytes, budget);
    return input.index;
}

}  // namespace vurn
