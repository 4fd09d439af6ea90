// One round of a search's work, split into tasks for the threads of a pool
// and merged in order: either the narrowing of a longer query (the lines a
// shorter one matched are looked at again) or the scan of the bytes after
// the frontier. The calling thread takes part and waits for the others, so
// nothing reads the stream once a round has returned.
#pragma once

#include <cstddef>
#include <string_view>

#include "interaction/session.hpp"
#include "platform/work_pool.hpp"

namespace vurn {

// Looks at up to `tasks` x `per_task` candidates from next_candidate on;
// the matches among them are appended.
void narrow_round(SearchProgress& progress, MatchList& matches, std::string_view bytes,
                  WorkPool& pool, std::size_t per_task, std::size_t tasks);

// Scans up to `tasks` x `per_task` bytes from the frontier on, up to
// `scan_end` (the end of a line), and appends the matches.
void scan_round(SearchProgress& progress, MatchList& matches, std::string_view bytes,
                std::size_t scan_end, WorkPool& pool, std::size_t per_task, std::size_t tasks);

}  // namespace vurn
