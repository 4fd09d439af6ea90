// Live, case-insensitive search of the selected step's shown stream: the
// list of matching lines, the current match, and the search prompt's
// transitions. Reads the steps, never changes them; knows nothing of
// colours (the output pane highlights).
#pragma once

#include <vector>

#include "interaction/session.hpp"
#include "pipeline/step.hpp"

namespace vurn {

// Rebuilds the matches for the selected step and resets the current match.
void recompute_matches(Session& session, const std::vector<Step>& steps);

// The selected step's shown stream may have grown since the matches were
// made: searches only what was added, and keeps the current match. While
// the step runs, a last line without its line feed is left for later.
void follow_matches(Session& session, const std::vector<Step>& steps);

void begin_search(Session& session);
// After an edit of the prompt: search again and jump to the first match.
void refresh_search(Session& session, View& view, const std::vector<Step>& steps);
void accept_search(Session& session);
void cancel_search(Session& session);
void next_match(Session& session, View& view);
void previous_match(Session& session, View& view);

}  // namespace vurn
