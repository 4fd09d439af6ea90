// Finds the pipeline in a pipeline file as its bytes stream past, in
// bounded memory: the first line that, trimmed, is neither empty nor begins
// with "#". Skipped lines may be of any length; the chosen line is bounded,
// and the whole file must be valid UTF-8. Reads no file itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vurn {

// The longest chosen line; a longer one makes the file no pipeline file.
inline constexpr std::size_t k_pipeline_line_bound = std::size_t{1} << 20;

struct PipelineFileScan {
    enum class Part { LineStart, Comment, Chosen, Rest };
    Part part = Part::LineStart;
    std::string unfinished;           // the start of a character cut by the chunk's end
    std::size_t line_start_size = 0;  // white space seen at the start of the current line
    std::string chosen;    // the chosen line from its first character that is not white space
    bool problem = false;  // invalid text, or a chosen line past the bound
};

// Takes the next bytes of the file. False once the rest of the file can
// change nothing (a problem was found).
bool scan_pipeline_file(PipelineFileScan& scan, std::string_view bytes);

// Whether zero bytes could change what the scan finds now: a hole in a
// sparse file may be skipped when they cannot.
bool zeros_matter(const PipelineFileScan& scan);

struct PipelineFile {
    bool usable = false;                  // false: the file is no pipeline file
    std::optional<std::string> pipeline;  // absent when every line is skipped
};

// At the end of the file.
PipelineFile end_pipeline_file_scan(PipelineFileScan& scan);

}  // namespace vurn
