/*
 * One left-to-right scan cuts text into trimmed commands, and a filtered join puts commands back
 * on one line. The scan gathers bytes in a buffer, which becomes a segment at each bar outside
 * quotes. Joining does not always undo splitting, since disabled and blank steps leave no trace in
 * the text.
 */
#include "pipeline/pipeline_text.hpp"

#include "pipeline/step.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

struct Splitter {
    std::vector<std::string> segments;
    std::string buffer;
    bool in_single = false;
    bool in_double = false;

    void end_segment() {
        // The segment is copied out before the buffer it is cut from is cleared.
        segments.emplace_back(trim(buffer));
        buffer.clear();
        in_single = in_double = false;
    }
};

// Every byte that matters to splitting is ASCII and never appears inside a
// multi-byte UTF-8 sequence, so scanning bytes scans characters. Only the
// backslash rule must consume one whole character after it.
std::size_t char_length_at(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
    decode_next(text, next);
    return next - pos;
}

}  // namespace

std::vector<std::string> split_pipeline(std::string_view text) {
    Splitter s;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Tested before the quotes, so a backslash also shields the next character inside single
        // quotes: in '\'' the second quote is skipped and the third one closes.
        if (c == '\\') {
            s.buffer += c;
            ++i;
            if (i < text.size()) {
                const std::size_t n = char_length_at(text, i);
                s.buffer.append(text.substr(i, n));
                i += n;
            }
        } else if (c == '"' && !s.in_single) {
            s.buffer += c;
            s.in_double = !s.in_double;
            ++i;
        } else if (c == '\'' && !s.in_double) {
            s.buffer += c;
            s.in_single = !s.in_single;
            ++i;
        } else if (c == '|' && !s.in_single && !s.in_double) {
            // Bars pair up from the left, so "a |||b" gives "a ||" and "b".
            if (i + 1 < text.size() && text[i + 1] == '|') {
                s.buffer += "||";
                i += 2;
            } else {
                s.end_segment();
                ++i;
            }
        } else {
            s.buffer += c;
            ++i;
        }
    }
    // An unclosed quote ends here too, with its bars still inside the one segment.
    const std::string_view rest = trim(s.buffer);
    if (!rest.empty()) s.segments.emplace_back(rest);
    return s.segments;
}

std::string pipeline_text(const std::vector<Step>& steps, std::size_t first, std::size_t last) {
    std::string joined;
    for (std::size_t i = first; i <= last && i < steps.size(); ++i) {
        if (!steps[i].enabled) continue;
        const std::string_view command = trim(steps[i].command);
        if (command.empty()) continue;
        // Testing the text so far, not the position, keeps skipped steps from leaving a stray bar.
        if (!joined.empty()) joined += " | ";
        joined += command;
    }
    return joined;
}

}  // namespace vurn
