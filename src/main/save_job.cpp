/*
 * Copies one step's stream to a file in slices, leaving the caller free between them. start_save
 * opens the writer and notes the step's id and capture. advance_save is then called until it
 * returns false, and looks the step up by id each time because the list may have changed. Both
 * report through the status they are given, which holds the outcome once the save ends.
 */
#include "main/save_job.hpp"

#include "interaction/save_export.hpp"

namespace vurn {

std::optional<SaveJob> start_save(const std::vector<Step>& steps, const SaveToFile& save,
                                  std::optional<StatusMessage>& status) {
    const Step& step = steps[save.position];
    SaveJob job;
    job.target = save;
    job.step_id = step.id;
    job.capture = step.capture;
    // Fixed here: under the same capture the stream may still grow, but the size given to the
    // writer and shown in the messages stays this one.
    job.total = stream_bytes(step, save.stream).size();
    job.still_running = step.streaming;
    if (std::optional<std::string> error = job.writer.open(save.path, job.total)) {
        status = save_failed_message(*error);
        return std::nullopt;
    }
    status = saving_message(0, job.total, save.path);
    return job;
}

bool advance_save(SaveJob& job, const std::vector<Step>& steps, std::optional<StatusMessage>& status,
                  std::size_t budget) {
    const std::size_t position = position_of(steps, job.step_id);
    const Step* step = position == SIZE_MAX ? nullptr : &steps[position];
    // Until they are all written, the bytes being saved must still be there:
    // the same capture, which a run may have added to but not replaced.
    const bool same_bytes = step && step->capture == job.capture;
    if (!same_bytes && !job.writer.placing()) {
        status = save_failed_message("the step was run again or removed before its output was written");
        job.failed = true;
        return false;
    }
    // Without the bytes an empty view will do, since the check above lets only a writer that is
    // already placing the file get here.
    const std::string_view content = same_bytes ? stream_bytes(*step, job.target.stream).view() : std::string_view{};
    if (job.writer.advance(content, budget)) {
        status = saving_message(job.writer.written(), job.total, job.target.path);
        return true;
    }
    if (const std::optional<std::string>& error = job.writer.error()) {
        status = save_failed_message(*error);
        job.failed = true;
    } else {
        status = saved_message(job.total, job.target.stream, job.target.position, job.target.path, job.still_running);
    }
    return false;
}

bool save_waits(const SaveJob& job) { return job.writer.placing(); }

}  // namespace vurn
