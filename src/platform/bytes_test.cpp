#include "platform/bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_processes.hpp"

namespace vurn {
namespace {

// Appends `n` bytes of `fill` the way a capture does: into the room at the
// end, in pieces.
void append(Bytes& bytes, std::size_t n, char fill) {
    while (n > 0) {
        const std::size_t piece = std::min<std::size_t>(n, 1 << 20);
        std::memset(bytes.grow_tail(piece), fill, piece);
        bytes.commit(piece);
        n -= piece;
    }
}

bool all_are(const Bytes& bytes, char fill) {
    return bytes.view().find_first_not_of(fill) == std::string_view::npos;
}

TEST(Bytes, GrowsKeepingWhatWasWritten) {
    Bytes bytes;
    EXPECT_TRUE(bytes.empty());
    append(bytes, 3, 'a');
    append(bytes, 5u << 20, 'b');
    EXPECT_EQ(bytes.size(), 3 + (5u << 20));
    EXPECT_EQ(bytes.view().substr(0, 4), "aaab");
    EXPECT_EQ(bytes.view().back(), 'b');
    bytes.truncate(2);
    EXPECT_EQ(bytes, "aa");
}

TEST(Bytes, CopiesAndMovesAreValues) {
    Bytes original(std::string_view("hello\0world", 11));
    Bytes copy = original;
    EXPECT_EQ(copy.view(), std::string_view("hello\0world", 11));
    EXPECT_EQ(copy.data(), original.data()) << "a copy shares the memory until written";
    Bytes moved = std::move(original);
    EXPECT_EQ(moved, copy.view());
    EXPECT_TRUE(original.empty());  // NOLINT: a moved-from Bytes is empty
    copy = moved;
    EXPECT_EQ(copy, moved.view());
    moved = Bytes();
    EXPECT_TRUE(moved.empty());
}

TEST(Bytes, ALargeStreamAfterAReleasedOneHoldsOnlyItsOwnBytes) {
    {
        Bytes first;
        append(first, 48u << 20, 'x');
    }
    Bytes second;
    append(second, 40u << 20, 'y');
    EXPECT_EQ(second.size(), 40u << 20);
    EXPECT_TRUE(all_are(second, 'y'));
    Bytes third;
    append(third, 40u << 20, 'z');  // no spare left: a mapping of its own
    EXPECT_TRUE(all_are(third, 'z'));
    EXPECT_TRUE(all_are(second, 'y'));
}

// Reads `fd` from its start, through a descriptor of its own.
std::string read_through(int fd) {
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text = read_all(own);
    ::close(own);
    return text;
}

// Shared bytes, once sealed, are what every reader of the memfd gets, from
// the start, however large they grew; they can no longer change.
TEST(Bytes, SharedBytesSealIntoAMemfdEveryReaderReadsWhole) {
    Bytes bytes = Bytes::shared("test");
    std::string expected;
    for (int i = 0; expected.size() < (std::size_t{20} << 20); ++i) {
        const std::string piece = "line " + std::to_string(i) + "\n";
        bytes.append(piece);
        expected += piece;
    }
    const int fd = bytes.seal();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bytes.view(), expected);
    EXPECT_EQ(read_through(fd), expected);
    EXPECT_EQ(read_through(fd), expected) << "a second reader starts at the first byte too";
    EXPECT_NE(::write(fd, "x", 1), 1) << "sealed memory took a write";
    const Bytes copy = bytes;
    EXPECT_EQ(copy.shared_fd(), -1);
    EXPECT_EQ(copy.view(), expected);
}

// Every way of writing into bytes, done to one of two that share a storage:
// the written one gets memory of its own holding the old bytes and what was
// written, the other keeps the shared memory and its bytes, unchanged.
TEST(Bytes, ACopySharesTheMemoryUntilOneOfThemIsWritten) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> write;
        std::string written;  // what the written one holds after "base"
    } cases[] = {
        {"append", [](Bytes& b) { b.append("+tail"); }, "base+tail"},
        {"grow_tail and commit",
         [](Bytes& b) {
             std::memcpy(b.grow_tail(2), "xy", 2);
             b.commit(2);
         },
         "basexy"},
        {"grow_tail alone", [](Bytes& b) { std::memset(b.grow_tail(100), '!', 100); }, "base"},
        {"truncate, then append",
         [](Bytes& b) {
             b.truncate(2);
             b.append("SE");
         },
         "baSE"},
    };
    for (const Case& c : cases) {
        for (const bool write_the_copy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (write_the_copy ? ", the copy" : ", the original"));
            Bytes original("base");
            Bytes copy = original;
            ASSERT_EQ(copy.data(), original.data());
            const char* shared = original.data();
            Bytes& written = write_the_copy ? copy : original;
            const Bytes& other = write_the_copy ? original : copy;
            c.write(written);
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(other, "base");
            EXPECT_EQ(other.data(), shared);
            EXPECT_NE(written.data(), shared);
        }
    }
}

