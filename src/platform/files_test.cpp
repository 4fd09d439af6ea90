#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/temporary_files.hpp"
#include "platform/test_processes.hpp"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Used as user id and as group id: a child running as root changes to it, and the ownership test
// gives a file to it.
constexpr uid_t k_nobody = 65534;

// Turns success into "ok", so that a failed comparison prints the system's message and a forked
// child can hand its result back as plain text.
std::string described(const std::optional<std::string>& error) { return error ? *error : "ok"; }

// A fresh directory per test, open to every user so a child that gave up
// root can still reach it.
class Files : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, hence a mutable string, which holds the real name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "vurn-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::permissions(dir_, fs::perms::all);
    }
    void TearDown() override {
        // Directories a case locked must be opened again to be removed.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            // The iterator enters a directory only when it is advanced, so the permissions are
            // opened before the descent. symlink_status keeps a link to a directory out of this,
            // since fs::permissions would act on what the link names.
            if (entry.symlink_status().type() == fs::file_type::directory) {
                fs::permissions(entry, fs::perms::all);
            }
        }
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Names starting with a dot are included, which is what lets a leftover ".vurn-" file fail a
    // comparison; an empty `sub` lists the test directory itself.
    std::set<std::string> entries(const std::string& sub = "") const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / sub)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // A file that cannot be opened reads as empty, so an expected "" does not prove that the file
    // exists.
    std::string content(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary, so the bytes are flushed and the file closed by the end of the
    // statement. An existing file keeps its mode; a new one depends on the umask, so tests that
    // care call chmod afterwards.
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // Follows links, and gives 0 when the file is missing.
    mode_t mode(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    fs::path dir_;
};

TEST_F(Files, WritesAllBytesAndKeepsThePermissionBits) {
    // A new file gets 0666 less the umask, so 077 gives 0600; an existing one keeps its bits
    // whatever the umask, so 0755 under 077 stays 0755. The s suffix keeps the leading null byte,
    // which a plain literal would take as the end of the string.
    const struct {
        const char* name;
        const char* existing;  // null: a new file
        mode_t existing_mode;
        mode_t umask;
        std::string bytes;
        mode_t mode;
    } cases[] = {
        {"new file", nullptr, 0, 022, "abc\n", 0644},
        {"new file, strict umask", nullptr, 0, 077, "abc\n", 0600},
        {"new file, open umask", nullptr, 0, 0, "x", 0666},
        {"longer file shortened", "old and longer\n", 0640, 022, "new\n", 0640},
        {"executable kept", "#!/bin/sh\n", 0755, 077, "#!/bin/sh\necho\n", 0755},
        {"read-only to others", "x", 0604, 022, "\0\xff\r\n"s, 0604},
        {"emptied", "something", 0664, 022, "", 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file of the previous case would still be there for a "new file" case,
        // and its mode would be kept.
        fs::remove(path("f"));
        if (c.existing) {
            put("f", c.existing);
            ASSERT_EQ(chmod(path("f").c_str(), c.existing_mode), 0);
        }
        const mode_t old_umask = umask(c.umask);
        const std::optional<std::string> error = write_file(path("f"), c.bytes);
        // Restored before the checks, so that the next case's put runs under the usual umask
        // again.
        umask(old_umask);
        EXPECT_EQ(described(error), "ok");
        EXPECT_EQ(content("f"), c.bytes);
        EXPECT_EQ(mode("f"), c.mode);
        EXPECT_EQ(entries(), std::set<std::string>{"f"}) << "a temporary file was left behind";
    }
}

TEST_F(Files, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    fs::create_directory(dir_ / "sub");
    const mode_t old_umask = umask(022);
    // In the chain, "a" leads to "sub/b", whose "../f" is read from sub and so names the f at the
    // top. An existing file has 0640 and a new one gets 0644 under the umask set above, so the
    // mode tells whether the old bits were taken over.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link, what it holds
        const char* existing;                                    // null: none
        const char* written;
        const char* file;  // where the bytes must land
    } cases[] = {
        {"link beside its file", {{"link", "f"}}, "f", "link", "f"},
        {"link into a folder", {{"link", "sub/f"}}, "sub/f", "link", "sub/f"},
        {"relative to the link's own folder", {{"sub/link", "f"}}, "sub/f", "sub/link", "sub/f"},
        {"chain of links", {{"a", "sub/b"}, {"sub/b", "../f"}}, "f", "a", "f"},
        {"absolute link", {{"link", nullptr}}, "f", "link", "f"},
        {"dangling link", {{"link", "sub/new"}}, nullptr, "link", "sub/new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lists every name a case uses, so a new case with another name must add it here.
        // fs::remove takes away a link itself, not its file, and accepts a missing name.
        for (const char* name : {"f", "sub/f", "sub/new", "link", "a", "sub/b", "sub/link"}) {
            fs::remove(dir_ / name);
        }
        if (c.existing) {
            put(c.existing, "old content\n");
            ASSERT_EQ(chmod(path(c.existing).c_str(), 0640), 0);
        }
        for (const auto& [link, holds] : c.links) {
            // A null `holds` stands for the absolute path of f, which is known only at run time.
            fs::create_symlink(holds ? fs::path(holds) : dir_ / "f", dir_ / link);
        }
        EXPECT_EQ(described(write_file(path(c.written), "new\n")), "ok");
        EXPECT_EQ(content(c.file), "new\n");
        EXPECT_EQ(mode(c.file), c.existing ? 0640u : 0644u);
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / link.first)) << link.first << " is no longer a link";
        }
        // The temporary file is made beside the file the links lead to, not beside the link, so
        // both folders are searched.
        for (const std::string folder : {"", "sub"}) {
            for (const std::string& name : entries(folder)) {
                EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
            }
        }
    }
    umask(old_umask);
}

