#include "main/input_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process.hpp"

namespace vurn {

namespace {

constexpr std::size_t k_read_size = std::size_t{1} << 20;

bool readable_now(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0;
}

// Closes the input once nothing more is read from it, so that a producer
// still writing gets SIGPIPE at once instead of running on (or blocking)
// until the program exits. /dev/null takes the descriptor's place in the
// same call: the number stays taken, so nothing opened later becomes the
// program's standard input by chance.
void let_go(int fd) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return;  // kept open then, as harmless as before
    ::dup2(null, fd);
    ::close(null);
}

}  // namespace

InputReader::InputReader(int fd, StepsInput& input) : fd_(fd) {
    input.piped = true;
    input.complete = false;
    input.bytes = Bytes::shared("vurn-input");
    // A larger pipe means fewer wake-ups; a file or anything else ignores it.
    ::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(k_read_size));
}

void InputReader::add_poll_fds(std::vector<pollfd>& fds) const {
    if (reading_) fds.push_back({fd_, POLLIN, 0});
}

std::size_t InputReader::pump(StepsInput& input, std::size_t budget) {
    std::size_t taken = 0;
    // The descriptor is not ours to make non-blocking (others may share
    // it), so every read follows a poll that found something to read.
    while (reading_ && taken < budget && readable_now(fd_)) {
        // At most one byte past the limit: only a byte beyond it cuts the
        // input, so data of exactly the limit's size comes whole.
        const std::size_t room = std::min(k_read_size, k_output_limit + 1 - input.bytes.size());
        const ssize_t n = ::read(fd_, input.bytes.grow_tail(room), room);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n < 0) {
            finish(input, std::string("reading standard input failed: ") + std::strerror(errno));
            break;
        }
        if (n == 0) {
            finish(input, std::nullopt);
            break;
        }
        input.bytes.commit(static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
        if (input.bytes.size() > k_output_limit) {
            input.bytes.truncate(k_output_limit);
            finish(input, "cut at " + std::to_string(k_output_limit >> 20) + " MiB");
        }
    }
    return taken;
}

void InputReader::stop(StepsInput& input) {
    if (reading_) finish(input, std::string("stopped by Ctrl+C"));
}

void InputReader::finish(StepsInput& input, std::optional<std::string> cut) {
    reading_ = false;
    let_go(fd_);
    input.complete = true;
    input.cut = std::move(cut);
    // Unsealed bytes are still right for the runs: nothing writes them now.
    const int sealed = input.bytes.seal();
    input.sealed = sealed >= 0 ? sealed : input.bytes.shared_fd();
}

}  // namespace vurn
