/*
 * Takes one-shot readings from a process's /proc text files; nothing is kept between calls, so
 * callers subtract two readings to get usage over a spell.
 */
#include "proc_stats.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vurn::bench {

namespace {

std::string proc_file(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

double cpu_seconds(pid_t pid) {
    std::ifstream in(proc_file(pid, "stat"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    // A file that could not be opened leaves the text empty, so it ends here too.
    if (close == std::string::npos) return -1;
    // Skips the parenthesis and the space after it, so the first field read is number 3, the
    // state.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    int i = 3;
    for (; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Only a successful read of field 15 moves i on to 16.
    if (i <= 15) return -1;
    // Ticks over ticks per second: 250 at 100 per second give 2.5.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double scheduled_seconds(pid_t pid) {
    std::ifstream in(proc_file(pid, "schedstat"));
    unsigned long long ns = 0;
    return in >> ns ? static_cast<double>(ns) / 1e9 : -1;
}

long status_kb(pid_t pid, const char* field) {
    std::ifstream status(proc_file(pid, "status"));
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        // The colon in the prefix rules out longer field names; stol skips the padding and stops
        // before the unit.
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

}  // namespace vurn::bench
