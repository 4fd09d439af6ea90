// Starts the programs the workbench runs, the two ways it needs them: a
// captured step in a session of its own, or a program that shares our
// terminal (the subshell). Both give the child the same signal state: no
// signal blocked, our handlers and the signals we ignore ourselves back at
// their default, and whatever our own parent ignored passed on, as a shell
// would.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/running_groups.hpp"

namespace vurn {

struct Spawned {
    pid_t pid = -1;  // for a captured start also the id of its session and process group
    int error = 0;   // errno of what failed when pid is -1
};

// `fd` itself when it is above 2, else a close-on-exec copy of it at 3 or
// above (so that placing one stream on its standard descriptor cannot
// overwrite another still to be placed); -1 when none could be made. The
// caller closes `fd` when the result differs.
int clear_of_standard(int fd);

// argv[0] is looked up on PATH; the arguments are passed unchanged. Standard
// input is `in_fd`, or /dev/null when it is -1; standard output and error go
// to the given descriptors (which may be any, even 0 to 2). The child leads a new session without a
// controlling terminal, so neither it nor anything it starts can read the
// user's keys through /dev/tty, and its whole group can be signalled.
//
// When given, group_for_handlers is set to the new group before any signal
// can reach us again, so that a handler ending the program finds it.
Spawned spawn_captured(const std::vector<std::string>& argv, int out_fd, int err_fd,
                       GroupSlot* group_for_handlers = nullptr, int in_fd = -1);

// The descriptors a program sharing our terminal gets as its standard
// streams (ours by default).
struct TerminalStreams {
    int in = 0;
    int out = 1;
    int err = 2;
};

// The child shares our session and terminal. Its standard streams are
// `terminal`'s, so that it is interactive even when our own standard input
// is data. It leads a process group of its own, which is made the
// terminal's foreground before it runs when ours holds it: Ctrl+C then
// reaches the child alone, not us nor whoever started us. Taking the
// foreground back is the caller's.
Spawned spawn_inherited(const std::vector<std::string>& argv, const TerminalStreams& terminal = {});

}  // namespace vurn
