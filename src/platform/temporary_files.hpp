// Temporary files being written, kept where a signal handler can reach
// them: a program ended by a signal removes them instead of leaving a
// half-written copy of a large save beside the user's file.
#pragma once

#include <string>

namespace vurn {

// The slot the path is kept in, or -1 when none is free (it then goes
// unrecorded). Any thread may record and forget.
int record_temporary_file(const std::string& path);
void forget_temporary_file(int slot);

// Removes every recorded file. Safe in a signal handler.
void remove_temporary_files();

}  // namespace vurn
