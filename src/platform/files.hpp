// The few file-system questions the program asks: what a path names
// (symbolic links followed), reading the start of a file, replacing a
// regular file's content. Never opens anything but a regular file for
// writing, so a FIFO cannot block the program and a terminal never gets
// raw bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vurn {

enum class FileKind { Missing, Regular, Directory, Other };

// Missing also covers every failure of the query (no permission, bad name).
FileKind file_kind(const std::string& path);

struct FileStart {
    std::string bytes;    // at most the limit asked for
    bool at_end = false;  // the bytes are the whole file
};

// Reads from the start of the file, in chunks, until `enough` holds for the
// bytes read so far, the end of the file comes, or `limit` bytes are read.
// Nothing when opening or reading fails.
std::optional<FileStart> read_file_start(const std::string& path, std::size_t limit,
                                         const std::function<bool(std::string_view)>& enough);

// The text write_file gives for a target that exists and is not a regular
// file (a FIFO, a device, a directory, a socket), links followed.
inline constexpr std::string_view k_not_regular = "not a regular file";

// Gives the file exactly these bytes, or leaves it as it was. A symbolic link
// is followed: the file it names is replaced (or created), the link stays.
// The bytes go to a temporary file in the same directory, which then takes
// the target's place with the target's permission bits (and, where allowed,
// owner and group); a new file gets 0666 less the umask. Where no temporary
// file can be made there, the target is rewritten in place. Returns the
// system's description of the failure, or nothing on success.
std::optional<std::string> write_file(const std::string& path, std::string_view bytes);

}  // namespace vurn