TEST_F(Files, RefusesEverythingButARegularFileWithoutOpeningIt) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    fs::create_directory(dir_ / "dir");
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    fs::create_symlink("dir", dir_ / "link-to-dir");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = path("socket");
    // Strictly less, because strcpy also writes the terminating null.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        std::string path;
        fs::file_type stays;
    } cases[] = {
        {path("fifo"), fs::file_type::fifo},
        {path("link-to-fifo"), fs::file_type::fifo},
        {path("dir"), fs::file_type::directory},
        {path("dir/"), fs::file_type::directory},
        {path("link-to-dir"), fs::file_type::directory},
        {path("socket"), fs::file_type::socket},
        {"/dev/null", fs::file_type::character},
    };
    // Opening the FIFO for writing would wait for a reader: the alarm ends
    // the test instead of letting it hang.
    alarm(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty optional never equals a string, so a write that succeeded fails here too. The
        // text is that of k_not_regular and changes with it.
        EXPECT_EQ(write_file(c.path, "captured bytes\n"), "not a regular file");
        EXPECT_EQ(fs::status(c.path).type(), c.stays);
    }
    alarm(0);
    close(listener);
    EXPECT_TRUE(entries("dir").empty());
    EXPECT_EQ(entries(),
              (std::set<std::string>{"dir", "fifo", "link-to-dir", "link-to-fifo", "socket"}));
}

TEST_F(Files, ReportsTheSystemErrorAndLeavesNothingBehind) {
    put("file", "x");
    // The errors arise at different steps. For "missing/new" the lookup takes ENOENT as a new
    // file, no temporary file can be made, and creating the target in place then reports ENOENT.
    // The other two fail in the first lstat.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {path("missing/new"), ENOENT},
        {path("file/new"), ENOTDIR},
        {path(std::string(300, 'n')), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(write_file(c.path, "bytes"), std::strerror(c.error));
    }
    // The link names itself, so each lookup finds a link again until resolve_target reaches its
    // limit and returns ELOOP.
    fs::create_symlink("loop", dir_ / "loop");
    EXPECT_EQ(write_file(path("loop"), "bytes"), std::strerror(ELOOP));
    EXPECT_EQ(entries(), (std::set<std::string>{"file", "loop"}));
    EXPECT_EQ(content("file"), "x");
}

