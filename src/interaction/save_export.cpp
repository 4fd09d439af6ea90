/*
 * Runs the save prompt and writes captured streams and the exported script to disk. begin_save
 * stores the chosen stream in the session and finish_save reads it back, so they belong in that
 * order, with the session's editor holding the file name in between. finish_save opens no file but
 * queues a SaveToFile effect, while save_to_file and export_to_file do the write and return its
 * outcome as a status text.
 */
#include "interaction/save_export.hpp"

#include "pipeline/pipeline_text.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace vurn {

void begin_save(Session& session, Stream stream) {
    session.save_stream = stream;
    // Steps count from zero in the session and from one for the user: selected 2 with stderr
    // suggests "step3.err".
    const std::string name =
        "step" + std::to_string(session.selected + 1) + (stream == Stream::Stdout ? ".out" : ".err");
    set_text(session.editor, name);
    session.mode = Mode::Save;
    session.status.reset();
}

void finish_save(Session& session, Effects& effects) {
    session.mode = Mode::Nav;
    std::string name(trim(text(session.editor)));
    // Tested after the trim, so a name of white space alone cancels too and queues no effect.
    if (name.empty()) {
        session.status = "save cancelled: empty filename";
        return;
    }
    effects.push_back(SaveToFile{session.selected, session.save_stream, std::move(name)});
}

void cancel_save(Session& session) {
    session.mode = Mode::Nav;
    session.status = "save cancelled";
}

StatusMessage save_to_file(const Step& step, std::size_t position, Stream stream, const std::string& path) {
    const Bytes& bytes = stream_bytes(step, stream);
    if (const auto error = write_file(path, bytes)) return save_failed_message(*error);
    return saved_message(bytes.size(), stream, position, path, step.streaming);
}

StatusMessage saved_message(std::size_t bytes, Stream stream, std::size_t position, const std::string& path,
                            bool still_running) {
    std::string message = "saved " + std::to_string(bytes) + " bytes of " + std::string(stream_name(stream)) +
                          " from step " + std::to_string(position + 1) + " to " + path;
    if (still_running) message += " (so far: the step is still running)";
    return message;
}

StatusMessage save_failed_message(const std::string& error) { return "save failed: " + error; }

StatusMessage saving_message(std::size_t written, std::size_t total, const std::string& path) {
    // The shifts give whole MiB, rounded down: 1572864 bytes show as 1.
    return "saving to " + path + " — " + std::to_string(written >> 20) + " of " + std::to_string(total >> 20) +
           " MiB written";
}

std::optional<std::size_t> step_with_nul(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].enabled && steps[i].command.find('\0') != std::string::npos) return i;
    }
    return std::nullopt;
}

StatusMessage export_to_file(const std::vector<Step>& steps) {
    // Comes before the write, so a refused export leaves an existing script untouched.
    if (const std::optional<std::size_t> step = step_with_nul(steps)) {
        return "export failed: step " + std::to_string(*step + 1) + " holds a NUL byte";
    }
    const std::string script = "#!/bin/sh\n" + pipeline_text(steps, 0, steps.size()) + "\n";
    if (const auto error = write_file(std::string(k_export_file), script)) return "export failed: " + *error;
    return "exported to " + std::string(k_export_file);
}

}  // namespace vurn
