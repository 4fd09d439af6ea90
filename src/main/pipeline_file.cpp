#include "main/pipeline_file.hpp"

#include "platform/unicode.hpp"

namespace vurn {

namespace {

// The line chosen is trimmed once it ends. The bound is on the whole line,
// its leading white space included; the \r before its \n is not counted.
void end_chosen_line(PipelineFileScan& scan) {
    if (!scan.chosen.empty() && scan.chosen.back() == '\r') scan.chosen.pop_back();
    if (scan.line_start_size + scan.chosen.size() > k_pipeline_line_bound) scan.problem = true;
    scan.chosen = std::string(trim(scan.chosen));
    scan.part = PipelineFileScan::Part::Rest;
}

// Goes over whole characters of valid text, line by line.
void scan_lines(PipelineFileScan& scan, std::string_view text) {
    using Part = PipelineFileScan::Part;
    std::size_t pos = 0;
    while (pos < text.size() && !scan.problem) {
        switch (scan.part) {
            case Part::LineStart: {
                const std::size_t start = pos;
                const char32_t c = decode_next(text, pos);
                if (c == '\n') {
                    scan.line_start_size = 0;
                } else if (is_white_space(c)) {
                    scan.line_start_size += pos - start;
                } else if (c == '#') {
                    scan.part = Part::Comment;
                } else {
                    scan.part = Part::Chosen;
                    pos = start;
                }
                break;
            }
            case Part::Comment: {
                const std::size_t feed = text.find('\n', pos);
                pos = feed == std::string_view::npos ? text.size() : feed + 1;
                if (feed != std::string_view::npos) {
                    scan.part = Part::LineStart;
                    scan.line_start_size = 0;
                }
                break;
            }
            case Part::Chosen: {
                const std::size_t feed = text.find('\n', pos);
                const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
                scan.chosen.append(text.substr(pos, end - pos));
                pos = feed == std::string_view::npos ? end : feed + 1;
                // One byte of slack: it may be the \r before the \n.
                if (scan.line_start_size + scan.chosen.size() > k_pipeline_line_bound + 1) {
                    scan.problem = true;
                } else if (feed != std::string_view::npos) {
                    end_chosen_line(scan);
                }
                break;
            }
            case Part::Rest:
                pos = text.size();
                break;
        }
    }
}

}  // namespace

bool scan_pipeline_file(PipelineFileScan& scan, std::string_view bytes) {
    if (scan.problem) return false;
    // A character cut by the previous chunk's end goes on in this one.
    std::string joined;
    if (!scan.unfinished.empty()) {
        joined = std::move(scan.unfinished);
        joined.append(bytes);
        bytes = joined;
    }
    const std::string_view whole = bytes.substr(0, bytes.size() - unfinished_utf8_tail(bytes));
    if (!is_valid_utf8(whole)) {
        scan.problem = true;
        return false;
    }
    scan_lines(scan, whole);
    scan.unfinished = std::string(bytes.substr(whole.size()));
    return !scan.problem;
}

bool zeros_matter(const PipelineFileScan& scan) {
    using Part = PipelineFileScan::Part;
    return !scan.unfinished.empty() || scan.part == Part::LineStart || scan.part == Part::Chosen;
}

PipelineFile end_pipeline_file_scan(PipelineFileScan& scan) {
    using Part = PipelineFileScan::Part;
    // A character begun at the end of the file is never finished.
    if (!scan.unfinished.empty()) scan.problem = true;
    if (!scan.problem && scan.part == Part::Chosen) end_chosen_line(scan);
    if (scan.problem) return {};
    if (scan.part == Part::Rest) return {true, scan.chosen};
    return {true, std::nullopt};
}

}  // namespace vurn
