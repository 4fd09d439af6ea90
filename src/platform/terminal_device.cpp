/*
 * Turns the name /dev/tty into the path of the device behind it, and can open that path anew. The
 * lookup reads the controlling terminal's device number from /proc, then compares it with the
 * device number of each candidate: first what the standard descriptors are named, then the entries
 * of /dev/pts and /dev. A descriptor with any other name skips the search. Failures come back as
 * an empty string or -1.
 */
#include "platform/terminal_device.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/spawn.hpp"

namespace vurn {

namespace {

constexpr char k_dev_tty[] = "/dev/tty";

// The controlling terminal's device number: field 7 of /proc/self/stat,
// after the command name in parentheses (which may hold anything).
std::optional<dev_t> controlling_terminal() {
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), {});
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    // Starts on the space after the parenthesis, and each of the five turns steps past one space:
    // in ") S 1 2 3 34817" the last one lands on 34817.
    std::size_t at = name_end + 1;
    // state, ppid, pgrp, session, then tty_nr
    for (int field = 0; field < 5; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return std::nullopt;
        ++at;
    }
    const unsigned long tty = std::stoul(stat.substr(at, stat.find(' ', at) - at));
    // Zero means there is no controlling terminal. 34817 is 0x8801, which splits into major 136
    // and minor 1.
    if (tty == 0) return std::nullopt;
    // The kernel's encoding: minor bits 0-7 and 20-31, major bits 8-19.
    return makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
}

bool is_device(const std::string& path, dev_t device) {
    struct stat st {};
    // st_rdev is the device the node stands for; st_dev would be the filesystem holding it.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

std::string find_in(const std::string& dir, dev_t device) {
    DIR* entries = ::opendir(dir.c_str());
    if (!entries) return {};
    std::string found;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string path = dir + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && path != k_dev_tty && is_device(path, device)) {
            found = path;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

}  // namespace

std::string terminal_device_name(int fd) {
    const char* own = ::ttyname(fd);
    if (!own) return {};
    if (std::string(own) != k_dev_tty) return own;
    const std::optional<dev_t> device = controlling_terminal();
    if (!device) return {};
    for (int standard = 0; standard <= 2; ++standard) {
        const char* name = ::ttyname(standard);
        if (name && std::string(name) != k_dev_tty && is_device(name, *device)) return name;
    }
    // find_in does not descend into subdirectories, so /dev/pts needs its own turn.
    for (const char* dir : {"/dev/pts", "/dev"}) {
        std::string found = find_in(dir, *device);
        if (!found.empty()) return found;
    }
    return {};
}

int reopen_by_device_name(int fd) {
    const char* own = ::ttyname(fd);
    if (!own || std::string(own) != k_dev_tty) return -1;
    const std::string name = terminal_device_name(fd);
    if (name.empty()) return -1;
    const int opened = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return -1;
    if (!::isatty(opened)) {
        ::close(opened);
        return -1;
    }
    const int moved = clear_of_standard(opened);
    // When the descriptor was moved, the first one is closed so that the caller has just one to
    // close.
    if (moved != opened) ::close(opened);
    return moved;
}

}  // namespace vurn
