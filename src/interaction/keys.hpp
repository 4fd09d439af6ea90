// The single key dispatcher: what every key does in each of the four modes.
// Changes the App only; leaving the loop or starting the subshell is asked
// for through `quit` and `shell_requested`.
#pragma once

#include "platform/key_event.hpp"

namespace vurn {

struct App;

void handle_key(App& app, const KeyEvent& key);

}  // namespace vurn
