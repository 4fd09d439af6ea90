/*
 * Checks how arguments become an action and a pipeline, and how a named file is read. The parsing
 * tests go through parse, which puts a program name in front; the file tests share a fixture that
 * makes a directory before each test and removes it afterwards. When a file cannot serve, the
 * expected result is its own path. The huge cases extend a short file with zeros instead of
 * writing them.
 */
#include "main/command_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace vurn {
namespace {

namespace fs = std::filesystem;

CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vurn");
    // The list lacks the closing null pointer of a real argv; the parser goes by the count alone.
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

// A near miss such as --verbose-xyz is no error but pipeline text. Such arguments are also looked
// up as file names, so a file of that name in the working directory would change the result.
TEST(CommandLine, RecognisesOnlyExactOptionsAsFirstArgument) {
    EXPECT_EQ(parse({"-V"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--help", "extra"}).action, CommandLine::Action::Help);
    const CommandLine later = parse({"extra-xyz", "--help"});
    EXPECT_EQ(later.action, CommandLine::Action::Run);
    EXPECT_EQ(later.pipeline, "extra-xyz");
    EXPECT_EQ(parse({"--verbose-xyz"}).pipeline, "--verbose-xyz");
    EXPECT_EQ(parse({}).pipeline, std::nullopt);
    EXPECT_EQ(parse({""}).pipeline, "");
}

TEST(CommandLine, PrintAndDoubleDashComeBeforeThePipeline) {
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        bool print;
        std::optional<std::string> pipeline;
        std::string shell;
    };
    using A = CommandLine::Action;
    // -p is kept when an informational option follows it, and is not seen after a pipeline. Behind
    // -- it is plain text, and -- alone gives no pipeline rather than an empty one.
    const Case cases[] = {
        {{"-p", "ls-xyz | wc"}, A::Run, true, "ls-xyz | wc", ""},
        {{"--print"}, A::Run, true, std::nullopt, ""},
        {{"--print", ""}, A::Run, true, "", ""},
        {{"-p", "--help"}, A::Help, true, std::nullopt, ""},
        {{"-p", "-V"}, A::Version, true, std::nullopt, ""},
        {{"x-xyz", "-p"}, A::Run, false, "x-xyz", ""},
        {{"--", "-p"}, A::Run, false, "-p", ""},
        {{"--"}, A::Run, false, std::nullopt, ""},
        {{"-p", "--", "--help", "more"}, A::Run, true, "--help", ""},
        {{"--shell-init", "zsh", "more"}, A::ShellInit, false, std::nullopt, "zsh"},
        {{"--shell-init"}, A::ShellInit, false, std::nullopt, ""},
        {{"--print-xyz"}, A::Run, false, "--print-xyz", ""},
    };
    for (const Case& c : cases) {
        const CommandLine got = parse(c.args);
        const std::string args = testing::PrintToString(c.args);
        EXPECT_EQ(got.action, c.action) << args;
        EXPECT_EQ(got.print, c.print) << args;
        EXPECT_EQ(got.pipeline, c.pipeline) << args;
        EXPECT_EQ(got.shell, c.shell) << args;
    }
}

TEST(CommandLine, HelpTextHasItsFixedShape) {
    EXPECT_TRUE(k_help_text.starts_with("VURN — terminal workbench"));
    EXPECT_TRUE(k_help_text.ends_with("    ← / →            Move cursor\n"));
    // Changes with each line added to or taken from the help text, so update both together.
    EXPECT_EQ(std::count(k_help_text.begin(), k_help_text.end(), '\n'), 56);
    EXPECT_EQ(k_version, "0.10.1");
}

class ResolvePipeline : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's files.
        dir_ = fs::path(testing::TempDir()) / ("vurn_cmdline_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    // Removes the link itself, not its target, and the locked file too, as deleting a file needs
    // rights on its directory only.
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        // The temporary stream is closed at the end of the statement, so the content is written
        // before the path is returned. An older file of that name is emptied first.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(ResolvePipeline, ReadsAFileOrFallsBackToTheArgument) {
    // A comment, a blank line, then the pipeline: the blanks at its ends go, the double ones
    // inside stay.
    const std::string good = write("good", "#!\n\n  ls  |  wc \n");
    EXPECT_EQ(resolve_pipeline(good), "ls  |  wc");
    const std::string comments = write("comments", "# a\n\n");
    EXPECT_EQ(resolve_pipeline(comments), std::nullopt);
    const std::string bad_utf8 = write("bad", "echo \xff\xfe\n");
    EXPECT_EQ(resolve_pipeline(bad_utf8), bad_utf8);
    EXPECT_EQ(resolve_pipeline(dir_.string()), dir_.string());
    EXPECT_EQ(resolve_pipeline("no such file | wc"), "no such file | wc");

    const std::string link = (dir_ / "link").string();
    fs::create_symlink(good, link);
    EXPECT_EQ(resolve_pipeline(link), "ls  |  wc");

    // Root can read files whatever their permission bits say, so the fallback would not happen for
    // it.
    if (geteuid() != 0) {
        const std::string locked = write("locked", "echo hidden\n");
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(resolve_pipeline(locked), locked);
    }
}

// The whole file is read, in chunks: skipped lines have no bound, only the
// chosen line is bounded (1 MiB), and every byte must be valid UTF-8. A
// sparse file costs nothing: its holes are zeros, which end no line.
TEST_F(ResolvePipeline, ReadsTheWholeFileAndBoundsOnlyTheChosenLine) {
    constexpr std::uintmax_t mib = 1 << 20;
    // Widened before the shift, as 8 << 30 does not fit a 32-bit int.
    constexpr std::uintmax_t huge = std::uintmax_t{8} << 30;
    // 8192 comment lines of 128 bytes: 1 MiB of them.
    std::string comments_to_the_bound;
    for (int i = 0; i < 8192; ++i) comments_to_the_bound += "#" + std::string(126, 'c') + "\n";
    // 1.2 MB of comment lines.
    std::string many_comments;
    while (many_comments.size() < 1200000)
        many_comments += "# a comment line, skipped as the ones before\n";
    // Zeros do not count as blanks. After "# x" they only lengthen a comment, so no pipeline comes
    // out; after "\n\n  " they make a line of nearly 8 GiB, far past the 1 MiB bound, and the
    // argument is used. Where `argument` is true, `pipeline` is not looked at.
    const struct {
        const char* name;
        std::string head;
        std::uintmax_t size;  // the file is extended to this size with a hole
        bool argument;        // the argument itself is the pipeline text
        std::optional<std::string> pipeline;
    } cases[] = {
        {"sparse, no line feed", "", huge, true, std::nullopt},
        {"first line past the bound", "echo " + std::string(2 * mib, 'x') + "\n", 0, true,
         std::nullopt},
        {"line after some comments", "# one\n\n  # two\r\n  sort -r  \r\n", 0, false, "sort -r"},
        {"usable line before a huge hole", "# x\necho hi\n", huge, false, "echo hi"},
        {"a comment running into a huge hole", "# x", huge, false, std::nullopt},
        {"blank lines before a huge hole", "\n\n  ", huge, true, std::nullopt},
        {"invalid text right after the line", "echo ok\n\xff\xfe\n", 0, true, std::nullopt},
        {"invalid text far after the line", "echo ok\n" + std::string(2 * mib, 'z') + "\n\xc3(\n",
         0, true, std::nullopt},
        {"a character cut short at the end", "echo ok\n# \xe2\x82", 0, true, std::nullopt},
        {"invalid text in a comment before it", "# \xff\necho ok\n", 0, true, std::nullopt},
        {"invalid text in the line itself", "echo \xc3(\n", 0, true, std::nullopt},
        {"last line without a line feed", "# x\n\n tail -1", 0, false, "tail -1"},
        {"comments up to the bound, then the end", comments_to_the_bound, 0, false, std::nullopt},
        {"comments up to the bound, then a line", comments_to_the_bound + "ls\n", 0, false, "ls"},
        {"1.2 MB of comments, then a line", many_comments + "  sort | uniq -c \n", 0, false,
         "sort | uniq -c"},
        {"2 MiB of blank lines, then a line", std::string(2 * mib, '\n') + "wc -l\n", 0, false,
         "wc -l"},
        {"line ending right at the bound", comments_to_the_bound.substr(0, mib - 3) + "\nls", 0,
         false, "ls"},
    };
    // 8192 * 128 = 1048576. The last case needs this: the first mib - 3 bytes, a line feed and
    // "ls" end exactly at the bound.
    ASSERT_EQ(comments_to_the_bound.size(), mib);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("file", c.head);
        // Size 0 means the file stays as written; resizing to it would empty the file.
        if (c.size > 0) fs::resize_file(path, c.size);
        EXPECT_EQ(resolve_pipeline(path),
                  c.argument ? std::optional<std::string>(path) : c.pipeline);
    }
}

// The same path is read as a file when it stands alone and comes back as text after --, whether or
// not -p is in front.
TEST_F(ResolvePipeline, DoubleDashTakesAFileNameAsText) {
    const std::string path = write("pipeline", "echo from the file\n");
    EXPECT_EQ(parse({path.c_str()}).pipeline, "echo from the file");
    EXPECT_EQ(parse({"--", path.c_str()}).pipeline, path);
    EXPECT_EQ(parse({"-p", "--", path.c_str()}).pipeline, path);
}

}  // namespace
}  // namespace vurn
