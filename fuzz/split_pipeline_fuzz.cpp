// libFuzzer target for split_pipeline and pipeline_text, built by
// fuzz/CMakeLists.txt and run by fuzz/run_fuzz.sh. The input is the pipeline
// text, any bytes.
//
// Checks, for every input:
// - when the text holds none of the nesting constructs (parentheses,
//   braces, brackets, backquotes, comments, >|, compound commands), the
//   segments equal those of a second splitter written character by character
//   from the quote and backslash rules (the real one scans bytes, relying on
//   every character that matters being ASCII);
// - every segment is trimmed, and there is none exactly when the text is
//   blank;
// - splitting drops nothing but white space and bars: with every White_Space
//   character and every bar removed, the text and the segments put together
//   are the same bytes;
// - each segment ends at one splitting bar, except a last one that ends the
//   text, so the bars that vanished number the segments or one less;
// - valid UTF-8 in gives valid UTF-8 segments;
// - joining the steps gives the non-empty segments joined with " | ", and
//   splitting that again gives the non-empty segments back, as long as the
//   only white space is blanks, and newlines in a text without comments (a
//   keyword before another white space character is not one, but becomes one
//   once that is trimmed and a blank joins it; a comment that a newline ended
//   runs on once the newline is trimmed);
// - the input read as choices builds a pipeline of nested constructs, each
//   holding bars of its own: it splits into exactly its top-level commands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/pipeline_text.hpp"
#include "pipeline/step.hpp"
#include "pipeline/test_pipelines.hpp"
#include "platform/unicode.hpp"

namespace {

using Texts = std::vector<std::string>;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// One character of the text: its scalar value (U+FFFD for an invalid
// sequence) and the bytes it came from.
struct Char {
    char32_t value;
    std::string_view bytes;
};

std::vector<Char> characters(std::string_view text) {
    std::vector<Char> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = vurn::decode_next(text, pos);
        out.push_back({c, text.substr(start, pos - start)});
    }
    return out;
}

// The splitting rules, one character at a time, copying original bytes.
Texts reference_split(std::string_view text) {
    const std::vector<Char> chars = characters(text);
    Texts out;
    std::string buffer;
    bool in_single = false, in_double = false;
    auto end_segment = [&] {
        out.emplace_back(vurn::trim(buffer));
        buffer.clear();
        in_single = in_double = false;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].value;
        buffer += chars[i].bytes;
        if (c == U'\\') {
            if (i + 1 < chars.size()) buffer += chars[++i].bytes;
        } else if (c == U'"' && !in_single) {
            in_double = !in_double;
            in_single = false;
        } else if (c == U'\'' && !in_double) {
            in_single = !in_single;
            in_double = false;
        } else if (c == U'|' && !in_single && !in_double) {
            if (i + 1 < chars.size() && chars[i + 1].value == U'|') {
                buffer += chars[++i].bytes;
            } else {
                buffer.pop_back();  // the splitting bar itself
                end_segment();
            }
        }
    }
    const std::string_view rest = vurn::trim(buffer);
    if (!rest.empty()) out.emplace_back(rest);
    return out;
}

// The bytes of every character that is neither White_Space nor a bar.
std::string strip(std::string_view text) {
    std::string out;
    for (const Char& c : characters(text)) {
        if (c.value != U'|' && !vurn::is_white_space(c.value)) out += c.bytes;
    }
    return out;
}

// Whether the text may hold a construct that nests bars, beyond quotes.
bool has_constructs(std::string_view text) {
    if (text.find_first_of("(){}[]`#") != std::string_view::npos) return true;
    if (text.find(">|") != std::string_view::npos) return true;
    for (const char* word : {"if", "case", "for", "while", "until", "select"}) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

bool rejoinable(std::string_view text) {
    const bool comments = text.find('#') != std::string_view::npos;
    for (const Char& c : characters(text)) {
        if (c.value == U'\n' ? comments
                             : vurn::is_white_space(c.value) && c.value != U' ' && c.value != U'\t')
            return false;
    }
    return true;
}

std::size_t bars(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '|';
    return n;
}

void check_split(std::string_view text) {
    const Texts segments = vurn::split_pipeline(text);

    if (!has_constructs(text))
        check(segments == reference_split(text), "same segments as the character-wise splitter");
    check(segments.empty() == vurn::trim(text).empty(), "no segment exactly for blank text");

    std::string stripped;
    std::size_t kept_bars = 0;
    Texts non_empty;
    for (const std::string& segment : segments) {
        check(vurn::trim(segment) == segment, "every segment is trimmed");
        if (vurn::is_valid_utf8(text))
            check(vurn::is_valid_utf8(segment), "valid text, valid segments");
        stripped += strip(segment);
        kept_bars += bars(segment);
        if (!segment.empty()) non_empty.push_back(segment);
    }
    check(stripped == strip(text), "only white space and bars are dropped");
    const std::size_t dropped_bars = bars(text) - kept_bars;
    check(segments.empty() ? dropped_bars == 0
                           : dropped_bars == segments.size() || dropped_bars + 1 == segments.size(),
          "one splitting bar per segment, but for one that ends the text");

    std::vector<vurn::Step> steps;
    for (const std::string& segment : segments) steps.push_back(vurn::new_step(segment));
    std::string expected_join;
    for (const std::string& segment : non_empty) {
        if (!expected_join.empty()) expected_join += " | ";
        expected_join += segment;
    }
    const std::string joined =
        steps.empty() ? std::string() : vurn::pipeline_text(steps, 0, steps.size() - 1);
    check(joined == expected_join, "joining keeps the non-empty segments, separated by \" | \"");
    if (rejoinable(text))
        check(vurn::split_pipeline(joined) == non_empty,
              "splitting the joined text gives the segments back");
}

// The input as a stream of choices; once it runs out, every choice is 0.
vurn::BuiltPipeline built_pipeline(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    vurn::PipelineBuilder builder([&](std::size_t n) { return pos < size ? data[pos++] % n : 0; },
                                  12);
    return builder.pipeline();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_split(std::string_view(reinterpret_cast<const char*>(data), size));

    const vurn::BuiltPipeline built = built_pipeline(data, size);
    check(vurn::split_pipeline(built.text) == built.commands,
          "a pipeline of whole constructs splits into its top-level commands");
    check_split(built.text);
    return 0;
}
