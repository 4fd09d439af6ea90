// One stage of the pipeline under edit: its command, whether it takes part,
// and the cached result of the last run of its prefix pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/line_index.hpp"
#include "platform/bytes.hpp"

namespace vurn {

enum class Stream : std::uint8_t { Stdout, Stderr };

// "stdout" or "stderr", as the user sees it.
std::string_view stream_name(Stream stream);

struct Step {
    std::string command;
    bool enabled = true;
    // The steps after this one read its captured stdout instead of running
    // the commands before it again (see the engine). Moves with the step.
    bool pinned = false;
    // Stays with the step as it moves; a run in progress finds its step by it.
    std::uint64_t id = 0;
    // Counts the times the step was marked dirty: a run in progress is still
    // wanted while this is as it was when the run started.
    std::uint64_t version = 0;

    // The result of the last run of the step's prefix pipeline. `capture`
    // changes whenever the bytes are replaced (not when a run adds to them).
    Bytes out;
    Bytes err;
    std::uint64_t capture = 0;
    std::optional<std::string> error;
    bool dirty = true;
    // Whether a run is still appending to out and err: their last lines may
    // grow, and a character cut short at their end may yet be completed.
    bool streaming = false;
    Stream shown_stream = Stream::Stdout;

    // Line indexes of the two streams. They take in the bytes as they are
    // asked for (so also bytes appended while a run goes on) and start over
    // whenever new bytes are stored. A copy of a step indexes its own copy.
    mutable LineIndex out_index;
    mutable LineIndex err_index;
};

Step new_step(std::string command);
// Where the step with this id is, or SIZE_MAX when it is gone.
std::size_t position_of(const std::vector<Step>& steps, std::uint64_t id);

// The initial list: one step per split segment, or a single empty step when
// there is no text or nothing to split.
std::vector<Step> build_steps(const std::optional<std::string>& pipeline);

const Bytes& stream_bytes(const Step& step, Stream stream);
// The stream's index, extended by up to `budget` more bytes towards the
// bytes the step holds now: a frame passes a budget and shows what is
// indexed so far; callers that need every line pass none.
const LineIndex& stream_index(const Step& step, Stream stream, std::size_t budget = SIZE_MAX);

// Replaces the captured bytes and resets the indexes built for the old ones.
void store_streams(Step& step, Bytes out, Bytes err);

}  // namespace vurn
