// Proves the end-to-end harness against small shell programs, before any
// vurn behaviour is tested through it.
#include "pty_session.hpp"
#include "test_programs.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace vurn {
namespace {

constexpr std::chrono::milliseconds k_timeout = k_harness_timeout;

// Streamed into assertions. GoogleTest evaluates the streamed part only when the check fails, so
// the message shows the screen as it was at that moment.
std::string shown(const PtySession& s) { return "screen:\n" + s.screen_text(); }

// Case tables print their scripts readably in test names and failures.
std::string visible(const std::string& bytes) {
    // Only the escape byte is rewritten, so "\x1b[0m" reads as "\e[0m". Other control bytes pass
    // through unchanged.
    std::string text;
    for (const char c : bytes) text += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return text;
}

TEST(PtySession, ShowsTextAndCapturesTheRawBytes) {
    PtySession s(sh("printf 'hello\\nworld\\n\\033[1mB'"));
    // wait_exit comes before the reads because it also drains the terminal. Rows checked earlier
    // could still lack part of the output.
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    ASSERT_EQ(s.rows().size(), 24u);
    EXPECT_EQ(s.row(0), "hello");
    EXPECT_EQ(s.row(1), "world");
    EXPECT_EQ(s.row(2), "B");
    EXPECT_EQ(s.row(3), "");
    EXPECT_EQ(s.cursor().row, 2);
    EXPECT_EQ(s.cursor().col, 1);
    // The terminal's output processing turns each "\n" from printf into "\r\n". The capture is
    // taken on the master side, so it holds the converted bytes.
    EXPECT_EQ(s.output(), "hello\r\nworld\r\n\x1b[1mB");
    // 24 rows are joined by 23 newlines. Two of them stand between the three rows of text, which
    // leaves 21 for the empty rows.
    EXPECT_EQ(s.screen_text(), "hello\nworld\nB" + std::string(21, '\n'));
}

TEST(PtySession, RowsCountWideCharactersOnceAndTrimOnlyOnRequest) {
    PtySession s(sh("printf 'ab  \\n中x'"));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(s.row(0), "ab");
    // The two blanks that printf wrote cannot be told from cells never written. 2 letters and 78
    // blanks make the 80 columns.
    EXPECT_EQ(s.full_row(0), "ab" + std::string(78, ' '));
    EXPECT_EQ(s.row(1), "中x");
    // The wide character fills columns 0 and 1 and x fills column 2, so 77 blanks complete the 80
    // columns.
    EXPECT_EQ(s.full_row(1), "中x" + std::string(77, ' '));
    EXPECT_EQ(s.cell(1, 0).text, "中");
    EXPECT_EQ(s.cell(1, 0).width, 2);
    EXPECT_EQ(s.cell(1, 1).text, "");
    EXPECT_EQ(s.cell(1, 2).text, "x");
    EXPECT_EQ(s.cell(1, 3).text, " ");
}

struct ColourCase {
    // Pasted into a single-quoted printf format, so it must contain neither a single quote nor a
    // percent sign.
    std::string sgr;
    int fg;
    int bg;
    bool bold;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "'" << visible(c.sgr) << "X'"; }

class CellColours : public testing::TestWithParam<ColourCase> {};

TEST_P(CellColours, AreReadBackAsPaletteIndices) {
    const ColourCase& c = GetParam();
    PtySession s(sh("printf '" + c.sgr + "X'"));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    const CellInfo cell = s.cell(0, 0);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
}

// SGR 30-37 and 40-47 give indices 0-7, and 90-97 and 100-107 give 8-15, so 92 is read back as 10.
// Bold does not move 31 to its bright twin: the index stays 1. The last case is a direct colour
// and goes through the nearest-entry search: pure red is 16 + 36 * 5 = 196 in the colour cube.
INSTANTIATE_TEST_SUITE_P(PtySession, CellColours,
                         testing::Values(ColourCase{"\x1b[1;31;43m", 1, 3, true},
                                         ColourCase{"", -1, -1, false},
                                         ColourCase{"\x1b[1;31m\x1b[0m", -1, -1, false},
                                         ColourCase{"\x1b[30;46m", 0, 6, false},
                                         ColourCase{"\x1b[90;107m", 8, 15, false},
                                         ColourCase{"\x1b[92;44m", 10, 4, false},
                                         ColourCase{"\x1b[38;5;200;48;5;17m", 200, 17, false},
                                         ColourCase{"\x1b[38;2;255;0;0m", 196, -1, false}));

TEST(PtySession, TracksCursorVisibilityAndTheAlternateScreen) {
    // The read holds the program on the alternate screen until the test sends a line, so the state
    // in between can be checked without a race.
    PtySession s(
        sh("printf main; printf '\\033[?25l\\033[?1049hALT'; read x; "
           "printf '\\033[?1049l\\033[?25h'"));
    // The constructor takes in no output, so the model still has its starting state here, however
    // far the program has already got.
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_FALSE(s.alt_screen());
    ASSERT_TRUE(s.wait_for_text("ALT", k_timeout)) << shown(s);
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_TRUE(s.alt_screen());
    // Switching screens keeps the cursor where "main" left it.
    EXPECT_EQ(s.row(0), "    ALT");
    // In cooked mode the terminal turns "\r" into a newline, which completes the line for read.
    // Its echo lands on the alternate screen and leaves the main one untouched.
    s.send("\r");
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.row(0), "main");
}

