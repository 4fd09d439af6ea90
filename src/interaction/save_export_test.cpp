/*
 * Tests saving and exporting through the keys a user presses, against real files in a temporary
 * directory. Most tests build an app whose steps look already run, send it s, S or x through
 * handle_key, and then compare the session's mode and status with what is on disk. The status is
 * checked as soon as handle_key returns, so the helpers rely on the write being carried out within
 * that call. Many tests also compare the whole directory listing, which shows that no stray or
 * partial file was left behind.
 */
#include "interaction/save_export.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interaction/keys.hpp"
#include "interaction/test_session.hpp"
#include "platform/test_processes.hpp"
#include "platform/unicode.hpp"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the test inside a fresh empty directory, since export writes into the
// working directory; the previous one is restored afterwards.
class SaveExport : public ::testing::Test {
  protected:
    void SetUp() override {
        // Noted before anything can fail, because TearDown goes back to this path.
        old_cwd_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "vurn-save-XXXXXX").string();
        // mkdtemp creates the directory and writes its name over the X's in place, so it needs a
        // mutable buffer and the string then holds the real path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so that the process does not stay in one that
        // is gone.
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }

    // Names in the working directory itself, without those inside subdirectories. A set makes the
    // comparison independent of the order in which the system lists them.
    static std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Reads without newline translation. A file that cannot be opened also gives an empty string,
    // so a test that expects no bytes has to check separately that the file exists.
    static std::string content(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the caller goes on. Opening it this way also empties a file already there.
        std::ofstream(name, std::ios::binary) << bytes;
    }

  private:
    fs::path old_cwd_;
    fs::path dir_;
};


// Steps already run: step i holds out{i+1} and err{i+1} as its streams.
App settled(const std::string& pipeline) {
    App app = make_app(pipeline);
    for (std::size_t i = 0; i < app.steps.size(); ++i) {
        // The streams end in a newline and differ by step and by stream, so a mix-up shows in the
        // content: step 0 holds "out1\n" and "err1\n", 5 bytes each.
        store_streams(app.steps[i], "out" + std::to_string(i + 1) + "\n",
                      "err" + std::to_string(i + 1) + "\n");
        app.steps[i].dirty = false;
    }
    return app;
}

// Clean steps with these commands, enabled or not, and nothing captured.
App clean_steps(const std::vector<std::string>& commands, const std::vector<bool>& enabled) {
    App app = make_app("");
    // Drops whatever steps an empty pipeline text gives, so that step i is the one for
    // commands[i]. The enabled list must be at least as long as the commands, since it is read at
    // the same index.
    app.steps.clear();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Each command goes in as a step of its own instead of through a pipeline text, so a test
        // can place blanks or a NUL byte exactly where it wants them.
        app.steps.push_back(new_step(commands[i]));
        app.steps[i].enabled = enabled[i];
        app.steps[i].dirty = false;
    }
    return app;
}

// Replaces the suggested name instead of adding to it, then presses Enter. The app must already be
// in Save mode for Enter to finish a save.
void enter_name(App& app, const std::string& name) {
    set_text(app.session.editor, name);
    handle_key(app, key(KeyCode::Enter));
}

