#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/signals_blocked.hpp"
#include "platform/temporary_files.hpp"

namespace vurn {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed in one path lookup.
constexpr int k_max_links = 40;
constexpr std::size_t k_read_chunk = 1 << 16;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Closes now and says whether the close reported an error (0 if not).
    int close() {
        const int result = ::close(std::exchange(fd, -1));
        return result == 0 ? 0 : errno;
    }
};

std::string error_text(int err) { return std::strerror(err); }

std::optional<struct stat> regular_status(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
}

// Where a write to a path lands: the end of its chain of symbolic links,
// and what is there now (nothing for a new file).
struct Target {
    std::string path;
    std::optional<struct stat> existing;
};

// Follows the links of the last component only; links among the directories
// before it are followed by every later call on the path anyway. Returns an
// errno value, or 0.
int resolve_target(const std::string& path, Target& target) {
    target.path = path;
    for (int links = 0; links <= k_max_links; ++links) {
        struct stat st;
        if (::lstat(target.path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target.existing.reset();
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.existing = st;
            return 0;
        }
        std::error_code error;
        const fs::path link = fs::read_symlink(target.path, error);
        if (error) return error.value();
        // A relative link is read from the directory that holds it.
        target.path = (fs::path(target.path).parent_path() / link).string();
    }
    return ELOOP;
}

// Opens an existing regular file, or creates one with `create`, without
// truncating it. O_NONBLOCK keeps a FIFO put there meanwhile from blocking
// the open; regular files ignore it.
Fd open_for_writing(const std::string& path, bool create) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    return Fd(::open(path.c_str(), flags, 0666));
}

int write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The umask can only be read by setting it; only the interface thread
// creates files, so none is created in between with the mask cleared.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The permission bits are always kept: a file that would come out with
// other bits is not placed. The owner and group were given when the
// temporary file was made; changing them clears set-user-ID bits, so the
// mode comes after.
bool take_attributes(int fd, const std::optional<struct stat>& existing, mode_t new_mode) {
    return ::fchmod(fd, existing ? existing->st_mode & 07777 : new_mode) == 0;
}

// A file with other names would keep its old bytes under them if a new
// file took its place.
bool has_other_names(const std::optional<struct stat>& existing) {
    return existing && existing->st_nlink > 1;
}

}  // namespace

FileKind file_kind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    return FileKind::Other;
}

