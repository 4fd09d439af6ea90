// Conversions between one line of pipeline text and the commands of its
// steps. Splitting only decides where a step ends; it never interprets the
// shell language, so quotes and backslashes stay in the commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vurn {

struct Step;

// Cuts the text at its single bars that stand at the top level: outside
// quotes, substitutions, subshells, groups, compound commands, [[ ]] tests,
// patterns and comments (see split_pipeline.cpp). Every segment that ends at
// a bar is kept, even when empty; a final empty segment is dropped.
std::vector<std::string> split_pipeline(std::string_view text);

// Joins the trimmed, non-empty commands of the enabled steps in
// [first, last] with " | ". `last` is clamped to the last step.
std::string pipeline_text(const std::vector<Step>& steps, std::size_t first, std::size_t last);

}  // namespace vurn
