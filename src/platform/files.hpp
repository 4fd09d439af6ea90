// The few file-system questions the program asks: what a path names
// (symbolic links followed), reading a whole file, writing a whole file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vurn {

enum class FileKind { Missing, Regular, Directory, Other };

// Missing also covers every failure of the query (no permission, bad name).
FileKind file_kind(const std::string& path);

// The whole content, or nothing when opening or reading fails.
std::optional<std::string> read_file(const std::string& path);

// Creates or truncates the file and writes all bytes. Returns the system's
// description of the failure, or nothing on success.
std::optional<std::string> write_file(const std::string& path, std::string_view bytes);

}  // namespace vurn