TEST_F(SaveExport, SaveKeysSuggestANameForTheStepAndStream) {
    const struct {
        std::size_t selected;
        char32_t letter;
        Stream stream;
        const char* name;
    } cases[] = {
        {0, 's', Stream::Stdout, "step1.out"},
        {0, 'S', Stream::Stderr, "step1.err"},
        {2, 's', Stream::Stdout, "step3.out"},
        {2, 'S', Stream::Stderr, "step3.err"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo a | echo b | echo c");
        app.session.selected = c.selected;
        // Old text, a cursor at the start and an old status are planted here, so the checks below
        // show that entering Save replaces all three and puts the cursor after the suggested name.
        set_text(app.session.editor, "echo typed before");
        app.session.editor.cursor = 0;
        app.session.status = "old";
        handle_key(app, chr(c.letter));
        EXPECT_EQ(app.session.mode, Mode::Save);
        EXPECT_EQ(app.session.save_stream, c.stream);
        EXPECT_EQ(text(app.session.editor), c.name);
        EXPECT_EQ(app.session.editor.cursor, app.session.editor.chars.size());
        EXPECT_FALSE(app.session.status);
    }
}

// The key decides which stream is written, whichever one is shown. The raw row holds 7 bytes,
// among them a NUL, a carriage return and bytes that are not valid UTF-8; its literals need the s
// suffix, or they would end at the NUL.
TEST_F(SaveExport, SaveWritesTheChosenStreamByteForByte) {
    const struct {
        const char* name;
        char32_t letter;
        Stream shown;
        std::string out;
        std::string err;
        const char* existing;  // content of a file already there, or null
        const char* file;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"stdout", 's', Stream::Stdout, "hello\n", "warn\n", nullptr, "step2.out", "hello\n",
         "saved 6 bytes of stdout from step 2 to step2.out"},
        {"stderr while stdout is shown", 'S', Stream::Stdout, "hello\n", "warn\n", nullptr,
         "step2.err", "warn\n", "saved 5 bytes of stderr from step 2 to step2.err"},
        {"stdout while stderr is shown", 's', Stream::Stderr, "hello\n", "warn\n", nullptr,
         "step2.out", "hello\n", "saved 6 bytes of stdout from step 2 to step2.out"},
        {"raw bytes", 's', Stream::Stdout, "\xff\xfe\0a\r\n\xc3"s, "", nullptr, "step2.out",
         "\xff\xfe\0a\r\n\xc3"s, "saved 7 bytes of stdout from step 2 to step2.out"},
        {"empty stream", 'S', Stream::Stdout, "x", "", nullptr, "step2.err", "",
         "saved 0 bytes of stderr from step 2 to step2.err"},
        {"existing file truncated", 's', Stream::Stdout, "new\n", "", "old and longer\n",
         "step2.out", "new\n", "saved 4 bytes of stdout from step 2 to step2.out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share file names and one directory, so each one first removes what an earlier row
        // saved.
        fs::remove(c.file);
        if (c.existing) write(c.file, c.existing);
        App app = settled("echo a | echo b");
        app.session.selected = 1;
        store_streams(app.steps[1], c.out, c.err);
        app.steps[1].shown_stream = c.shown;
        handle_key(app, chr(c.letter));
        // Enter with nothing typed accepts the suggested name, which is why the expected files are
        // step2.out and step2.err.
        handle_key(app, key(KeyCode::Enter));
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, c.status);
        // Needed for the empty stream: content gives an empty string for a missing file too, so
        // only this check tells a file of 0 bytes from none.
        EXPECT_TRUE(fs::is_regular_file(c.file));
        EXPECT_EQ(content(c.file), c.bytes);
        EXPECT_EQ(app.steps[1].shown_stream, c.shown);
    }
}

