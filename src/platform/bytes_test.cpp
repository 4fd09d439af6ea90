#include "platform/bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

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
    EXPECT_NE(copy.data(), original.data());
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

TEST(Bytes, EmptySharedBytesSealToo) {
    Bytes bytes = Bytes::shared("empty");
    const int fd = bytes.seal();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_through(fd), "");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace vurn
