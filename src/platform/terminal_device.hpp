// The real device of a terminal. A terminal opened as /dev/tty is named
// /dev/tty, which tells a program that records the name (GPG_TTY, ps -t)
// nothing; the device behind it is the controlling terminal, found through
// the standard descriptors or the terminal number the kernel reports.
#pragma once

#include <string>

namespace vurn {

// What ttyname gives for the terminal `fd` is: its own name, or the real
// device when it was opened as /dev/tty. Empty when it is no terminal or
// the device cannot be found.
std::string terminal_device_name(int fd);

// The terminal `fd` is, opened anew by its device's real path (read and
// write, close-on-exec, at 3 or above); -1 when `fd` has that name already
// or none can be found.
int reopen_by_device_name(int fd);

}  // namespace vurn
