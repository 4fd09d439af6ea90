// The key binding of `vurn --shell-init` in the real bash, zsh and fish, in
// a terminal: the key opens vurn on the command line, the pipeline printed
// on q replaces the line and is not run, Ctrl+C leaves the line alone. A
// probe key of the test (line_probe.*) reads the shell's line back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

const std::string k_probe_dir = VURN_E2E_SOURCE_DIR;
constexpr char k_prompt[] = "probe> ";
constexpr char k_vurn_key[] = "\x1bj";  // Alt+J
constexpr char k_probe_key[] = "\x14";  // Ctrl+T
constexpr char k_right[] = "\x1b[C";

struct ShellCase {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string init;     // the one-liner that evaluates the snippet
    std::string source;   // the command that reads a file of the shell's own
    std::string probe;    // line_probe.<extension>
    std::string newline;  // the keys that put a line feed into the line
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

const ShellCase k_shells[] = {
    {"bash",
     "bash",
     {"--norc", "--noprofile", "-i"},
     "eval \"$(vurn --shell-init bash)\"",
     ".",
     "line_probe.bash",
     "\x16\n"},  // Ctrl+V Ctrl+J
    {"zsh",
     "zsh",
     {"-f", "-i"},
     "eval \"$(vurn --shell-init zsh)\"",
     ".",
     "line_probe.zsh",
     "\x16\n"},
    {"fish",
     "fish",
     {"--no-config", "-i"},
     "vurn --shell-init fish | source",
     "source",
     "line_probe.fish",
     "\x1b\r"},  // Alt+Enter
};

// What the probe key wrote: the line, the cursor, whether `mark` ran.
struct ShellLine {
    std::string line;
    std::string cursor;
    std::string ran;
    bool operator==(const ShellLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ShellLine& l) {
    return os << "{line " << testing::PrintToString(l.line) << ", cursor " << l.cursor << ", ran "
              << l.ran << "}";
}

// The prompt's row with `line` on it, as PtySession::row gives it.
std::string prompt_row(const std::string& line) {
    std::string row = k_prompt + line;
    while (row.ends_with(' ')) row.pop_back();
    return row;
}

// A cleared screen with the empty prompt alone.
bool prompt_alone(const PtySession& s) {
    std::vector<std::string> rows = s.rows();
    return rows[0] == prompt_row("") &&
           std::all_of(rows.begin() + 1, rows.end(), [](auto& r) { return r.empty(); });
}

// A line at its end, in the shell, with nothing run. The shells count the
// cursor in characters.
ShellLine typed(const std::string& line) {
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    });
    return {line, std::to_string(characters), "no"};
}

// Rows of step output, each one "│" plus the text, one after the other.
bool shows_rows_in_order(const PtySession& s, const std::vector<std::string>& texts) {
    for (int r = 0; r + static_cast<int>(texts.size()) <= s.height(); ++r) {
        bool all = true;
        for (std::size_t i = 0; i < texts.size() && all; ++i) {
            all = s.row(r + static_cast<int>(i)).starts_with("│" + texts[i] + " ");
        }
        if (all) return true;
    }
    return false;
}