struct ExitCase {
    std::string script;
    int code;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.script; }

class ExitCodes : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, AreReportedAsTheShellWouldShowThem) {
    PtySession s(sh(GetParam().script));
    // A time-out yields nullopt, which equals no int, so it fails here too.
    EXPECT_EQ(s.wait_exit(k_timeout), GetParam().code) << shown(s);
    EXPECT_TRUE(s.exited());
}

// A shell that signals itself ends by that signal, not by an exit status: SIGTERM is 15, giving
// 143, and SIGKILL is 9, giving 137.
INSTANTIATE_TEST_SUITE_P(PtySession, ExitCodes,
                         testing::Values(ExitCase{"exit 0", 0}, ExitCase{"exit 3", 3},
                                         ExitCase{"kill -TERM $$", 128 + SIGTERM},
                                         ExitCase{"kill -KILL $$", 128 + SIGKILL}));

TEST(PtySession, KillSignalsTheProgram) {
    // With exec, cat takes over the shell's pid. kill() signals that one process, so without exec
    // it would hit the shell and not cat.
    PtySession s(sh("printf ready; exec cat"));
    ASSERT_TRUE(s.wait_for_text("ready", k_timeout)) << shown(s);
    s.kill(SIGTERM);
    EXPECT_EQ(s.wait_exit(k_timeout), 128 + SIGTERM) << shown(s);
}

TEST(PtySession, WaitExitTimesOutWhileTheProgramRuns) {
    PtySession s(sh("exec cat"));
    EXPECT_EQ(s.wait_exit(200ms), std::nullopt);
    EXPECT_FALSE(s.exited());
}

// 300000 bytes are far more than the pty buffers: the tail is still in the
// terminal when the program has ended and must not be lost.
TEST(PtySession, WaitExitTakesInEverythingWrittenBeforeTheEnd) {
    PtySession s(sh("head -c 300000 /dev/zero | tr '\\000' x; printf END"));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    // 300000 x's and the 3 bytes of END. The line wraps only in the screen model, so no line
    // breaks are added to the capture.
    EXPECT_EQ(s.output().size(), 300003u);
    EXPECT_EQ(s.output().substr(s.output().size() - 4), "xEND");
    // 300000 / 80 is exactly 3750 full rows, so END starts a fresh row at the bottom and the row
    // above it is all x.
    EXPECT_EQ(s.row(22), std::string(80, 'x'));
    EXPECT_EQ(s.row(23), "END");
}

TEST(PtySession, WaitForTextIsBoundedAndWaitQuietSeesAnIdleProgram) {
    PtySession s(sh("printf 'one\\n'; printf two; exec cat"));
    // This text never comes, so the call takes in output for the whole 300 ms and then gives up.
    EXPECT_FALSE(s.wait_for_text("three", 300ms));
    ASSERT_TRUE(s.wait_for_text("two", k_timeout)) << shown(s);
    ASSERT_TRUE(s.wait_quiet(100ms, k_timeout)) << shown(s);
    EXPECT_EQ(s.rows()[0], "one");
    EXPECT_EQ(s.rows()[1], "two");
}

TEST(PtySession, SendsRawBytesToTheProgram) {
    // "ready" is printed after stty, so the bytes are sent only once raw mode is on. In cooked
    // mode they would wait for a newline and be echoed. Raw mode also stops output processing,
    // hence the explicit "\r\n".
    PtySession s(
        sh("stty raw -echo; printf 'ready\\r\\n'; "
           "dd bs=1 count=3 2>/dev/null | od -An -tx1"));
    ASSERT_TRUE(s.wait_for_text("ready", k_timeout)) << shown(s);
    s.send("\x1b[C");
    ASSERT_TRUE(s.wait_for_text("1b 5b 43", k_timeout)) << shown(s);
}

// The program asks for the cursor position and prints the answer it got.
TEST(PtySession, AnswersTerminalQueries) {
    // After "ab" the cursor is at row 1, column 3, counted from 1, so the answer is ESC [ 1 ; 3 R:
    // six bytes, as many as dd reads. The test sends nothing itself: while wait_for_text pumps,
    // the model produces the reply and write_replies passes it to the program.
    PtySession s(
        sh("stty raw -echo; printf 'ab\\033[6n'; "
           "dd bs=1 count=6 2>/dev/null | od -An -tx1"));
    ASSERT_TRUE(s.wait_for_text("1b 5b 31 3b 33 52", k_timeout)) << shown(s);
}

