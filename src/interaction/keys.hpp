// The single key dispatcher: what every key does in each of the four modes,
// as the binding tables decide. Changes the session and the view, reads the
// steps, and returns in order what the rest of the program must do: change
// or run the steps, write a file, open the shell, quit. Runs nothing itself.
#pragma once

#include <vector>

#include "interaction/effects.hpp"
#include "interaction/session.hpp"
#include "pipeline/step.hpp"
#include "platform/key_event.hpp"

namespace vurn {

Effects handle_key(Session& session, View& view, const std::vector<Step>& steps, const KeyEvent& key);

}  // namespace vurn