class ShellBinding : public Vurn, public testing::WithParamInterface<ShellCase> {
  protected:
    // The shell with a clean environment, the built vurn first in PATH, the
    // snippet evaluated and the probe read, on a cleared screen.
    PtySession& start_shell(std::vector<std::pair<std::string, std::string>> extra_env = {}) {
        const ShellCase& shell = GetParam();
        LaunchOptions options = options_for(shell.args, 24, 200);
        options.program = shell.program;
        const std::string bin_dir = std::filesystem::path(k_binary).parent_path().string();
        options.env = {{"HOME", dir_},
                       {"PATH", bin_dir + ":/usr/local/bin:/usr/bin:/bin"},
                       {"PROBE_OUT", file("probe.out")},
                       {"HISTFILE", file("history")}};
        // Unset names win over set ones: VURN_KEY goes only when not given.
        if (std::none_of(extra_env.begin(), extra_env.end(),
                         [](auto& e) { return e.first == "VURN_KEY"; })) {
            options.unset_env.push_back("VURN_KEY");
        }
        for (auto& e : extra_env) options.env.push_back(std::move(e));
        options.unset_env.insert(options.unset_env.end(),
                                 {"ENV", "BASH_ENV", "ZDOTDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "PROMPT_COMMAND"});
        PtySession& s = launch(options);
        s.send(shell.init + "\r" + shell.source + " " + k_probe_dir + "/" + shell.probe + "\r");
        EXPECT_TRUE(shows(s, k_prompt)) << shown(s);
        s.send("\x0c");  // Ctrl+L: the screen holds the prompt alone
        EXPECT_TRUE(s.wait_for([&] { return prompt_alone(s); }, k_timeout)) << shown(s);
        return s;
    }
    // Types `line` and opens vurn on it with `key`.
    void open_vurn(const std::string& line, const std::string& key = k_vurn_key) {
        PtySession& s = *session_;
        s.send(line);
        ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt_row(line); }, k_timeout))
            << shown(s);
        s.send(key);
        ASSERT_TRUE(s.wait_for([&] { return s.alt_screen() && s.row(0).starts_with("┌ VURN v"); },
                               k_timeout))
            << shown(s);
    }
    // Back in the shell, the prompt drawn again with `line` on it. vurn must
    // have ended first: the normal screen shows again before it does, and
    // what is typed until then is its own (leaving raw mode drops it).
    void expect_back_with(const std::string& line) {
        PtySession& s = *session_;
        EXPECT_TRUE(eventually(s, [&] { return !session_runs(s.pid(), k_binary); })) << shown(s);
        EXPECT_TRUE(
            s.wait_for([&] { return !s.alt_screen() && s.row(0) == prompt_row(line); }, k_timeout))
            << shown(s);
    }
    // The shell's line as the probe key reads it.
    ShellLine shell_line() {
        const std::string out = file("probe.out");
        std::filesystem::remove(out);
        session_->send(k_probe_key);
        if (!eventually(*session_, [&] { return std::filesystem::exists(out); })) {
            ADD_FAILURE() << "the probe wrote nothing\n" << shown(*session_);
            return {};
        }
        // "line\ncursor\nran\n", where the line itself may hold line feeds.
        const std::string text = read("probe.out");
        if (std::count(text.begin(), text.end(), '\n') < 3 || !text.ends_with('\n')) {
            ADD_FAILURE() << "the probe wrote " << testing::PrintToString(text);
            return {};
        }
        const std::size_t ran_end = text.size() - 1;
        const std::size_t ran_start = text.rfind('\n', ran_end - 1) + 1;
        const std::size_t cursor_start = text.rfind('\n', ran_start - 2) + 1;
        ShellLine l;
        l.ran = text.substr(ran_start, ran_end - ran_start);
        l.cursor = text.substr(cursor_start, ran_start - 1 - cursor_start);
        l.line = text.substr(0, cursor_start - 1);
        return l;
    }
    // In vurn on "... printf '%s\n' b a c | sort": the last step becomes
    // "sort -r", and its output shows.
    void edit_sort_to_sort_r() {
        PtySession& s = *session_;
        ASSERT_TRUE(s.wait_for([&] { return shows_rows_in_order(s, {"b", "a", "c"}); }, k_timeout))
            << shown(s);
        s.send(k_right);
        press("e", "┌ EDIT step 2 / 2");
        s.send("\x15sort -r\r");
        ASSERT_TRUE(s.wait_for([&] { return shows_rows_in_order(s, {"c", "b", "a"}); }, k_timeout))
            << shown(s);
    }
};

TEST_P(ShellBinding, TheEditedPipelineReplacesTheLineAndIsNotRun) {
    PtySession& s = start_shell();
    open_vurn("mark; printf '%s\\n' b a c | sort");
    edit_sort_to_sort_r();
    s.send("q");
    const std::string edited = "mark; printf '%s\\n' b a c | sort -r";
    expect_back_with(edited);
    EXPECT_EQ(shell_line(), typed(edited));
}

TEST_P(ShellBinding, CtrlCLeavesTheLineAsItWas) {
    PtySession& s = start_shell();
    const std::string line = "mark; printf '%s\\n' b a c | sort";
    open_vurn(line);
    edit_sort_to_sort_r();
    quit_by_ctrl_c(s, [&] { return !session_runs(s.pid(), k_binary); });
    expect_back_with(line);
    EXPECT_EQ(shell_line(), typed(line));
}

