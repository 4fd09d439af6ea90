// Entry point: answers the informational options without touching the
// terminal, otherwise finds the pipeline, takes the terminal over for the
// interactive run and gives it back, turning a failure into "Error: ...".
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "main/command_line.hpp"
#include "main/run_app.hpp"
#include "platform/spawn.hpp"
#include "platform/terminal.hpp"

namespace {

int write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

// At 3 or above: a standard descriptor that happens to be closed must stay
// free rather than become the terminal.
int open_controlling_terminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return fd;
    const int moved = vurn::clear_of_standard(fd);
    if (moved == fd) return fd;
    const int saved_errno = errno;
    ::close(fd);
    errno = saved_errno;
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    // Started with SIGCHLD ignored, children would be reaped behind our back
    // and their exit codes lost.
    std::signal(SIGCHLD, SIG_DFL);
    using vurn::CommandLine;
    const CommandLine command_line = vurn::parse_command_line(argc, argv);
    switch (command_line.action) {
        case CommandLine::Action::Version: return write_out("vurn " + std::string(vurn::k_version) + "\n");
        case CommandLine::Action::Help: return write_out(vurn::k_help_text);
        case CommandLine::Action::Run: break;
    }

    // Data piped in is the pipeline's input; keys and the screen then come
    // from the controlling terminal. So they do when standard input is
    // closed, and the steps read nothing.
    const bool stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool piped_input = !stdin_is_terminal && ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    int terminal_fd = -1;
    if (!stdin_is_terminal) {
        terminal_fd = open_controlling_terminal();
        if (terminal_fd < 0) {
            return fail(vurn::os_error("standard input is not a terminal and there is no controlling terminal", errno));
        }
    }
    vurn::Terminal terminal(terminal_fd >= 0 ? terminal_fd : STDIN_FILENO,
                            terminal_fd >= 0 ? terminal_fd : STDOUT_FILENO);
    if (vurn::TermError e = terminal.setup()) return fail(*e);
    vurn::TermError result;
    try {
        result = vurn::run_app(terminal, command_line.pipeline, piped_input ? STDIN_FILENO : -1);
    } catch (const std::exception& e) {
        result = std::string("unexpected failure: ") + e.what();
    }
    vurn::TermError restored = terminal.teardown();
    if (result) return fail(*result);
    if (restored) return fail(*restored);
    return 0;
}