// A copy keeps a size of its own: a shorter view of a shared storage, and
// one that grows only in memory of its own.
TEST(Bytes, CopiesKeepSizesOfTheirOwn) {
    Bytes original("0123456789");
    Bytes copy = original;
    copy.truncate(4);
    EXPECT_EQ(copy, "0123");
    EXPECT_EQ(original, "0123456789");
    EXPECT_EQ(copy.data(), original.data()) << "a shorter view writes nothing";
    copy.append("x");
    EXPECT_EQ(copy, "0123x");
    EXPECT_EQ(original, "0123456789");
}

// Bytes written into the room at the end, then shared before they were
// committed, are not lost by the commit.
TEST(Bytes, ACommitAfterACopyKeepsTheBytesWritten) {
    Bytes bytes("ab");
    std::memcpy(bytes.grow_tail(3), "cde", 3);
    const Bytes copy = bytes;
    bytes.commit(3);
    EXPECT_EQ(bytes, "abcde");
    EXPECT_EQ(copy, "ab");
    bytes.append("f");
    EXPECT_EQ(bytes, "abcdef");
    EXPECT_EQ(copy, "ab");
}

// A large stream dropped while a copy holds it is not let go: its mapping is
// neither unmapped nor kept as the spare that the next capture writes into.
TEST(Bytes, DroppingTheOriginalKeepsTheCopy) {
    Bytes copy;
    {
        Bytes original;
        append(original, 48u << 20, 'x');
        copy = original;
    }
    Bytes next;
    append(next, 48u << 20, 'y');
    EXPECT_NE(next.data(), copy.data());
    EXPECT_EQ(copy.size(), 48u << 20);
    EXPECT_TRUE(all_are(copy, 'x'));
    EXPECT_TRUE(all_are(next, 'y'));
    const char* held = copy.data();
    copy = Bytes();  // now it goes, as the spare
    Bytes after;
    append(after, 40u << 20, 'z');
    EXPECT_EQ(after.data(), held) << "the last holder's release keeps the spare";
    EXPECT_TRUE(all_are(after, 'z'));
}

// Copies read, copied further, written and dropped on worker threads while
// this thread drops the original and captures again: every copy reads the
// bytes it was made from, and the storage goes only with the last of them.
TEST(Bytes, CopiesLiveOnOtherThreads) {
    Bytes original;
    append(original, 40u << 20, 'x');
    std::vector<std::thread> workers;
    std::vector<int> right(4, 0);
    for (std::size_t i = 0; i < right.size(); ++i) {
        workers.emplace_back([copy = Bytes(original), &ok = right[i], i]() mutable {
            const Bytes again = copy;
            const bool read_back = all_are(again, 'x') && again.size() == (40u << 20);
            copy.truncate(i + 1);
            copy.append("w");
            ok = read_back && copy == std::string(i + 1, 'x') + "w" && all_are(again, 'x');
        });
    }
    original = Bytes();
    Bytes next;
    append(next, 40u << 20, 'y');
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(all_are(next, 'y'));
    for (std::size_t i = 0; i < right.size(); ++i) EXPECT_EQ(right[i], 1) << i;
}

// Shared memory stays with the one that made it: a copy has bytes of its
// own, so sealing or growing either leaves the other alone.
TEST(Bytes, ACopyOfSharedBytesLeavesTheMemfdAlone) {
    Bytes bytes = Bytes::shared("copied");
    bytes.append("first");
    Bytes copy = bytes;
    EXPECT_NE(copy.data(), bytes.data());
    EXPECT_EQ(copy.seal(), -1);
    copy.append(" copy");
    bytes.append(" more");
    const int fd = bytes.seal();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_through(fd), "first more");
    EXPECT_EQ(copy, "first copy");
}

TEST(Bytes, EmptySharedBytesSealToo) {
    Bytes bytes = Bytes::shared("empty");
    const int fd = bytes.seal();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_through(fd), "");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace vurn
