/*
 * Checks Tab completion from its text helpers up to the real bash. The first tests call quoting,
 * word finding and candidate parsing directly; the fixture fills a scratch directory, makes it the
 * working directory and puts its own bin first on PATH, so that compgen sees known names. Its
 * complete() loads the prompt, runs complete_word and returns the new text, leaving status and
 * cursor in app_ for the test to read. Working directory and PATH belong to the whole process, so
 * TearDown puts both back.
 */
#include "interaction/completion.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "interaction/test_session.hpp"

namespace vurn {
namespace {

namespace fs = std::filesystem;

// Letters and digits outside ASCII count as alphanumerics and stay bare. A single quote cannot
// stand inside single quotes, so the quoting is closed, an escaped quote added and the quoting
// opened again. The empty text stays empty.
TEST(ShellQuote, QuotesOnlyWhatTheShellWouldMisread) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"dir/file-1.2_x+y@h:%,", "dir/file-1.2_x+y@h:%,"},
        {"été²٣Ⅻ", "été²٣Ⅻ"},
        {"my file", "'my file'"},
        {"it's", "'it'\\''s'"},
        {"a$b", "'a$b'"},
        {"*", "'*'"},
        {"tab\there", "'tab\there'"},
        {"", ""},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(shell_quote(text), quoted) << text;
}

// The span reaches to both sides of the cursor: in "cat myfile" with the cursor at 5 it is 4 to
// 10. After "ls " it is the empty span 3 to 3. A pipe does not end a word, while a no-break space
// does.
TEST(WordAtCursor, FindsTheWholeWordAndItsPosition) {
    struct Case {
        std::u32string text;
        std::size_t cursor, start, end;
        bool command;
    } cases[] = {
        {U"cat my", 6, 4, 6, false},
        {U"cat myfile", 5, 4, 10, false},
        {U"  ech", 5, 2, 5, true},
        {U"ls ", 3, 3, 3, false},
        {U"", 0, 0, 0, true},
        {U"a|b c", 2, 0, 3, true},
        {U"x\u00a0y", 3, 2, 3, false},
    };
    for (const Case& c : cases) {
        const WordSpan span = word_at_cursor(c.text, c.cursor);
        EXPECT_EQ(span.start, c.start);
        EXPECT_EQ(span.end, c.end);
        EXPECT_EQ(span.command_position, c.command);
    }
}

TEST(CandidateLines, KeepsNonEmptyLinesInOrder) {
    EXPECT_EQ(candidate_lines("b\r\n\na\nb\n"), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(candidate_lines("bad\xff\n"), (std::vector<std::string>{"bad\xff"}));
    EXPECT_EQ(common_prefix({"alpha1", "alpha2", "alps"}), "alp");
    EXPECT_EQ(common_prefix({"Abc", "abc"}), "");
    EXPECT_EQ(common_prefix({"same", "same"}), "same");
    // Never half a character; a byte that is not UTF-8 matches only itself.
    EXPECT_EQ(common_prefix({"caf\xC3\xA9", "caf\xC3\xA8"}), "caf");
    // The literals are split because a hex escape takes in every hex digit after it, so the 1
    // would become part of the escape.
    EXPECT_EQ(common_prefix({"x\xE9"
                             "1",
                             "x\xE9"
                             "2",
                             "x\xE9"}),
              "x\xE9");
    // The second text holds the real encoding of U+FFFD, which must not count as equal to a stray
    // byte shown as that character.
    EXPECT_EQ(common_prefix({"x\xE9", "x\xEF\xBF\xBD"}), "x");
}

// A working directory holding "my file", "it's", "sub/", two "alpha"
// files and twelve "f" files, and a bin directory first on PATH.
class Completion : public testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        dir_ = fs::path(testing::TempDir()) / ("vurn_completion_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        fs::create_directories(dir_ / "many");
        fs::create_directories(dir_ / "bin");
        for (const char* name : {"my file", "it's", "alpha1", "alpha2"}) std::ofstream(dir_ / name) << "x";
        for (int i = 0; i < 12; ++i) std::ofstream(dir_ / "many" / ("f" + std::to_string(10 + i))) << "x";
        const fs::path tool = dir_ / "bin" / "vurnzzcmd";
        std::ofstream(tool) << "#!/bin/sh\n";
        // Command completion offers executable files, so the script needs its execute bit.
        fs::permissions(tool, fs::perms::owner_all);
        fs::current_path(dir_);
        const char* path = getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }
    // Completes `text` with the cursor at `cursor` (the end when npos).
    std::string complete(const std::string& text, std::size_t cursor = std::string::npos) {
        set_text(app_.session.editor, text);
        if (cursor != std::string::npos) app_.session.editor.cursor = cursor;
        complete_word(app_.session, captured_output({}));
        return vurn::text(app_.session.editor);
    }
    App app_;
    fs::path dir_, old_cwd_;
    std::string old_path_;
};

