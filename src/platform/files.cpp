#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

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

// Appends up to `count` bytes read from the descriptor; returns what read
// returned.
ssize_t read_more(int fd, std::string& bytes, std::size_t count) {
    const std::size_t before = bytes.size();
    bytes.resize(before + count);
    ssize_t n;
    do {
        n = ::read(fd, bytes.data() + before, count);
    } while (n < 0 && errno == EINTR);
    bytes.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return n;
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

// The umask can only be read by setting it; vurn runs one thread, so no
// file is created in between with the mask cleared.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

enum class Outcome { Replaced, Failed, NotPlaced };

struct Replacement {
    Outcome outcome;
    int error = 0;
};

// Owner and group are kept where the system lets us, the permission bits
// always: a file that would come out with other bits is not placed.
bool take_attributes(int fd, const Target& target) {
    if (!target.existing) return ::fchmod(fd, new_file_mode()) == 0;
    const struct stat& st = *target.existing;
    // Changing the owner clears set-user-ID bits, so the mode comes after.
    [[maybe_unused]] const int owner_kept = ::fchown(fd, st.st_uid, st.st_gid);
    return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// NotPlaced when the bytes cannot take the target's place this way: no
// temporary file can be made beside it, it cannot get the target's
// permission bits, or the directory forbids replacing the target (a sticky
// directory, for instance). The temporary file is gone in every outcome but
// Replaced.
Replacement replace_through_temporary(const Target& target, std::string_view bytes) {
    std::string temporary = (fs::path(target.path).parent_path() / ".vurn-XXXXXX").string();
    Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0) return {Outcome::NotPlaced, errno};
    const auto give_up = [&temporary](Outcome outcome, int error) {
        ::unlink(temporary.c_str());
        return Replacement{outcome, error};
    };
    if (const int error = write_all(file.fd, bytes)) return give_up(Outcome::Failed, error);
    if (!take_attributes(file.fd, target)) return give_up(Outcome::NotPlaced, errno);
    if (::fsync(file.fd) != 0) return give_up(Outcome::Failed, errno);
    if (const int error = file.close()) return give_up(Outcome::Failed, error);
    if (::rename(temporary.c_str(), target.path.c_str()) != 0) {
        const int error = errno;
        const bool forbidden = error == EACCES || error == EPERM;
        return give_up(forbidden ? Outcome::NotPlaced : Outcome::Failed, error);
    }
    return {Outcome::Replaced};
}

std::optional<std::string> rewrite_in_place(Fd& file, std::string_view bytes) {
    if (::ftruncate(file.fd, 0) != 0) return error_text(errno);
    if (const int error = write_all(file.fd, bytes)) return error_text(error);
    if (const int error = file.close()) return error_text(error);
    return std::nullopt;
}

}  // namespace

FileKind file_kind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    return FileKind::Other;
}

std::optional<FileStart> read_file_start(const std::string& path, std::size_t limit,
                                         const std::function<bool(std::string_view)>& enough) {
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0 || !regular_status(file.fd)) return std::nullopt;
    FileStart start;
    while (!enough(start.bytes)) {
        if (start.bytes.size() >= limit) {
            // One byte more tells whether the file ends at the limit; it is not kept.
            std::string probe;
            const ssize_t n = read_more(file.fd, probe, 1);
            if (n < 0) return std::nullopt;
            start.at_end = n == 0;
            break;
        }
        const ssize_t n =
            read_more(file.fd, start.bytes, std::min(limit - start.bytes.size(), k_read_chunk));
        if (n < 0) return std::nullopt;
        if (n == 0) {
            start.at_end = true;
            break;
        }
    }
    return start;
}

std::optional<std::string> write_file(const std::string& path, std::string_view bytes) {
    Target target;
    if (const int error = resolve_target(path, target)) return error_text(error);
    if (target.existing && !S_ISREG(target.existing->st_mode)) return std::string(k_not_regular);
    Fd in_place;
    if (target.existing) {
        // Replacing a file needs only a writable directory; opening it first
        // keeps a file the user may not write from being replaced.
        in_place = open_for_writing(target.path, false);
        if (in_place.fd < 0) return error_text(errno);
        target.existing = regular_status(in_place.fd);
        if (!target.existing) return std::string(k_not_regular);
    }
    const Replacement replacement = replace_through_temporary(target, bytes);
    if (replacement.outcome == Outcome::Replaced) return std::nullopt;
    if (replacement.outcome == Outcome::Failed) return error_text(replacement.error);
    if (in_place.fd < 0) {
        in_place = open_for_writing(target.path, true);
        if (in_place.fd < 0) return error_text(errno);
        if (!regular_status(in_place.fd)) return std::string(k_not_regular);
    }
    return rewrite_in_place(in_place, bytes);
}

}  // namespace vurn
