#include "platform/prefault.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/test_signals.hpp"

namespace vurn {
namespace {

using namespace std::chrono_literals;

const std::size_t k_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

struct Mapping {
    explicit Mapping(std::size_t size)
        : size(size),
          data(static_cast<char*>(
              ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
    ~Mapping() {
        if (data != MAP_FAILED) ::munmap(data, size);
    }
    std::size_t size;
    char* data;
};

// Whether every page of [from, from + length) is in memory.
bool resident(const char* from, std::size_t length) {
    const auto start = reinterpret_cast<std::uintptr_t>(from) / k_page * k_page;
    const auto end = reinterpret_cast<std::uintptr_t>(from) + length;
    std::vector<unsigned char> pages((end - start + k_page - 1) / k_page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) return false;
    for (const unsigned char page : pages) {
        if ((page & 1) == 0) return false;
    }
    return true;
}

bool becomes_resident(const char* from, std::size_t length) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!resident(from, length)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A stream's end is anywhere inside a page: the pages after it are faulted
// in all the same, and so are those of every range asked for later.
TEST(Prefault, PopulatesRangesThatStartInsideAPage) {
    Mapping probe(k_page);
    ASSERT_NE(probe.data, MAP_FAILED);
    if (::madvise(probe.data, k_page, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        GTEST_SKIP() << "this kernel cannot populate ranges";
    }
    const std::size_t size = 64 * k_page;
    Mapping memory(size);
    ASSERT_NE(memory.data, MAP_FAILED);
    ASSERT_FALSE(resident(memory.data + k_page, k_page));

    prefault_soon(memory.data + 100, 8 * k_page - 200);
    EXPECT_TRUE(becomes_resident(memory.data, 8 * k_page));
    prefault_soon(memory.data + 20 * k_page + 1, 10 * k_page);
    EXPECT_TRUE(becomes_resident(memory.data + 20 * k_page, 11 * k_page));
    // Nothing is written: fresh pages read as zeros.
    for (std::size_t at = 0; at < size; at += k_page) ASSERT_EQ(memory.data[at], 0) << at;
}

// The threads that fault pages in take no signal sent to the program: while
// this thread blocks one, it waits for this thread.
TEST(Prefault, ItsThreadsTakeNoSignalSentToTheProgram) {
    Mapping memory(16 * k_page);
    ASSERT_NE(memory.data, MAP_FAILED);
    // The threads start here, while this thread takes every signal (threads
    // inherit the mask of the thread that starts them).
    prefault_soon(memory.data, 8 * k_page);
    const SignalTaken taken = who_takes_a_signal([&] {
        prefault_soon(memory.data + 8 * k_page, 8 * k_page);
        ::kill(::getpid(), SIGUSR1);
    });
    EXPECT_FALSE(taken.while_blocked);
    EXPECT_TRUE(taken.by_this_thread);
}

}  // namespace
}  // namespace vurn
