// A save of a step's stream that goes on while the loop does: the bytes are
// written in parts between keys, and the file is put in place without
// holding up the screen. What it saves is what the stream held when the
// save began.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interaction/effects.hpp"
#include "interaction/session.hpp"
#include "pipeline/step.hpp"
#include "platform/files.hpp"

namespace vurn {

struct SaveJob {
    FileWriter writer;
    SaveToFile target;
    std::uint64_t step_id = 0;
    std::uint64_t capture = 0;
    std::size_t total = 0;
    bool still_running = false;  // the run went on when the save began
    bool failed = false;  // the save is over and did not place the file
};

// Starts the save, or says at once why it cannot be done.
std::optional<SaveJob> start_save(const std::vector<Step>& steps, const SaveToFile& save,
                                  std::optional<StatusMessage>& status);

// Writes about `budget` more bytes, or looks whether the file is in place;
// the status tells how far it is. False once the save is over, with the
// status saying how it went.
bool advance_save(SaveJob& job, const std::vector<Step>& steps, std::optional<StatusMessage>& status,
                  std::size_t budget);

// Whether the job only waits for the disk now (nothing to write).
bool save_waits(const SaveJob& job);

}  // namespace vurn
