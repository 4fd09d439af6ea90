#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vurn {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Without a pidfd the end of the child is noticed by polling waitpid this often.
constexpr milliseconds k_reap_poll{10};
// How long send() may wait for the program to take its input.
constexpr milliseconds k_send_timeout{5000};
// libvterm marks the right half of a double-width character with this value.
constexpr uint32_t k_wide_continuation = 0xFFFFFFFF;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

milliseconds until(Clock::time_point deadline) {
    return std::max(std::chrono::ceil<milliseconds>(deadline - Clock::now()), milliseconds{0});
}

int poll_ms(milliseconds wait) {
    return static_cast<int>(std::min<milliseconds::rep>(wait.count(), INT_MAX));
}

// The harness does not link the program's own Unicode code: it checks that
// code, so it encodes the few characters it reads back itself.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cell_text(const VTermScreenCell& cell) {
    if (cell.chars[0] == k_wide_continuation) return "";
    if (cell.chars[0] == 0) return " ";
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(text, cell.chars[i]);
    }
    return text;
}

int distance(const VTermColor& a, const VTermColor& b) {
    const int dr = a.rgb.red - b.rgb.red;
    const int dg = a.rgb.green - b.rgb.green;
    const int db = a.rgb.blue - b.rgb.blue;
    return dr * dr + dg * dg + db * db;
}

// Colours set by index (SGR 30-37, 90-97, 38;5;n) stay indexed in libvterm;
// only a direct RGB colour is mapped, to the nearest entry of its palette.
int palette_index(VTermState* state, VTermColor color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    int best = 0;
    int best_distance = INT_MAX;
    for (int i = 0; i < 256; ++i) {
        VTermColor entry;
        vterm_state_get_palette_color(state, i, &entry);
        vterm_state_convert_color_to_rgb(state, &entry);
        if (const int d = distance(color, entry); d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

std::string trim_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

struct ModelCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto& session = *static_cast<PtySession*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) session.cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) session.alt_screen_ = value->boolean != 0;
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int, void* user) {
        static_cast<PtySession*>(user)->cursor_ = {pos.row, pos.col};
        return 1;
    }

    static void output(const char* bytes, size_t len, void* user) {
        static_cast<PtySession*>(user)->replies_.append(bytes, len);
    }
};

