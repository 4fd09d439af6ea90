// Fresh memory, faulted in ahead of the one who writes it: a thread of its
// own asks the kernel to populate the pages of a range (MADV_POPULATE_WRITE)
// while the interface thread goes on reading into the pages before them, so
// that a large capture does not wait for the kernel to find and zero its
// memory on the read path. Populating writes nothing, so a range that is
// gone by the time the thread gets to it costs a failed call at most.
#pragma once

#include <cstddef>

namespace vurn {

// Asks for the pages of [from, from + length) to be populated soon, the
// range needing no alignment; returns at once. Does nothing where the
// kernel cannot populate ranges.
void prefault_soon(char* from, std::size_t length);

}  // namespace vurn
