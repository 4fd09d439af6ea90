// The least a program must do to capture a file's text and know its lines,
// the reference for the first frame of a captured `cat`:
//   vurn_min_reader FILE
// starts `cat FILE` with its standard output on a pipe, reads the pipe to
// its end into fresh memory (a mapping of the output limit that the reads
// fault in as they fill it), counts the lines as the bytes come, and prints
// the count. Nothing else: no index, no pacing, no screen.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "line_shapes.hpp"

extern char** environ;

namespace {

// What the program captures of one stream at most.
constexpr std::size_t k_capacity = std::size_t{512} << 20;
constexpr std::size_t k_read_size = std::size_t{1} << 20;

pid_t start_cat(const char* file, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    char cat[] = "cat";
    char* argv[] = {cat, const_cast<char*>(file), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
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
    int status = 0;
    ::waitpid(cat, &status, 0);
    const bool open_line = size > 0 && bytes[size - 1] != '\n';
    // The count goes out before the mapping is torn down at exit.
    std::printf("%zu\n", newlines + (open_line ? 1 : 0));
    std::fflush(stdout);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
