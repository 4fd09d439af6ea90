// The least a program must do to capture a file's text and know its lines,
// the reference for the first frame of a captured `cat`:
//   vurn_min_reader FILE
// starts `cat FILE` with its standard output on a pipe, reads the pipe to
// its end into fresh memory (a mapping of the output limit that the reads
// fault in as they fill it), counts the lines as the bytes come, and prints
// the count. Nothing else: no index, no pacing, no screen.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "child.hpp"
#include "line_shapes.hpp"

namespace {

// What the program captures of one stream at most.
constexpr std::size_t k_capacity = std::size_t{512} << 20;
constexpr std::size_t k_read_size = std::size_t{1} << 20;

pid_t start_cat(const char* file, int out_fd) {
    return vurn::bench::start(vurn::bench::Child{{"cat", file}, {}, true}, out_fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vurn_min_reader FILE\n");
        return 2;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) return 1;
    const pid_t cat = start_cat(argv[1], fds[1]);
    ::close(fds[1]);
    if (cat < 0) return 1;
    void* memory = ::mmap(nullptr, k_capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return 1;
    char* const bytes = static_cast<char*>(memory);
    std::size_t size = 0;
    std::size_t newlines = 0;
    while (size < k_capacity) {
        const ssize_t n = ::read(fds[0], bytes + size, std::min(k_read_size, k_capacity - size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        newlines += vurn::bench::count_newlines({bytes + size, static_cast<std::size_t>(n)});
        size += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    const int status = vurn::bench::wait_for(cat);
    const bool open_line = size > 0 && bytes[size - 1] != '\n';
    // The count goes out before the mapping is torn down at exit.
    std::printf("%zu\n", newlines + (open_line ? 1 : 0));
    std::fflush(stdout);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