namespace {

// libvterm keeps the pointer, so the table must outlive every session.
constexpr VTermScreenCallbacks k_screen_callbacks{
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = ModelCallbacks::movecursor,
    .settermprop = ModelCallbacks::settermprop,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

}  // namespace

PtySession::PtySession(const LaunchOptions& options) : rows_(options.rows), cols_(options.cols) {
    try {
        const std::string slave_path = open_pty();
        start_model();
        initial_tty_settings_ = tty_settings();
        pid_ = launch(options, [&] {
            // Leading a new session, the first terminal opened becomes the
            // controlling one; TIOCSCTTY makes that explicit.
            if (setsid() < 0) return false;
            const int fd = open(slave_path.c_str(), O_RDWR);
            if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return false;
            for (const int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                if (dup2(fd, target) < 0) return false;
            }
            if (fd > STDERR_FILENO) close(fd);
            return true;
        });
        pidfd_ = open_pidfd(pid_);
    } catch (...) {
        release();
        throw;
    }
}

PtySession::~PtySession() { release(); }

void PtySession::release() {
    if (pid_ > 0 && !exit_code_) {
        // Before the reap the number is still ours, so its group is the child's.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    for (int* fd : {&pidfd_, &slave_fd_, &master_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (vt_ != nullptr) vterm_free(vt_);
    vt_ = nullptr;
}

// Returns the slave's path, for the child to open as its terminal.
std::string PtySession::open_pty() {
    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd_ < 0) fail("posix_openpt");
    if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) fail("unlockpt");
    if (fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
    std::array<char, 128> slave_path{};
    if (ptsname_r(master_fd_, slave_path.data(), slave_path.size()) != 0) fail("ptsname");
    // Non-blocking on the harness's own descriptor only: the child opens the
    // slave anew.
    slave_fd_ = open(slave_path.data(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_fd_ < 0) fail(std::string("open ") + slave_path.data());
    return slave_path.data();
}

void PtySession::start_model() {
    vt_ = vterm_new(rows_, cols_);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, ModelCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &k_screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

void PtySession::send(std::string_view bytes) {
    const auto deadline = Clock::now() + k_send_timeout;
    while (!bytes.empty()) {
        const ssize_t put = write(master_fd_, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) fail("write to the terminal");
        if (Clock::now() >= deadline) {
            throw std::runtime_error("the program did not take its input in time");
        }
        // The program may be blocked writing output: take that in meanwhile.
        pollfd fd{master_fd_, POLLOUT, 0};
        poll(&fd, 1, poll_ms(std::min(until(deadline), k_reap_poll)));
        pump(milliseconds{0});
    }
}

bool PtySession::wait_for(const std::function<bool()>& cond, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        pump(until(deadline));
    }
}

bool PtySession::wait_until(const std::function<bool()>& cond, milliseconds timeout,
                            milliseconds look_every) {
    const auto deadline = Clock::now() + timeout;
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        wait_for(cond, look_every);
    }
    return true;
}

bool PtySession::wait_for_text(std::string_view text, milliseconds timeout) {
    return wait_for(
        [&] {
            for (int r = 0; r < rows_; ++r) {
                if (full_row(r).find(text) != std::string::npos) return true;
            }
            return false;
        },
        timeout);
}

bool PtySession::wait_quiet(milliseconds quiet_period, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t fingerprint = screen_fingerprint();
    auto last_change = Clock::now();
    while (true) {
        const auto now = Clock::now();
        if (now - last_change >= quiet_period) return true;
        if (now >= deadline) return false;
        pump(std::min(until(last_change + quiet_period), until(deadline)));
        if (const std::size_t now_seen = screen_fingerprint(); now_seen != fingerprint) {
            fingerprint = now_seen;
            last_change = Clock::now();
        }
    }
}

std::string PtySession::full_row(int r) const {
    std::string text;
    VTermScreenCell cell;
    for (int c = 0; c < cols_;) {
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        text += cell_text(cell);
        c += std::max<int>(cell.width, 1);
    }
    return text;
}

std::string PtySession::row(int r) const { return trim_right(full_row(r)); }

std::vector<std::string> PtySession::rows() const {
    std::vector<std::string> all;
    for (int r = 0; r < rows_; ++r) all.push_back(row(r));
    return all;
}

std::string PtySession::screen_text() const {
    std::string text;
    for (int r = 0; r < rows_; ++r) text += (r == 0 ? "" : "\n") + row(r);
    return text;
}

CellInfo PtySession::cell(int r, int c) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    VTermState* state = vterm_obtain_state(vt_);
    return CellInfo{
        .text = cell_text(cell),
        .fg = palette_index(state, cell.fg, true),
        .bg = palette_index(state, cell.bg, false),
        .bold = cell.attrs.bold != 0,
        .width = cell.width,
    };
}

void PtySession::resize(int rows, int cols) {
    // The model first: whatever the program draws for the new size must land
    // in a screen of that size.
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

std::optional<int> PtySession::wait_exit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    if (!wait_for([&] { return exited(); }, timeout)) return std::nullopt;
    if (!drained(deadline)) return std::nullopt;
    return exit_code_;
}

void PtySession::kill(int sig) {
    if (pid_ > 0 && !exit_code_) ::kill(pid_, sig);
}

termios PtySession::tty_termios() const {
    termios modes{};
    if (tcgetattr(slave_fd_, &modes) != 0) fail("tcgetattr");
    return modes;
}

std::string PtySession::tty_settings() const {
    const termios modes = tty_termios();
    std::array<char, 64> field{};
    std::snprintf(
        field.data(), field.size(), "%lx:%lx:%lx:%lx", static_cast<unsigned long>(modes.c_iflag),
        static_cast<unsigned long>(modes.c_oflag), static_cast<unsigned long>(modes.c_cflag),
        static_cast<unsigned long>(modes.c_lflag));
    std::string text = field.data();
    for (const cc_t c : modes.c_cc) {
        std::snprintf(field.data(), field.size(), ":%lx", static_cast<unsigned long>(c));
        text += field.data();
    }
    return text;
}

