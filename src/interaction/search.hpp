// Live, case-insensitive search of the selected step's shown stream: the
// list of matching lines, the current match, and the search prompt's
// transitions. Knows nothing of colours; the output pane highlights.
#pragma once

namespace vurn {

struct App;

// Rebuilds `matches` for the selected step and resets `current_match`.
void recompute_matches(App& app);

void begin_search(App& app);
// After an edit of the prompt: search again and jump to the first match.
void refresh_search(App& app);
void accept_search(App& app);
void cancel_search(App& app);
void next_match(App& app);
void previous_match(App& app);

}  // namespace vurn