// Beyond `ulimit -f`, with SIGXFSZ ignored as the program does, a write
// fails with EFBIG part way through.
TEST_F(Files, AFailedWriteKeepsTheOldContent) {
    const std::string old_content(1000, 'o');
    put("f", old_content);
    ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
    // The limit and the ignored signal hold for the whole process, so they are set in a child. Of
    // the 100000 bytes only 4096 fit; the next write fails, and the temporary file is dropped
    // before the target is touched.
    const std::string report = in_forked_child([this] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit"s;
        return described(write_file(path("f"), std::string(100000, 'n')));
    });
    EXPECT_EQ(report, std::strerror(EFBIG));
    EXPECT_EQ(content("f"), old_content);
    EXPECT_EQ(mode("f"), 0640u);
    EXPECT_EQ(entries(), std::set<std::string>{"f"}) << "a temporary file was left behind";
}

// What a handler ending the program removes: the temporary file of a save
// still being written, however many saves were finished before it.
TEST_F(Files, ASaveCutShortByASignalLeavesNoTemporaryFile) {
    put("f", "old\n");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(described(write_file(path("done"), "x")), "ok");
    FileWriter writer;
    ASSERT_EQ(described(writer.open(path("f"), 10)), "ok");
    // Five of ten bytes are written, so the writer still has its temporary file open, and the
    // three entries below are "done", "f" and that file.
    ASSERT_TRUE(writer.advance("0123456789", 5));
    ASSERT_EQ(entries().size(), 3u) << "no temporary file to look for";
    // Called directly, without a signal. The writer's destructor tries to unlink the same file
    // later, and ignores that it is gone.
    remove_temporary_files();
    EXPECT_EQ(entries(), (std::set<std::string>{"done", "f"}));
    EXPECT_EQ(content("f"), "old\n");
    EXPECT_EQ(content("done"), "x");
}

// A directory the user may not write but a file in it that he may: no
// temporary file can be made beside the file, so it is written in place.
// Root passes every permission check, so the child gives root up first.
TEST_F(Files, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
    fs::create_directory(dir_ / "locked");
    put("locked/open", "old content\n");
    put("locked/closed", "old content\n");
    put("read-only", "old content\n");
    ASSERT_EQ(chmod(path("locked/open").c_str(), 0666), 0);
    ASSERT_EQ(chmod(path("locked/closed").c_str(), 0444), 0);
    ASSERT_EQ(chmod(path("read-only").c_str(), 0444), 0);
    // Locked last, since the files inside could not be created afterwards by an ordinary user.
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    const std::string report = in_forked_child([this] {
        // The group goes first: once the user id is no longer root's, setgid would be refused.
        if (geteuid() == 0 && (setgid(k_nobody) != 0 || setuid(k_nobody) != 0))
            return "still root"s;
        return described(write_file(path("locked/open"), "new\n")) + "|" +
               described(write_file(path("locked/closed"), "new\n")) + "|" +
               described(write_file(path("locked/new"), "new\n")) + "|" +
               // Replacing it would need only the writable directory.
               described(write_file(path("read-only"), "new\n"));
    });
    const std::string denied = std::strerror(EACCES);
    EXPECT_EQ(report, "ok|" + denied + "|" + denied + "|" + denied);
    EXPECT_EQ(content("locked/open"), "new\n");
    EXPECT_EQ(content("locked/closed"), "old content\n");
    EXPECT_EQ(content("read-only"), "old content\n");
    EXPECT_EQ(mode("locked/open"), 0666u);
    EXPECT_EQ(entries("locked"), (std::set<std::string>{"closed", "open"}));
}

TEST_F(Files, KeepsOwnerAndGroupWhereAllowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    put("f", "old");
    ASSERT_EQ(chown(path("f").c_str(), k_nobody, k_nobody), 0);
    struct stat before;
    ASSERT_EQ(stat(path("f").c_str(), &before), 0);
    EXPECT_EQ(described(write_file(path("f"), "new")), "ok");
    struct stat st;
    ASSERT_EQ(stat(path("f").c_str(), &st), 0);
    // Root can give the new file the owner, so it takes the target's place.
    EXPECT_NE(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_uid, k_nobody);
    EXPECT_EQ(st.st_gid, k_nobody);
    EXPECT_EQ(content("f"), "new");
}