bool read_file_chunks(const std::string& path, const std::function<bool(std::string_view)>& take,
                      const std::function<bool()>& zeros_matter) {
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0 || !regular_status(file.fd)) return false;
    std::string chunk(k_read_chunk, '\0');
    for (;;) {
        // To the next data; with none left, the rest is one hole. Where the
        // file system knows no holes, the data is where the reading is.
        if (!zeros_matter() && ::lseek(file.fd, ::lseek(file.fd, 0, SEEK_CUR), SEEK_DATA) < 0 &&
            errno == ENXIO) {
            return true;
        }
        ssize_t n;
        do {
            n = ::read(file.fd, chunk.data(), chunk.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        if (n == 0 || !take(std::string_view(chunk.data(), static_cast<std::size_t>(n))))
            return true;
    }
}

// What a writer is doing.
enum class FileWriter::Stage { ToTemporary, Placing, InPlace, Done };

struct FileWriter::State {
    Target target;
    Fd in_place;  // the target itself, opened while it was checked
    Fd temporary;
    std::string temporary_path;
    int recorded = -1;  // where the signal handlers find temporary_path
    Stage stage = Stage::ToTemporary;
    std::size_t total = 0;
    std::size_t written = 0;
    mode_t new_mode = 0;  // for a new file, read while only one thread runs
    std::optional<std::string> error;
    // The temporary file taking the target's place, off the caller's thread.
    std::jthread placing;
    std::atomic<bool> placed{false};
    int place_error = 0;
    bool place_forbidden = false;  // the bytes cannot take the target's place this way
};

FileWriter::FileWriter() : state_(std::make_unique<State>()) {}
FileWriter::FileWriter(FileWriter&&) noexcept = default;
FileWriter& FileWriter::operator=(FileWriter&&) noexcept = default;

FileWriter::~FileWriter() {
    if (!state_) return;
    if (state_->placing.joinable()) state_->placing.join();
    drop_temporary(true);
}

// Done with the temporary file: it took the target's place, or is removed.
void FileWriter::drop_temporary(bool remove) {
    State& s = *state_;
    if (s.temporary_path.empty()) return;
    if (remove) ::unlink(s.temporary_path.c_str());
    forget_temporary_file(std::exchange(s.recorded, -1));
    s.temporary_path.clear();
}

std::optional<std::string> FileWriter::open(const std::string& path, std::size_t total) {
    State& s = *state_;
    s.total = total;
    if (const int error = resolve_target(path, s.target)) return error_text(error);
    if (s.target.existing && !S_ISREG(s.target.existing->st_mode)) return std::string(k_not_regular);
    if (s.target.existing) {
        // Replacing a file needs only a writable directory; opening it first
        // keeps a file the user may not write from being replaced.
        s.in_place = open_for_writing(s.target.path, false);
        if (s.in_place.fd < 0) return error_text(errno);
        s.target.existing = regular_status(s.in_place.fd);
        if (!s.target.existing) return std::string(k_not_regular);
    }
    if (has_other_names(s.target.existing)) return start_in_place();
    if (!s.target.existing) s.new_mode = new_file_mode();
    s.temporary_path = (fs::path(s.target.path).parent_path() / ".vurn-XXXXXX").string();
    s.temporary = Fd(::mkostemp(s.temporary_path.data(), O_CLOEXEC));
    if (s.temporary.fd < 0) {
        // No temporary file beside the target: it is rewritten in place.
        s.temporary_path.clear();
        return start_in_place();
    }
    s.recorded = record_temporary_file(s.temporary_path);
    const std::optional<struct stat>& existing = s.target.existing;
    if (existing && ::fchown(s.temporary.fd, existing->st_uid, existing->st_gid) != 0) {
        // A new file would not keep the target's owner and group: the
        // target keeps them by being rewritten in place.
        s.temporary.reset();
        drop_temporary(true);
        return start_in_place();
    }
    return std::nullopt;
}

std::optional<std::string> FileWriter::start_in_place() {
    State& s = *state_;
    s.stage = Stage::InPlace;
    s.written = 0;
    if (s.in_place.fd < 0) {
        s.in_place = open_for_writing(s.target.path, true);
        if (s.in_place.fd < 0) return error_text(errno);
        if (!regular_status(s.in_place.fd)) return std::string(k_not_regular);
    }
    if (::ftruncate(s.in_place.fd, 0) != 0) return error_text(errno);
    return std::nullopt;
}

// Attributes, flush to the disk (which may take long), then the rename.
void FileWriter::place_temporary() {
    State& s = *state_;
    const SignalsBlocked blocked(program_signals());  // inherited by the thread
    s.placing = std::jthread([&s] {
        if (!take_attributes(s.temporary.fd, s.target.existing, s.new_mode)) {
            s.place_error = errno;
            s.place_forbidden = true;
        } else if (::fsync(s.temporary.fd) != 0) {
            s.place_error = errno;
        } else if (const int error = s.temporary.close()) {
            s.place_error = error;
        } else if (::rename(s.temporary_path.c_str(), s.target.path.c_str()) != 0) {
            s.place_error = errno;
            s.place_forbidden = errno == EACCES || errno == EPERM;
        }
        s.placed.store(true, std::memory_order_release);
    });
}

bool FileWriter::fail(int error) {
    State& s = *state_;
    s.error = error_text(error);
    s.stage = Stage::Done;
    drop_temporary(true);
    return false;
}

bool FileWriter::advance(std::string_view content, std::size_t budget) {
    State& s = *state_;
    switch (s.stage) {
        case Stage::ToTemporary:
        case Stage::InPlace: {
            Fd& file = s.stage == Stage::InPlace ? s.in_place : s.temporary;
            const std::size_t n = std::min(budget, s.total - s.written);
            if (const int error = write_all(file.fd, content.substr(s.written, n))) return fail(error);
            s.written += n;
            if (s.written < s.total) return true;
            if (s.stage == Stage::ToTemporary) {
                s.stage = Stage::Placing;
                place_temporary();
                return true;
            }
            if (const int error = file.close()) return fail(error);
            s.stage = Stage::Done;
            return false;
        }
        case Stage::Placing: {
            if (!s.placed.load(std::memory_order_acquire)) return true;
            if (s.placing.joinable()) s.placing.join();
            if (s.place_error == 0) {
                drop_temporary(false);
                s.stage = Stage::Done;
                return false;
            }
            if (!s.place_forbidden) return fail(s.place_error);
            drop_temporary(true);
            if (std::optional<std::string> error = start_in_place()) {
                s.error = std::move(error);
                s.stage = Stage::Done;
                return false;
            }
            return true;
        }
        case Stage::Done: return false;
    }
    return false;
}

bool FileWriter::placing() const { return state_->stage == Stage::Placing; }

std::size_t FileWriter::written() const { return state_->written; }

const std::optional<std::string>& FileWriter::error() const { return state_->error; }

std::optional<std::string> write_file(const std::string& path, std::string_view bytes) {
    FileWriter writer;
    if (std::optional<std::string> error = writer.open(path, bytes.size())) return error;
    while (writer.advance(bytes, bytes.size())) {
        if (writer.placing()) writer.wait_placed();
    }
    return writer.error();
}

void FileWriter::wait_placed() {
    if (state_->placing.joinable()) state_->placing.join();
}

}  // namespace vurn