// Unedited, a line comes back byte for byte: quotes, `$`, backslashes, a
// `||` and a quoted bar, a line that names a file, the empty line, bars
// without blanks or with more, blanks at the ends, `|&`, an empty step, and
// characters of more than one byte before the cursor.
TEST_P(ShellBinding, AnUneditedLineComesBackByteForByte) {
    std::ofstream(file("sort")) << "echo from the file\n";
    PtySession& s = start_shell();
    const std::string lines[] = {
        R"(printf '%s\n' "it's" 'say "hi"' "$HOME" '$PATH' 'a\b' | grep -v x || echo "a|b")",
        "sort",
        "",
        "ls|wc -l",
        "  echo a |  cat  ",
        "echo x |& cat",
        "echo a | | cat",
        "echo \u00e9t\u00e9 | grep '\u00e9' | wc -l",
    };
    for (const std::string& line : lines) {
        open_vurn(line);
        ASSERT_TRUE(shows(s, "┌ step 1/")) << shown(s);
        s.send("q");
        expect_back_with(line);
        EXPECT_EQ(shell_line(), typed(line));
        s.send("\x15\x0c");  // Ctrl+U, Ctrl+L: an empty line on a clear screen
        ASSERT_TRUE(s.wait_for([&] { return prompt_alone(s); }, k_timeout)) << shown(s);
    }
}

// A line of two lines, the line feed typed as the shell takes one into the
// line: it comes back whole.
TEST_P(ShellBinding, ALineOfSeveralLinesComesBackWhole) {
    PtySession& s = start_shell();
    s.send("echo one");
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt_row("echo one"); }, k_timeout))
        << shown(s);
    s.send(GetParam().newline + "echo two | cat");
    const std::string line = "echo one\necho two | cat";
    ASSERT_EQ(shell_line(), typed(line));
    s.send(k_vurn_key);
    ASSERT_TRUE(
        s.wait_for([&] { return s.alt_screen() && s.row(0).starts_with("┌ VURN v"); }, k_timeout))
        << shown(s);
    ASSERT_TRUE(shows(s, "┌ step 1/2")) << shown(s);
    s.send("q");
    EXPECT_TRUE(eventually(s, [&] { return !session_runs(s.pid(), k_binary); })) << shown(s);
    EXPECT_TRUE(s.wait_for([&] { return !s.alt_screen(); }, k_timeout)) << shown(s);
    EXPECT_EQ(shell_line(), typed(line));
}

// An empty VURN_KEY picks no key: typing goes on the line, Alt+J opens vurn.
TEST_P(ShellBinding, AnEmptyVurnKeyKeepsAltJ) {
    PtySession& s = start_shell({{"VURN_KEY", ""}});
    open_vurn("echo kept");
    ASSERT_TRUE(shows(s, "│kept ")) << shown(s);
    s.send("q");
    expect_back_with("echo kept");
    EXPECT_EQ(shell_line(), typed("echo kept"));
}

TEST_P(ShellBinding, VurnKeyPicksAnotherKey) {
    PtySession& s = start_shell({{"VURN_KEY", "\x1bk"}});
    open_vurn("echo picked", "\x1bk");
    ASSERT_TRUE(shows(s, "│picked ")) << shown(s);
    s.send("q");
    expect_back_with("echo picked");
    EXPECT_EQ(shell_line(), typed("echo picked"));
}

// A vurn that fails, after writing to standard output: the line stays.
TEST_P(ShellBinding, AFailureLeavesTheLineAsItWas) {
    std::filesystem::create_directory(file("failing"));
    executable("failing/vurn", "#!/bin/sh\ncase $1 in --shell-init) exec " + k_binary +
                                   " \"$@\" ;; esac\necho 'printed by a failing vurn'\nexit 1\n");
    const std::string bin_dir = std::filesystem::path(k_binary).parent_path().string();
    PtySession& s =
        start_shell({{"PATH", file("failing") + ":" + bin_dir + ":/usr/local/bin:/usr/bin:/bin"}});
    const std::string line = "mark; echo kept";
    s.send(line);
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt_row(line); }, k_timeout)) << shown(s);
    s.send(k_vurn_key);
    EXPECT_EQ(shell_line(), typed(line));
    EXPECT_EQ(s.screen_text().find("printed by a failing vurn"), std::string::npos) << shown(s);
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellBinding, testing::ValuesIn(k_shells),
                         [](const testing::TestParamInfo<ShellCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace vurn