// A file with more than one hard link is written in place, so that every
// name holds the new bytes; writing in parts works the same way.
TEST_F(Files, AFileWithOtherNamesIsWrittenInPlace) {
    fs::create_directory(dir_ / "sub");
    const struct {
        const char* name;
        std::vector<const char*> hard_links;  // other names of "f"
        const char* written;                  // the name written through
        std::size_t part;                     // bytes per advance; 0: write_file
    } cases[] = {
        {"through its first name", {"g"}, "f", 0},
        {"through its other name", {"g"}, "g", 0},
        {"a name in another folder", {"sub/g"}, "f", 0},
        {"three names", {"g", "sub/g"}, "sub/g", 0},
        {"through a symbolic link", {"g"}, "link", 0},
        {"in parts", {"g"}, "g", 3},
    };
    const std::string bytes = "new and longer than the old\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"f", "g", "sub/g", "link"}) fs::remove(dir_ / name);
        put("f", "old content that is longer than the new bytes\n");
        ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
        for (const char* name : c.hard_links) fs::create_hard_link(dir_ / "f", dir_ / name);
        fs::create_symlink("f", dir_ / "link");
        struct stat before;
        ASSERT_EQ(stat(path("f").c_str(), &before), 0);
        if (c.part == 0) {
            EXPECT_EQ(described(write_file(path(c.written), bytes)), "ok");
        } else {
            FileWriter writer;
            ASSERT_EQ(described(writer.open(path(c.written), bytes.size())), "ok");
            while (writer.advance(bytes, c.part)) {
                EXPECT_FALSE(writer.placing())
                    << "no temporary file takes the place of a linked file";
                if (writer.placing()) writer.wait_placed();
            }
            EXPECT_EQ(described(writer.error()), "ok");
        }
        struct stat after;
        ASSERT_EQ(stat(path("f").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(mode("f"), 0640u);
        EXPECT_EQ(content("f"), bytes);
        for (const char* name : c.hard_links) EXPECT_EQ(content(name), bytes) << name;
        for (const std::string folder : {"", "sub"}) {
            for (const std::string& name : entries(folder)) {
                EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
            }
        }
    }
}

// A file with one name is still replaced whole: until the new file takes
// its place it holds every old byte, and a reader that had it open keeps
// reading the old bytes.
TEST_F(Files, AFileWithOneNameIsReplacedAtOnce) {
    const std::string old_content = "old content\n";
    put("f", old_content);
    fs::create_hard_link(dir_ / "f", dir_ / "g");
    fs::remove(dir_ / "g");  // one name again
    const int reader = open(path("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct stat before;
    ASSERT_EQ(fstat(reader, &before), 0);

    const std::string bytes(100000, 'n');
    FileWriter writer;
    ASSERT_EQ(described(writer.open(path("f"), bytes.size())), "ok");
    ASSERT_TRUE(writer.advance(bytes, 50000));
    EXPECT_EQ(content("f"), old_content) << "the target changed before the new file was complete";
    while (writer.advance(bytes, 50000)) {
        if (writer.placing()) writer.wait_placed();
    }
    EXPECT_EQ(described(writer.error()), "ok");

    struct stat after;
    ASSERT_EQ(stat(path("f").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(content("f"), bytes);
    std::string seen(64, '\0');
    seen.resize(
        static_cast<std::size_t>(std::max<ssize_t>(read(reader, seen.data(), seen.size()), 0)));
    EXPECT_EQ(seen, old_content);
    close(reader);
    EXPECT_EQ(entries(), std::set<std::string>{"f"});
}

// A writer who may write a file but cannot give a new file its owner and
// group writes it in place, so the file keeps them. Run as root the child
// gives root up and writes root's file; run as any other user the file is
// the writer's own, and the rename keeps its owner as well.
TEST_F(Files, KeepsTheOwnerOfAFileTheWriterCannotGiveAway) {
    put("f", "old content\n");
    ASSERT_EQ(chmod(path("f").c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(stat(path("f").c_str(), &before), 0);
    const std::string report = in_forked_child([this, &before] {
        if (geteuid() == 0 && (setgid(k_nobody) != 0 || setuid(k_nobody) != 0))
            return "still root"s;
        const std::string written = described(write_file(path("f"), "new\n"));
        return written + (geteuid() == before.st_uid ? "|own file" : "|another's file");
    });
    const bool another_owner = report.ends_with("|another's file");
    EXPECT_EQ(report, another_owner ? "ok|another's file" : "ok|own file");
    struct stat after;
    ASSERT_EQ(stat(path("f").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (another_owner) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    }
    EXPECT_EQ(mode("f"), 0666u);
    EXPECT_EQ(content("f"), "new\n");
    EXPECT_EQ(entries(), std::set<std::string>{"f"});
}

TEST_F(Files, ReadsNothingButARegularFile) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    bool taken = false;
    const auto take = [&taken](std::string_view) { return taken = true; };
    alarm(10);  // opening a FIFO for reading may wait for a writer
    for (const std::string& name : {path("fifo"), path("missing"), dir_.string()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read_file_chunks(name, take, [] { return true; }));
    }
    EXPECT_FALSE(taken);
    alarm(0);
}

// Every chunk, in order, until the reader says it has enough; holes are
// read as zeros unless they may be skipped, and then skipped.
TEST_F(Files, ReadsAFileInChunksAndSkipsHolesWhereAsked) {
    const auto always = [] { return true; };
    const auto never = [] { return false; };
    const std::size_t big = std::size_t{3} << 20;
    const struct {
        const char* name;
        std::string content;
        std::uintmax_t size;  // extended to this size with a hole
        std::function<bool()> zeros_matter;
        std::size_t stop_after;  // bytes taken before the reader says enough
        std::size_t taken;
    } cases[] = {
        {"empty", "", 0, always, SIZE_MAX, 0},
        {"small", "abc", 0, always, SIZE_MAX, 3},
        {"large", std::string(big, 'x'), 0, always, SIZE_MAX, big},
        {"stops once enough", std::string(big, 'x'), 0, always, 1, 1 << 16},
        {"a hole read as zeros", "ab", 1 << 20, always, SIZE_MAX, 1 << 20},
        {"a hole skipped", "ab", std::uintmax_t{8} << 30, never, SIZE_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("f", c.content);
        if (c.size > 0) std::filesystem::resize_file(path("f"), c.size);
        std::string taken;
        const bool read = read_file_chunks(
            path("f"),
            [&](std::string_view chunk) {
                taken += chunk;
                return taken.size() < c.stop_after;
            },
            c.zeros_matter);
        EXPECT_TRUE(read);
        EXPECT_TRUE(taken.starts_with(c.content.substr(0, taken.size())));
        if (c.taken > 0) {
            EXPECT_EQ(taken.size(), c.taken);
        } else {
            // Only the data around "ab" is read: a block or so, not the hole.
            EXPECT_TRUE(taken.starts_with(c.content));
            EXPECT_LE(taken.size(), std::size_t{1} << 16);
        }
        EXPECT_EQ(taken.find_first_not_of(std::string_view("\0", 1), c.content.size()),
                  std::string::npos);
    }
    // Data after a skipped hole is still read.
    put("f", "ab");
    std::filesystem::resize_file(path("f"), std::uintmax_t{1} << 30);
    {
        std::ofstream tail(path("f"), std::ios::binary | std::ios::in | std::ios::out);
        tail.seekp((std::streamoff{1} << 30) - 2);
        tail << "cd";
    }
    std::string taken;
    EXPECT_TRUE(read_file_chunks(
        path("f"),
        [&](std::string_view chunk) {
            taken += chunk;
            return true;
        },
        never));
    EXPECT_TRUE(taken.starts_with("ab"));
    EXPECT_TRUE(taken.ends_with("cd"));
    EXPECT_LE(taken.size(), std::size_t{1} << 20);
    for (const std::string& name : {path("missing"), dir_.string()}) {
        EXPECT_FALSE(read_file_chunks(
            name, [](std::string_view) { return true; }, always))
            << name;
    }
}

}  // namespace
}  // namespace vurn
