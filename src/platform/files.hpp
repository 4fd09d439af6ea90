// The few file-system questions the program asks: what a path names
// (symbolic links followed), reading a file a chunk at a time, replacing a
// regular file's content. Never opens anything but a regular file for
// writing, so a FIFO cannot block the program and a terminal never gets
// raw bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vurn {

enum class FileKind { Missing, Regular, Directory, Other };

// Missing also covers every failure of the query (no permission, bad name).
FileKind file_kind(const std::string& path);

// Reads a regular file from its start a chunk at a time, handing each to
// `take` until it returns false or the file ends; nothing is kept. While
// `zeros_matter` says no, a hole of a sparse file (a run that reads as zero
// bytes) is passed over unread, so that a huge sparse file costs nothing.
// False when opening or reading fails.
bool read_file_chunks(const std::string& path, const std::function<bool(std::string_view)>& take,
                      const std::function<bool()>& zeros_matter);

// The text write_file gives for a target that exists and is not a regular
// file (a FIFO, a device, a directory, a socket), links followed.
inline constexpr std::string_view k_not_regular = "not a regular file";

// Gives the file these bytes. A symbolic link is followed: the file it
// names is replaced (or created), the link stays. The bytes go to a
// temporary file in the same directory, which then takes the target's place
// with the target's permission bits, owner and group, so that a failure
// leaves the target as it was; a new file gets 0666 less the umask. The
// target is rewritten in place (truncated, then written) instead when it
// has more than one hard link, when the temporary file cannot be given its
// owner and group, or when no temporary file can be made there; a failure
// part way then leaves it cut short. Returns the system's description of
// the failure, or nothing on success.
std::optional<std::string> write_file(const std::string& path, std::string_view bytes);

// write_file in steps, for a content too large to write without holding up
// the program: open, then advance until it says there is nothing more to
// do. The part that waits for the disk (the flush before the temporary file
// takes the target's place) runs on a thread of its own.
class FileWriter {
  public:
    FileWriter();
    FileWriter(FileWriter&&) noexcept;
    FileWriter& operator=(FileWriter&&) noexcept;
    // A temporary file not put in place is removed.
    ~FileWriter();

    // Checks the target and opens where `total` bytes will go; the system's
    // description when that fails (nothing was changed then).
    std::optional<std::string> open(const std::string& path, std::size_t total);
    // Writes about `budget` more bytes of `content` (the same content on
    // every call, at least `total` bytes long), or looks whether the file is
    // in place. False once nothing more is to be done; error() then tells
    // whether it worked.
    bool advance(std::string_view content, std::size_t budget);
    const std::optional<std::string>& error() const;
    std::size_t written() const;
    // The bytes are written; the file is being put in place.
    bool placing() const;
    void wait_placed();

  private:
    enum class Stage;
    struct State;
    std::optional<std::string> start_in_place();
    void place_temporary();
    void drop_temporary(bool remove);
    bool fail(int error);

    std::unique_ptr<State> state_;
};

}  // namespace vurn
