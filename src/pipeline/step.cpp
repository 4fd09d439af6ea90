/*
 * Creates steps, finds them by id, and gives access to their two output streams with a line index
 * for each. The indexes are filled on demand by stream_index and start over whenever store_streams
 * replaces the bytes.
 */
#include "pipeline/step.hpp"

#include <atomic>

#include "pipeline/pipeline_text.hpp"

namespace vurn {

std::string_view stream_name(Stream stream) {
    return stream == Stream::Stdout ? "stdout" : "stderr";
}

Step new_step(std::string command) {
    // Shared by all calls and raised before use, so ids start at 1 and stay distinct across
    // threads.
    static std::atomic<std::uint64_t> last_id{0};
    Step step;
    step.command = std::move(command);
    step.id = ++last_id;
    return step;
}

std::vector<Step> build_steps(const std::optional<std::string>& pipeline) {
    std::vector<Step> steps;
    if (pipeline) {
        for (std::string& command : split_pipeline(*pipeline)) steps.push_back(new_step(std::move(command)));
    }
    // Callers get at least one step, even for absent or blank text.
    if (steps.empty()) steps.push_back(new_step(""));
    return steps;
}

std::size_t position_of(const std::vector<Step>& steps, std::uint64_t id) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].id == id) return i;
    }
    // SIZE_MAX means that no step has this id.
    return SIZE_MAX;
}

const Bytes& stream_bytes(const Step& step, Stream stream) {
    return stream == Stream::Stdout ? step.out : step.err;
}

const LineIndex& stream_index(const Step& step, Stream stream, std::size_t budget) {
    LineIndex& index = stream == Stream::Stdout ? step.out_index : step.err_index;
    index.extend(stream_bytes(step, stream), budget);
    return index;
}

void store_streams(Step& step, Bytes out, Bytes err) {
    static std::atomic<std::uint64_t> last_capture{0};
    step.capture = ++last_capture;
    step.out = std::move(out);
    step.err = std::move(err);
    // The old indexes describe the replaced bytes, so extending them would mix two outputs.
    step.out_index.reset();
    step.err_index.reset();
}

}  // namespace vurn
