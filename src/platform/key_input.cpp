/*
 * Reads raw bytes from the terminal and has the decoder turn them into key events. Both
 * read_available and take_cancel go through decode_read; keys that take_cancel sets aside wait in
 * queued_ and come first at the next read_available. Once the terminal has gone away, the reason
 * stays in gone_ and read_available keeps returning it.
 */
#include "platform/key_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vurn {

TermError KeyInput::went_away(std::string why) {
    gone_ = std::move(why);
    return gone_;
}

TermError KeyInput::decode_read(std::vector<KeyEvent>& keys) {
    char bytes[4096];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n == 0) return went_away("the terminal went away (end of input)");
    if (n < 0 && errno == EIO) return went_away(os_error("the terminal went away", errno));
    if (n < 0) {
        // An interrupted call or an empty non-blocking descriptor is no failure: no keys are added
        // and a later call reads again.
        if (errno == EINTR || errno == EAGAIN) return std::nullopt;
        return os_error("reading input failed", errno);
    }
    for (KeyEvent& k : decoder_.feed({bytes, static_cast<std::size_t>(n)}, Clock::now())) {
        keys.push_back(std::move(k));
    }
    return std::nullopt;
}

TermError KeyInput::read_available(std::vector<KeyEvent>& keys, bool hung_up) {
    if (gone_) return gone_;
    keys.insert(keys.end(), queued_.begin(), queued_.end());
    queued_.clear();
    if (hung_up) return went_away("the terminal went away (hang-up)");
    return decode_read(keys);
}

void KeyInput::expire(Clock::time_point now, std::vector<KeyEvent>& keys) {
    for (KeyEvent& k : decoder_.tick(now)) keys.push_back(std::move(k));
}

bool KeyInput::take_cancel() {
    std::vector<KeyEvent> keys;
    if (decode_read(keys)) return true;  // gone: stop the run, the loop then ends
    bool cancel = false;
    for (KeyEvent& k : keys) {
        const bool ctrl_c = k.code == KeyCode::Char && (k.mods & k_control) && k.ch == 'c';
        // Takes only the first: from a, Ctrl+C, b, Ctrl+C the queue gets a, b and the second
        // Ctrl+C.
        if (ctrl_c && !cancel) {
            cancel = true;
        } else {
            queued_.push_back(std::move(k));
        }
    }
    return cancel;
}

}  // namespace vurn