// Waits at most `max_wait` for output or for the child to end, then takes in
// all output that is ready. True when output arrived.
bool PtySession::pump(milliseconds max_wait) {
    std::array<pollfd, 2> fds{
        pollfd{master_fd_, static_cast<short>(POLLIN | (replies_.empty() ? 0 : POLLOUT)), 0},
        pollfd{pidfd_, POLLIN, 0},
    };
    const nfds_t count = pidfd_ >= 0 ? 2 : 1;
    if (!exit_code_ && pidfd_ < 0) max_wait = std::min(max_wait, k_reap_poll);
    if (poll(fds.data(), count, poll_ms(max_wait)) < 0 && errno != EINTR) fail("poll");
    const bool readable = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const std::size_t before = output_.size() + held_.size();
    if (readable) read_available();
    if ((fds[0].revents & POLLOUT) != 0) write_replies();
    if (!exit_code_ && (pidfd_ < 0 || fds[1].revents != 0)) try_reap();
    return output_.size() + held_.size() != before;
}

void PtySession::read_available() {
    std::array<char, 65536> buf;
    while (true) {
        const ssize_t got = read(master_fd_, buf.data(), buf.size());
        if (got > 0) {
            take_in(std::string_view(buf.data(), static_cast<std::size_t>(got)));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // EAGAIN: nothing more for now
        }
    }
}

// Hands the program's bytes to the capture and the screen model. While the
// end marker is awaited, bytes that may be its beginning are held back, so
// that the marker itself reaches neither.
void PtySession::take_in(std::string_view bytes) {
    if (end_marker_.empty() || marker_seen_) {
        model(bytes);
        return;
    }
    held_.append(bytes);
    if (const auto at = held_.find(end_marker_); at != std::string::npos) {
        marker_seen_ = true;
        const std::string rest = held_.substr(at + end_marker_.size());
        held_.resize(at);
        model(held_);
        model(rest);
        held_.clear();
        return;
    }
    const std::size_t keep = std::min(held_.size(), end_marker_.size() - 1);
    model(std::string_view(held_).substr(0, held_.size() - keep));
    held_.erase(0, held_.size() - keep);
}

void PtySession::model(std::string_view bytes) {
    if (bytes.empty()) return;
    output_.append(bytes);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    write_replies();
}

void PtySession::write_replies() {
    while (!replies_.empty()) {
        const ssize_t put = write(master_fd_, replies_.data(), replies_.size());
        if (put > 0) {
            replies_.erase(0, static_cast<std::size_t>(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            if (put < 0 && errno != EAGAIN) replies_.clear();  // nobody left to answer
            return;
        }
    }
}

void PtySession::try_reap() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return;
    exit_code_ = exit_code_of(status);
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = -1;
}

// After the child has ended, its last bytes may still be on their way through
// the terminal. A marker written to the slave queues behind them, so once the
// marker comes out of the master everything the child wrote has been seen.
bool PtySession::drained(Clock::time_point deadline) {
    if (marker_seen_) return true;
    if (end_marker_.empty()) {
        // Digits and punctuation only: no output mode of the terminal alters them.
        end_marker_ = "\x1b_#" + std::to_string(pid_) + "#end#\x1b\\";
        std::string_view rest = end_marker_;
        while (!rest.empty()) {
            const ssize_t put = write(slave_fd_, rest.data(), rest.size());
            if (put > 0) {
                rest.remove_prefix(static_cast<std::size_t>(put));
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                // The terminal is gone: what has arrived is all there is.
                read_available();
                marker_seen_ = true;
                return true;
            } else if (Clock::now() >= deadline) {
                return false;
            } else {
                pump(std::min(until(deadline), k_reap_poll));
            }
        }
    }
    return wait_for([&] { return marker_seen_; }, until(deadline));
}

std::size_t PtySession::screen_fingerprint() const {
    std::string seen{cursor_visible_ ? 'v' : 'h', alt_screen_ ? 'a' : 'm'};
    VTermState* state = vterm_obtain_state(vt_);
    VTermScreenCell cell;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            seen += cell_text(cell);
            seen += static_cast<char>(palette_index(state, cell.fg, true));
            seen += static_cast<char>(palette_index(state, cell.bg, false));
            seen += static_cast<char>(cell.attrs.bold | cell.attrs.reverse << 1 |
                                      cell.attrs.underline << 2);
        }
    }
    return std::hash<std::string>{}(seen);
}

}  // namespace vurn
