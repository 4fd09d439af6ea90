// Starts a program the way a captured step needs it: standard input from
// /dev/null, standard output and error on the given descriptors, a process
// group of its own, and no controlling terminal, so that neither it nor
// anything it starts can read the user's keys through /dev/tty or draw on
// the screen.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace vurn {

struct Spawned {
    pid_t pid = -1;  // also the id of its process group
    int error = 0;   // errno of what failed when pid is -1
};

// argv ends with a null pointer; argv[0] is looked up on PATH. Signals we
// catch are back to their default in the child, and so are those we ignore
// ourselves (signals_to_default_in_children); other ignored signals stay
// ignored, as a shell passes them on.
// The child starts with no signal blocked.
//
// When given, group_for_handlers is set to the new group before any signal
// can reach us again, so that a handler ending the program finds it.
Spawned spawn_detached(char* const* argv, int out_fd, int err_fd,
                       volatile sig_atomic_t* group_for_handlers = nullptr);

}  // namespace vurn
