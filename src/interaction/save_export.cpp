#include "interaction/save_export.hpp"

#include "main/app.hpp"
#include "pipeline/pipeline_text.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace vurn {

void begin_save(App& app, Stream stream) {
    app.save_stream = stream;
    const std::string name = "step" + std::to_string(app.selected + 1) +
                             (stream == Stream::Stdout ? ".out" : ".err");
    set_text(app.editor, name);
    app.mode = Mode::Save;
    app.status.reset();
}

void finish_save(App& app) {
    app.mode = Mode::Nav;
    const std::string name(trim(text(app.editor)));
    if (name.empty()) {
        app.status = "save cancelled: empty filename";
        return;
    }
    const Bytes& bytes = stream_bytes(app.steps[app.selected], app.save_stream);
    if (const auto error = write_file(name, bytes)) {
        app.status = "save failed: " + *error;
        return;
    }
    app.status = "saved " + std::to_string(bytes.size()) + " bytes of " +
                 std::string(stream_name(app.save_stream)) + " from step " +
                 std::to_string(app.selected + 1) + " to " + name;
}

void cancel_save(App& app) {
    app.mode = Mode::Nav;
    app.status = "save cancelled";
}

void export_pipeline(App& app) {
    const std::string script = "#!/bin/sh\n" + pipeline_text(app.steps, 0, app.steps.size()) + "\n";
    if (const auto error = write_file(std::string(k_export_file), script)) {
        app.status = "export failed: " + *error;
        return;
    }
    app.status = "exported to " + std::string(k_export_file);
}

}  // namespace vurn