// A finished name is followed by a space, a directory by a slash so that typing can go on inside
// it. For "my file" the cursor is at 4 + 9 + 1 = 14, counting the quotes.
TEST_F(Completion, InsertsASingleCandidateQuoted) {
    struct Case {
        std::string text, result, status;
        std::size_t cursor;
    } cases[] = {
        {"cat my", "cat 'my file' ", "completed: my file", 14},
        {"cat it", "cat 'it'\\''s' ", "completed: it's", 14},
        {"cat su", "cat sub/", "completed: sub", 8},
        {"vurnzz", "vurnzzcmd ", "completed: vurnzzcmd", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(complete(c.text), c.result);
        EXPECT_EQ(app_.session.status, c.status);
        EXPECT_EQ(app_.session.editor.cursor, c.cursor) << c.text;
    }
}

TEST_F(Completion, ReplacesTheWholeWordWithoutASpaceInsideTheLine) {
    EXPECT_EQ(complete("cat myXYZ | wc", 6), "cat myXYZ | wc");
    EXPECT_EQ(app_.session.status, "no completion for myXYZ");
    // A space already follows the word, so none is added and the cursor stops at 13, right after
    // the closing quote.
    EXPECT_EQ(complete("cat my | wc", 6), "cat 'my file' | wc");
    EXPECT_EQ(app_.session.editor.cursor, 13u);
}

TEST_F(Completion, ExtendsToTheCommonPrefixThenLists) {
    EXPECT_EQ(complete("cat al"), "cat alpha");
    EXPECT_EQ(app_.session.status, "2 candidates (extended to alpha)");
    EXPECT_EQ(complete("cat alpha"), "cat alpha");
    const std::string listed = *app_.session.status;
    EXPECT_TRUE(listed == "2 candidates: alpha1  alpha2" || listed == "2 candidates: alpha2  alpha1") << listed;

    EXPECT_EQ(complete("cat many/f"), "cat many/f");
    const std::string many = *app_.session.status;
    EXPECT_TRUE(many.starts_with("12 candidates: many/f")) << many;
    EXPECT_TRUE(many.ends_with("  …")) << many;
    // Each listed name holds one f and the rest of the message none, so ten of the twelve names
    // are shown.
    EXPECT_EQ(std::count(many.begin(), many.end(), 'f'), 10);
}

TEST_F(Completion, AWordIsPassedAsDataNotAsScript) {
    // ${IFS} keeps the word free of blanks. Were it run as script, touch would leave a file in the
    // working directory.
    EXPECT_EQ(complete("cat $(touch${IFS}pwned)"), "cat $(touch${IFS}pwned)");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_EQ(app_.session.status, "no completion for $(touch${IFS}pwned)");
}

// A name that is not UTF-8 goes into the command as its own bytes, so the
// command names that file; the word before it is matched by its bytes too.
TEST_F(Completion, CompletesANameThatIsNotUtf8ToItsBytes) {
    std::ofstream(dir_ / "caf\xE9.txt") << "x";
    std::ofstream(dir_ /
                  "x\xE9"
                  "1")
        << "x";
    std::ofstream(dir_ /
                  "x\xE9"
                  "2")
        << "x";
    EXPECT_EQ(complete("cat caf"), "cat 'caf\xE9.txt' ");
    // The stray byte counts as one character: 4 + 10 + 1 gives 15.
    EXPECT_EQ(app_.session.editor.cursor, 15u);
    EXPECT_EQ(complete("cat x\xE9"), "cat x\xE9");
    EXPECT_TRUE(app_.session.status->starts_with("2 candidates: x\xE9")) << *app_.session.status;
    EXPECT_EQ(complete("wc caf\xE9"), "wc 'caf\xE9.txt' ");
}

TEST_F(Completion, NoBashMeansNoCompletion) {
    // With just the fixture's bin on PATH, bash is not found and the run gives nothing, which ends
    // like an empty candidate list.
    setenv("PATH", (dir_ / "bin").string().c_str(), 1);
    EXPECT_EQ(complete("cat my"), "cat my");
    EXPECT_EQ(app_.session.status, "no completion for my");
}

}  // namespace
}  // namespace vurn
