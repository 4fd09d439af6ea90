#include "platform/terminal_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/test_processes.hpp"

namespace vurn {
namespace {

// In a child of the test leading a session of its own with a new pseudo-
// terminal as its controlling terminal, opened again as /dev/tty: the
// device's name, then what the two functions give, then the name of the
// descriptor opened anew. With `standard_on_terminal` standard error is
// the terminal too, else all three standard descriptors are /dev/null.
std::string names_seen(bool standard_on_terminal) {
    return in_forked_child([standard_on_terminal]() -> std::string {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        int terminal = -1;
        if (setsid() < 0 || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            (terminal = open(ptsname(master), O_RDWR)) < 0) {
            return "no terminal";
        }
        const std::string device = ptsname(master);
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        if (standard_on_terminal) dup2(terminal, 2);
        close(terminal);
        const int tty = open("/dev/tty", O_RDWR);
        if (tty < 0) return "no /dev/tty";
        const int reopened = reopen_by_device_name(tty);
        // ttyname's text is overwritten by the next call: copied at once.
        const char* name = reopened >= 0 ? ttyname(reopened) : nullptr;
        const std::string reopened_name = name ? name : "-";
        const std::string named = terminal_device_name(tty);
        const bool needs_no_other = reopen_by_device_name(reopened) == -1;
        return device + " " + named + " " + reopened_name + " " + std::to_string(needs_no_other);
    });
}

TEST(TerminalDevice, ATerminalOpenedAsDevTtyIsNamedByItsDevice) {
    for (const bool standard_on_terminal : {true, false}) {
        SCOPED_TRACE(standard_on_terminal ? "standard error is the terminal"
                                          : "no standard stream is");
        const std::string seen = names_seen(standard_on_terminal);
        if (seen == "no terminal") GTEST_SKIP() << "no pseudo-terminal to be had here";
        const std::string device = seen.substr(0, seen.find(' '));
        ASSERT_TRUE(device.starts_with("/dev/pts/")) << seen;
        // Named by its device, opened anew by it, and that one needs no other.
        EXPECT_EQ(seen, device + " " + device + " " + device + " 1");
    }
}

TEST(TerminalDevice, WhatIsNoTerminalHasNoName) {
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    EXPECT_EQ(terminal_device_name(null), "");
    EXPECT_EQ(reopen_by_device_name(null), -1);
    close(null);
}

}  // namespace
}  // namespace vurn
