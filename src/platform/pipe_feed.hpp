// Feeds bytes the caller holds to a child's standard input through a pipe:
// the write end is non-blocking and filled as the caller's wait finds room,
// so a reader that is slow, or never reads, never holds the caller. The
// bytes are passed again on every call and never copied.
#pragma once

#include <poll.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace vurn {

class PipeFeed {
  public:
    PipeFeed() = default;
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;
    ~PipeFeed() { close(); }

    // A new pipe, from the first byte; false (errno set) when none could be
    // made. The read end is for the child: close it once the child has it,
    // so that our writes fail as soon as the child is gone.
    bool open();
    int read_end() const { return fds_[0]; }
    void close_read_end();

    // The write end, while bytes are left to write.
    void add_poll_fds(std::vector<pollfd>& fds) const;
    // Writes what the pipe takes of `bytes` past what it took before, and
    // closes the write end once all of them are in (the reader sees their
    // end) or the reader is gone.
    void pump(std::string_view bytes);
    // Ends the feed here: the reader sees the end of its input.
    void close();
    bool feeding() const { return fds_[1] >= 0; }
    std::size_t written() const { return written_; }

  private:
    int fds_[2] = {-1, -1};
    std::size_t written_ = 0;
};

}  // namespace vurn
