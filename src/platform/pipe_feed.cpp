#include "platform/pipe_feed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vurn {

namespace {

// A large pipe takes a big output in a few wake-ups; the kernel holds it,
// not our memory.
constexpr std::size_t k_pipe_size = std::size_t{1} << 20;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool PipeFeed::open() {
    close();
    close_read_end();
    written_ = 0;
    if (::pipe2(fds_, O_CLOEXEC) != 0) {
        fds_[0] = fds_[1] = -1;
        return false;
    }
    ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds_[1], F_SETPIPE_SZ, static_cast<int>(k_pipe_size));  // a smaller pipe still works
    return true;
}

void PipeFeed::close_read_end() { close_fd(fds_[0]); }

void PipeFeed::close() { close_fd(fds_[1]); }

void PipeFeed::add_poll_fds(std::vector<pollfd>& fds) const {
    if (fds_[1] >= 0) fds.push_back({fds_[1], POLLOUT, 0});
}

void PipeFeed::pump(std::string_view bytes) {
    while (fds_[1] >= 0 && written_ < bytes.size()) {
        const std::size_t n = std::min(bytes.size() - written_, k_pipe_size);
        const ssize_t wrote = ::write(fds_[1], bytes.data() + written_, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EAGAIN) return;
        if (wrote <= 0) {  // EPIPE: the reader is gone, and wants no more
            close();
            return;
        }
        written_ += static_cast<std::size_t>(wrote);
    }
    if (written_ >= bytes.size()) close();
}

}  // namespace vurn
