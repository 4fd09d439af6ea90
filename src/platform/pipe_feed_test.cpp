#include "platform/pipe_feed.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace vurn {
namespace {

// Everything the read end holds now, without blocking for more.
std::string drain(int fd) {
    std::string got;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return got;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// A text larger than any pipe: it goes in over several calls, each taking
// what the pipe has room for, and the end is seen once the last byte is in.
TEST(PipeFeed, WritesWhatThePipeTakesAndEndsAfterTheLastByte) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) text += std::to_string(i) + "\n";
    PipeFeed feed;
    ASSERT_TRUE(feed.open());
    const int reader = ::dup(feed.read_end());
    feed.close_read_end();
    std::string got;
    int calls = 0;
    while (feed.feeding() && calls < 1000) {
        std::vector<pollfd> fds;
        feed.add_poll_fds(fds);
        ASSERT_EQ(fds.size(), 1u);
        EXPECT_EQ(fds[0].events, POLLOUT);
        feed.pump(text);
        ++calls;
        got += drain(reader);
    }
    got += drain(reader);
    EXPECT_GT(calls, 1) << "one write took more than a pipe holds";
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    std::vector<pollfd> none;
    feed.add_poll_fds(none);
    EXPECT_TRUE(none.empty());
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the reader sees the end";
    ::close(reader);
}

// A reader that goes ends the feed at the next write (the program ignores
// SIGPIPE, so the write fails instead); an empty text ends it at once.
TEST(PipeFeed, EndsWhenTheReaderIsGoneOrNothingIsLeft) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    PipeFeed gone;
    ASSERT_TRUE(gone.open());
    gone.close_read_end();
    gone.pump("some bytes");
    EXPECT_FALSE(gone.feeding());
    EXPECT_EQ(gone.written(), 0u);
    ::sigaction(SIGPIPE, &old, nullptr);

    PipeFeed empty;
    ASSERT_TRUE(empty.open());
    empty.pump("");
    EXPECT_FALSE(empty.feeding());
    char byte;
    EXPECT_EQ(::read(empty.read_end(), &byte, 1), 0);
}

}  // namespace
}  // namespace vurn
