// What /proc says of a process the benchmarks watch from outside: its CPU
// time and its memory. Reads only; every figure is -1 when the process is
// gone or the field is missing.
#pragma once

#include <sys/types.h>

namespace vurn::bench {

// utime + stime, in seconds (to the clock tick).
double cpu_seconds(pid_t pid);

// Time on the CPU of the process's main thread, in seconds, to the
// nanosecond (schedstat): vurn's loop, which draws the frames. Its other
// thread only faults in memory for a capture.
double scheduled_seconds(pid_t pid);

// A field of /proc/PID/status given in kB, such as "VmHWM" (the peak
// resident memory) or "VmRSS".
long status_kb(pid_t pid, const char* field);

}  // namespace vurn::bench
