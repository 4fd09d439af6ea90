// Entry point: answers the informational options without touching the
// terminal, otherwise finds the pipeline, takes the terminal over for the
// interactive run and gives it back, turning a failure into "Error: ...".
// Standard output gets nothing but those answers and, with --print, the
// pipeline once the terminal is given back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "main/command_line.hpp"
#include "main/run_app.hpp"
#include "main/shell_init.hpp"
#include "platform/spawn.hpp"
#include "platform/terminal.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

int write_out(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    return fail(vurn::os_error("cannot write to standard output", errno));
}

// The exit status of a quit by Ctrl+C under --print: the edits are
// abandoned, as by an interrupt.
constexpr int k_abandoned_status = 130;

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
        case CommandLine::Action::Version:
            return write_out("vurn " + std::string(vurn::k_version) + "\n");
        case CommandLine::Action::Help:
            return write_out(vurn::k_help_text);
        case CommandLine::Action::ShellInit: {
            const std::optional<std::string_view> script =
                vurn::shell_init_script(command_line.shell);
            if (!script) return fail("--shell-init takes bash, zsh or fish");
            return write_out(*script);
        }
        case CommandLine::Action::Run:
            break;
    }

    // Data piped in is the pipeline's input; keys and the screen then come
    // from the controlling terminal. So they do when standard input is
    // closed, and the steps read nothing; and when standard output is not a
    // terminal, which only gets the printed pipeline.
    const bool stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    const bool piped_input = !stdin_is_terminal && ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    int terminal_fd = -1;
    if (!stdin_is_terminal || !stdout_is_terminal) {
        terminal_fd = open_controlling_terminal();
        if (terminal_fd < 0) {
            const char* what = stdin_is_terminal ? "standard output is not a terminal"
                                                 : "standard input is not a terminal";
            return fail(
                vurn::os_error(std::string(what) + " and there is no controlling terminal", errno));
        }
    }
    vurn::Terminal terminal(terminal_fd >= 0 ? terminal_fd : STDIN_FILENO,
                            terminal_fd >= 0 ? terminal_fd : STDOUT_FILENO);
    if (vurn::TermError e = terminal.setup()) return fail(*e);
    vurn::TermError result;
    vurn::RunEnd end;
    try {
        result =
            vurn::run_app(terminal, command_line.pipeline, piped_input ? STDIN_FILENO : -1, &end);
    } catch (const std::exception& e) {
        result = std::string("unexpected failure: ") + e.what();
    }
    vurn::TermError restored = terminal.teardown();
    if (result) return fail(*result);
    if (restored) return fail(*restored);
    if (!command_line.print) return 0;
    if (end.abandoned) return k_abandoned_status;
    // The shell would cut the line at the NUL and run something else.
    if (end.step_with_nul) {
        return fail("step " + std::to_string(*end.step_with_nul + 1) + " holds a NUL byte");
    }
    return write_out(end.pipeline + "\n");
}