std::vector<std::string> fields(const std::string& settings) {
    std::vector<std::string> all;
    std::stringstream in(settings);
    for (std::string field; std::getline(in, field, ':');) all.push_back(field);
    return all;
}

// stty prints fewer control characters than the C library's termios holds;
// those it prints must agree, and the rest are unused.
TEST(PtySession, TtySettingsAreThoseSttySeesInside) {
    PtySession s(sh("stty -g"));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    const std::vector<std::string> theirs = fields(s.row(0));
    std::vector<std::string> ours = fields(s.tty_settings());
    // Four flag fields come before the control characters, so 4 + VEOF is the index of the
    // end-of-file character. The list must reach at least that far for the comparison to mean
    // something.
    ASSERT_GT(theirs.size(), 4u + VEOF) << s.row(0);
    ASSERT_GE(ours.size(), theirs.size()) << s.tty_settings();
    // Fields beyond those stty printed must be zero before they are cut off, so that no real
    // difference is dropped unseen.
    EXPECT_EQ(std::vector(ours.begin() + theirs.size(), ours.end()),
              std::vector<std::string>(ours.size() - theirs.size(), "0"));
    ours.resize(theirs.size());
    EXPECT_EQ(ours, theirs);
}

TEST(PtySession, TheTerminalStartsInCookedMode) {
    PtySession s(sh("exit 0"));
    // No wait is needed: this script never changes the modes, so they read the same before, during
    // and after its run.
    const termios modes = s.tty_termios();
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ISIG, 0u);
}

struct ModesCase {
    std::string script;
    bool restored;
};

void PrintTo(const ModesCase& c, std::ostream* os) { *os << c.script; }

class ModesAfterExit : public testing::TestWithParam<ModesCase> {};