// White space goes from both ends, including U+00A0 and U+3000, while the spaces inside "my
// file.txt" stay.
TEST_F(SaveExport, SaveTrimsTheTypedName) {
    const struct {
        const char* typed;
        const char* file;
    } cases[] = {
        {"  my file.txt \t", "my file.txt"},
        {"\u00A0it's\u3000", "it's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        App app = settled("echo a");
        handle_key(app, chr('s'));
        enter_name(app, c.typed);
        EXPECT_EQ(app.session.status, "saved 5 bytes of stdout from step 1 to "s + c.file);
        EXPECT_EQ(content(c.file), "out1\n");
        // The listing must hold the trimmed name alone, so the file was not also created under the
        // name as typed.
        EXPECT_EQ(entries(), std::set<std::string>{c.file});
        fs::remove(c.file);
    }
}

TEST_F(SaveExport, EscAndCtrlCInSaveWriteNothing) {
    const struct {
        const char* name;
        KeyEvent key;
        // nullopt asks for no status at all, which is how begin_save leaves it. Esc ends the
        // prompt with a message, while Ctrl+C is expected to leave the prompt open and say
        // nothing.
        std::optional<std::string> status;
        Mode mode;
    } cases[] = {
        {"Esc", key(KeyCode::Esc), "save cancelled", Mode::Nav},
        {"Ctrl+C", chr('c', k_control), std::nullopt, Mode::Save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo a");
        handle_key(app, chr('s'));
        handle_key(app, c.key);
        EXPECT_EQ(app.session.status, c.status);
        EXPECT_EQ(app.session.mode, c.mode);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(SaveExport, BlankNameCancelsTheSave) {
    // The prompt opens with a suggested name, so the empty row also shows that clearing it cancels
    // the save instead of falling back to the suggestion.
    for (const char* name : {"", "   ", "\t\u3000\u00A0"}) {
        SCOPED_TRACE(name);
        App app = settled("echo a");
        handle_key(app, chr('S'));
        enter_name(app, name);
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, "save cancelled: empty filename");
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(SaveExport, SaveFailureReportsTheSystemError) {
    // One target of each kind that cannot take a save: a directory, a FIFO, a device, and links to
    // the last two, which must be judged by what they point to. The row in a missing directory
    // gives the system's own error text instead.
    fs::create_directory("sub");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    fs::create_symlink("fifo", "link-to-fifo");
    fs::create_symlink("/dev/null", "link-to-null");
    const struct {
        const char* name;
        std::string status;
    } cases[] = {
        {"missing/dir/x.txt", "save failed: "s + std::strerror(ENOENT)},
        {"sub", "save failed: not a regular file"},
        {"sub/", "save failed: not a regular file"},
        {"fifo", "save failed: not a regular file"},
        {"link-to-fifo", "save failed: not a regular file"},
        {"/dev/null", "save failed: not a regular file"},
        {"link-to-null", "save failed: not a regular file"},
        {"/dev/tty", "save failed: not a regular file"},
    };
    // Opening the FIFO for writing would wait for a reader: the alarm ends
    // the test instead of letting it hang.
    alarm(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo a");
        handle_key(app, chr('s'));
        enter_name(app, c.name);
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, c.status);
    }
    // Cancels the pending alarm, which would otherwise end the process during a later test.
    alarm(0);
    EXPECT_EQ(entries(), (std::set<std::string>{"fifo", "link-to-fifo", "link-to-null", "sub"}));
    EXPECT_TRUE(fs::is_empty("sub"));
    EXPECT_TRUE(fs::is_fifo("fifo"));
    // The device must still be a device: a save that put a new file in its place would pass the
    // status check if it failed afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Beyond `ulimit -f`, with SIGXFSZ ignored as the program does, a write
// fails part way through: the file keeps what it held. Run in a forked
// child, whose limits the test can change.
TEST_F(SaveExport, AFailedWriteKeepsTheOldFile) {
    // 2000 bytes fit under the limit of 4096 set below, while the 10000 of the new stream and of
    // the new command do not. Only the new writes can therefore run into it.
    const std::string old_content(2000, 'o');
    write("step1.out", old_content);
    write("vurn-export.sh", old_content);
    const std::string status = in_forked_child([] {
        // By default SIGXFSZ ends the process; once it is ignored, the write returns the error
        // "File too large", which the program can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit"s;
        // One command of 10000 characters makes the exported script too large as well, so a single
        // app serves for both failures.
        App app = settled(std::string(10000, 'c'));
        store_streams(app.steps[0], std::string(10000, 'n'), "");
        handle_key(app, chr('s'));
        handle_key(app, key(KeyCode::Enter));
        const std::string saved = app.session.status.value_or("none");
        handle_key(app, chr('x'));
        // The child hands both statuses back as one string, joined by "|", and the expectations
        // are checked in the parent.
        return saved + "|" + app.session.status.value_or("none");
    });
    EXPECT_EQ(status, "save failed: File too large|export failed: File too large");
    EXPECT_EQ(content("step1.out"), old_content);
    EXPECT_EQ(content("vurn-export.sh"), old_content);
    // Rules out a leftover temporary or partial file beside the two old ones.
    EXPECT_EQ(entries(), (std::set<std::string>{"step1.out", "vurn-export.sh"}));
}

// A disabled or blank step goes together with its pipe sign, so "ls ", a disabled "grep x" and "
// sort" become "ls | sort". With no command left, the script is still written: the first line,
// then an empty one.
TEST_F(SaveExport, ExportWritesTheEnabledNonBlankCommandsTrimmed) {
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::vector<bool> enabled;
        std::string script;
    } cases[] = {
        {"disabled and trimmed",
         {"ls ", "grep x", "  sort"},
         {true, false, true},
         "#!/bin/sh\nls | sort\n"},
        {"blank step skipped",
         {"echo a", " \t ", "wc -l"},
         {true, true, true},
         "#!/bin/sh\necho a | wc -l\n"},
        {"Unicode white space", {"\u00A0tr a b\u3000"}, {true}, "#!/bin/sh\ntr a b\n"},
        {"all disabled", {"ls", "sort"}, {false, false}, "#!/bin/sh\n\n"},
        {"one empty step", {""}, {true}, "#!/bin/sh\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Longer than some of the scripts expected here, so text left over from the old file would
        // show.
        write("vurn-export.sh", "an older, longer script\n");
        App app = clean_steps(c.commands, c.enabled);
        app.session.status = "old";
        handle_key(app, chr('x'));
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, "exported to vurn-export.sh");
        EXPECT_EQ(content("vurn-export.sh"), c.script);
    }
}

// No shell runs a script with a NUL byte as written: the export refuses,
// names the first step that holds one and leaves the old script as it was.
TEST_F(SaveExport, ExportRefusesACommandThatHoldsANulByte) {
    // The s suffix keeps the NUL inside the command; a plain literal would stop at it. Steps are
    // named counting from one, so a NUL in commands[2] is reported as step 3. The last row shows
    // that a disabled step does not block the export.
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::vector<bool> enabled;
        std::string status;
        std::string script;
    } cases[] = {
        {"in the second step",
         {"echo a", "tr a \0b"s, "cat"},
         {true, true, true},
         "export failed: step 2 holds a NUL byte",
         "an older script\n"},
        {"in several steps, the first named",
         {"echo a", "printf x", "grep \0"s, "sed \0"s},
         {true, true, true, true},
         "export failed: step 3 holds a NUL byte",
         "an older script\n"},
        {"a NUL alone as the first command",
         {"\0"s, "cat"},
         {true, true},
         "export failed: step 1 holds a NUL byte",
         "an older script\n"},
        {"only in a disabled step, which is not exported",
         {"echo a", "tr a \0b"s, "cat"},
         {true, false, true},
         "exported to vurn-export.sh",
         "#!/bin/sh\necho a | cat\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each row, so that every row starts from the same old script and a
        // refusal can be told from an export by the content.
        write("vurn-export.sh", "an older script\n");
        App app = clean_steps(c.commands, c.enabled);
        handle_key(app, chr('x'));
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, c.status);
        EXPECT_EQ(content("vurn-export.sh"), c.script);
        EXPECT_EQ(entries(), std::set<std::string>{"vurn-export.sh"});
    }
    // The same refusal with no script there beforehand: it must not leave an empty or partial
    // file.
    fs::remove("vurn-export.sh");
    App app = settled("");
    app.steps = {new_step("echo \0"s)};
    handle_key(app, chr('x'));
    EXPECT_EQ(app.session.status, "export failed: step 1 holds a NUL byte");
    EXPECT_TRUE(entries().empty()) << "nothing is written where there was no script";
}

TEST_F(SaveExport, ExportCoversStepsAfterTheSelectedOne) {
    App app = settled("echo a | tr a b | cat");
    // Selects the first of three steps, so a script that stopped at the selection would hold just
    // "echo a". The call goes straight to export_to_file, which is given the steps and no
    // selection.
    app.session.selected = 0;
    app.session.status = export_to_file(app.steps);
    EXPECT_EQ(content("vurn-export.sh"), "#!/bin/sh\necho a | tr a b | cat\n");
}

// A pin is the workbench's cache, not part of the pipeline: the script is
// the whole pipeline, the pinned steps' commands too.
TEST_F(SaveExport, ExportIgnoresPins) {
    App app = settled("slow-source | grep x | sort");
    handle_key(app, chr('p'));
    app.session.selected = 1;
    handle_key(app, chr('p'));
    // Makes sure that both pins took hold; without them the export below would pass and prove
    // nothing about pinned steps.
    ASSERT_TRUE(app.steps[0].pinned && app.steps[1].pinned);
    handle_key(app, chr('x'));
    EXPECT_EQ(app.session.status, "exported to vurn-export.sh");
    EXPECT_EQ(content("vurn-export.sh"), "#!/bin/sh\nslow-source | grep x | sort\n");
}

TEST_F(SaveExport, ExportFailureReportsTheSystemError) {
    const struct {
        const char* name;
        // Puts in place what blocks the export. The function returns void, as ASSERT_EQ requires
        // where the FIFO is made; a failed assertion there leaves the lambda, not the whole test.
        std::function<void()> make;
        std::string status;
    } cases[] = {
        {"directory", [] { fs::create_directory("vurn-export.sh"); },
         "export failed: not a regular file"},
        {"FIFO", [] { ASSERT_EQ(mkfifo("vurn-export.sh", 0644), 0); },
         "export failed: not a regular file"},
        {"link to a device", [] { fs::create_symlink("/dev/null", "vurn-export.sh"); },
         "export failed: not a regular file"},
        {"link into a missing folder", [] { fs::create_symlink("gone/x.sh", "vurn-export.sh"); },
         "export failed: "s + std::strerror(ENOENT)},
    };
    alarm(10);  // a FIFO opened for writing would wait for a reader
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the obstacle of the row before. It removes a link itself and not its target, so
        // /dev/null is not touched, and it can remove the directory because that is empty.
        fs::remove("vurn-export.sh");
        c.make();
        App app = settled("echo a");
        handle_key(app, chr('x'));
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, c.status);
        // The obstacle must still be the sole entry: a failed export neither removes it nor adds a
        // file beside it.
        EXPECT_EQ(entries(), std::set<std::string>{"vurn-export.sh"});
    }
    alarm(0);
}

TEST_F(SaveExport, ExportReplacesTheFileALinkNames) {
    fs::create_directory("scripts");
    write("scripts/run.sh", "an older, longer script\n");
    // Mode 0740 has an execute bit, which a file newly created for writing does not normally get.
    // Finding it unchanged after the export shows that the script's permissions were kept.
    fs::permissions("scripts/run.sh", fs::perms::owner_all | fs::perms::group_read);
    fs::create_symlink("scripts/run.sh", "vurn-export.sh");
    App app = settled("echo a | wc -l");
    handle_key(app, chr('x'));
    EXPECT_EQ(app.session.status, "exported to vurn-export.sh");
    // The link has to stay a link while the file it names gets the new text; replacing the link
    // with a regular file would leave scripts/run.sh as it was.
    EXPECT_TRUE(fs::is_symlink("vurn-export.sh"));
    EXPECT_EQ(content("scripts/run.sh"), "#!/bin/sh\necho a | wc -l\n");
    EXPECT_EQ(fs::status("scripts/run.sh").permissions(),
              fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(entries(), (std::set<std::string>{"scripts", "vurn-export.sh"}));
}

TEST_F(SaveExport, ExportKeepsTheHardLinksOfTheScript) {
    write("vurn-export.sh", "an older, longer script\n");
    // Both names now stand for one file. An export that renamed a new file over vurn-export.sh
    // would split them, leaving run.sh with the old text.
    fs::create_hard_link("vurn-export.sh", "run.sh");
    App app = settled("echo a | wc -l");
    handle_key(app, chr('x'));
    EXPECT_EQ(app.session.status, "exported to vurn-export.sh");
    EXPECT_EQ(content("vurn-export.sh"), "#!/bin/sh\necho a | wc -l\n");
    EXPECT_EQ(content("run.sh"), "#!/bin/sh\necho a | wc -l\n");
    // A count of 2 confirms that the names still share one file, and not merely two files with
    // equal content.
    EXPECT_EQ(fs::hard_link_count("run.sh"), 2u);
    EXPECT_EQ(entries(), (std::set<std::string>{"run.sh", "vurn-export.sh"}));
}

}  // namespace
}  // namespace vurn
