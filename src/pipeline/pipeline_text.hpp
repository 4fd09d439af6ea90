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

// Cuts the text at its unquoted single bars. Every segment that ends at a
// bar is kept, even when empty; a final empty segment is dropped.
std::vector<std::string> split_pipeline(std::string_view text);

// Joins the trimmed, non-empty commands of the enabled steps in
// [first, last] with " | ". `last` is clamped to the last step.
std::string pipeline_text(const std::vector<Step>& steps, std::size_t first, std::size_t last);

}  // namespace vurn