TEST_P(ModesAfterExit, ShowWhetherTheProgramRestoredThem) {
    PtySession s(sh(GetParam().script));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    if (GetParam().restored) {
        EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
    } else {
        EXPECT_NE(s.tty_settings(), s.initial_tty_settings());
        // Differing settings alone could come from any flag. This checks one that the script is
        // known to clear.
        EXPECT_EQ(s.tty_termios().c_lflag & ECHO, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(PtySession, ModesAfterExit,
                         testing::Values(ModesCase{"stty raw -echo", false},
                                         ModesCase{"old=$(stty -g); stty raw -echo; stty \"$old\"",
                                                   true}));

TEST(PtySession, ResizeChangesTheModelAndTheTerminal) {
    PtySession s(sh("stty size; read x; stty size"));
    ASSERT_TRUE(s.wait_for_text("24 80", k_timeout)) << shown(s);
    s.resize(30, 100);
    // resize() updates the model at once, so these checks hold before the program has reacted. Row
    // 29 did not exist in the 24-row screen.
    EXPECT_EQ(s.height(), 30);
    EXPECT_EQ(s.width(), 100);
    EXPECT_EQ(s.rows().size(), 30u);
    EXPECT_EQ(s.full_row(29).size(), 100u);
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text("30 100", k_timeout)) << shown(s);
}

TEST(PtySession, ResizeSignalsTheProgram) {
    // The trap is set before "ready" is printed. A resize sent earlier would be ignored, as is the
    // default for SIGWINCH, and the endless loop would run until the time-out.
    PtySession s(sh("trap 'stty size; exit 0' WINCH; printf ready; while :; do read x; done"));
    ASSERT_TRUE(s.wait_for_text("ready", k_timeout)) << shown(s);
    s.resize(12, 40);
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_NE(s.screen_text().find("12 40"), std::string::npos) << shown(s);
}

// Restores a variable of the test process after a test has changed it.
class ScopedEnv {
  public:
    // Only the pointer to the name is kept, so it must outlive this object, as a string literal
    // does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. An
        // unset variable leaves old_ empty, which the destructor tells apart from one set to "".
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct EnvCase {
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    std::string shown;  // TERM|LANG|LC_ALL|COLUMNS|VURN_E2E_INHERITED
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.shown; }

class Environment : public testing::TestWithParam<EnvCase> {};

TEST_P(Environment, HasTheDefaultsOverridesAndRemovals) {
    // These are set in the test process before the session starts. The expected "unset" for LC_ALL
    // and COLUMNS shows that the child does not simply inherit everything, while the third
    // variable shows that it does inherit others.
    const ScopedEnv lc_all("LC_ALL", "POSIX");
    const ScopedEnv columns("COLUMNS", "99");
    const ScopedEnv inherited("VURN_E2E_INHERITED", "yes");
    // The form ${NAME-unset} substitutes the word only when the variable does not exist, so one
    // set to an empty value would print as empty.
    LaunchOptions options =
        sh("printf '%s|%s|%s|%s|%s' \"${TERM-unset}\" \"${LANG-unset}\" \"${LC_ALL-unset}\" "
           "\"${COLUMNS-unset}\" \"${VURN_E2E_INHERITED-unset}\"");
    options.env = GetParam().env;
    options.unset_env = GetParam().unset_env;
    PtySession s(options);
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(s.row(0), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    PtySession, Environment,
    testing::Values(EnvCase{{}, {}, "xterm-256color|C.UTF-8|unset|unset|yes"},
                    EnvCase{{{"TERM", "unknown-terminal-xyz"}, {"LC_ALL", "C"}},
                            {},
                            "unknown-terminal-xyz|C.UTF-8|C|unset|yes"},
                    EnvCase{
                        {}, {"TERM", "VURN_E2E_INHERITED"}, "unset|C.UTF-8|unset|unset|unset"}));

TEST(PtySession, RunsInTheWorkingDirectory) {
    // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it holds
    // the real name.
    std::string dir = (std::filesystem::temp_directory_path() / "vurn-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    LaunchOptions options = sh("pwd");
    options.working_dir = dir;
    PtySession s(options);
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    // The temporary directory may be reached through a symbolic link, so the expected path is
    // resolved first. It has to fit in one 80-column row.
    EXPECT_EQ(s.row(0), std::filesystem::canonical(dir).string());
    std::filesystem::remove_all(dir);
}

struct StartFailureCase {
    LaunchOptions options;
    std::string mentioned;  // part of the error message
};

void PrintTo(const StartFailureCase& c, std::ostream* os) {
    *os << c.options.program << " in '" << c.options.working_dir << "'";
}

class StartFailures : public testing::TestWithParam<StartFailureCase> {};

TEST_P(StartFailures, ThrowWithTheReason) {
    try {
        // When the constructor throws, the destructor does not run. The constructor's own handler
        // releases what was opened before the error goes on to this test.
        PtySession s(GetParam().options);
        FAIL() << "started anyway, pid " << s.pid();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentioned), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    PtySession, StartFailures,
    testing::Values(StartFailureCase{program("/nonexistent/program"), "/nonexistent/program"},
                    StartFailureCase{program("vurn-e2e-no-such-program"),
                                     "vurn-e2e-no-such-program"},
                    StartFailureCase{program("/bin/sh", "/nonexistent-dir"), "/nonexistent-dir"}));

TEST(PtySession, DestructorKillsTheProgramAndItsGroupAndReaps) {
    pid_t child = -1;
    int background = -1;  // a pidfd: it polls readable once the process has ended
    {
        // The full stop marks the end of the number: once it is on the screen, all digits are too.
        // The background sleep stays in the shell's process group, as a script has no job control.
        PtySession s(sh("sleep 1000 & printf 'bg=%s.' $!; exec cat"));
        ASSERT_TRUE(s.wait_for_text(".", k_timeout)) << shown(s);
        child = s.pid();
        // For "bg=123." substr(3) gives "123." and stoi stops at the full stop. The pidfd is
        // opened while the process lives, so it cannot later refer to another process that got the
        // same number.
        background = open_pidfd(std::stoi(s.row(0).substr(3)));
        ASSERT_GE(background, 0) << std::strerror(errno);
    }
    // ECHILD means the child has already been reaped. One that was killed but not reaped would
    // return its pid here.
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The background process is not a child of the test, so waitpid cannot observe its end. The
    // poll waits for it up to the time-out.
    pollfd ended{background, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, static_cast<int>(k_timeout.count())), 1)
        << "the background process still runs";
    close(background);
}

// Any process of the session counts, a background one too, until it ends.
TEST(SessionRuns, SeesAProgramAnywhereInTheSession) {
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    // The trailing ":" gives the shell something left to do, so it does not replace itself with
    // the second sleep and stays the session's leader.
    PtySession s(sh("sleep 30 & sleep 30; :"));
    // A starting process prints nothing, so wait_until repeats the check every 5 ms instead of
    // relying on output.
    EXPECT_TRUE(s.wait_until([&] { return session_runs(s.pid(), sleep); }, k_timeout, 5ms));
    EXPECT_FALSE(session_runs(s.pid(), std::filesystem::canonical("/bin/cat").string()));
    s.kill(SIGKILL);
    // Tests that an exit code is present, not its value. The session keeps the pid after the reap,
    // so the group can still be addressed.
    ASSERT_TRUE(s.wait_exit(k_timeout));
    ::kill(-s.pid(), SIGKILL);
    EXPECT_TRUE(s.wait_until([&] { return !session_runs(s.pid(), sleep); }, k_timeout, 5ms));
}

}  // namespace
}  // namespace vurn
