// One stage of the pipeline under edit: its command, whether it takes part,
// and the cached result of the last run of its prefix pipeline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.hpp"

namespace vurn {

enum class Stream : std::uint8_t { Stdout, Stderr };

// "stdout" or "stderr", as the user sees it.
std::string_view stream_name(Stream stream);

struct LineIndex;

struct Step {
    std::string command;
    bool enabled = true;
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

    // Line indexes of the two streams, built on first use and dropped
    // whenever the engine stores new bytes. Shared so that copying or moving
    // a step keeps them valid: they describe bytes that travel with it.
    mutable std::shared_ptr<const LineIndex> out_index;
    mutable std::shared_ptr<const LineIndex> err_index;
};

Step new_step(std::string command);

// The initial list: one step per split segment, or a single empty step when
// there is no text or nothing to split.
std::vector<Step> build_steps(const std::optional<std::string>& pipeline);

const Bytes& stream_bytes(const Step& step, Stream stream);
const std::shared_ptr<const LineIndex>& stream_index(const Step& step, Stream stream);

// Replaces the captured bytes and drops the indexes built for the old ones.
void store_streams(Step& step, Bytes out, Bytes err);

}  // namespace vurn
