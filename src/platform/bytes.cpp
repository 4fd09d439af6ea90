#include "platform/bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/prefault.hpp"

namespace vurn {

namespace {

constexpr std::size_t k_page = 4096;
constexpr std::size_t k_first_capacity = std::size_t{1} << 20;
// Past this size a stream is large enough for huge pages to pay off: fewer
// page faults while capturing, fewer TLB misses while searching.
constexpr std::size_t k_huge_from = std::size_t{8} << 20;

// A stream that passes the huge-page size gets address space reserved for
// the whole output limit and a little more, so that it never moves again:
// its pages can then be faulted in ahead of the reader, and no copy or
// remap happens on the read path. Only what is touched takes memory.
constexpr std::size_t k_reserved = (std::size_t{512} << 20) + (std::size_t{4} << 20);
// How far ahead of the end the pages are faulted in; bounded, so that the
// memory taken ahead stays small under memory pressure.
constexpr std::size_t k_prefault_window = std::size_t{16} << 20;

// A stream this large is worth keeping its mapping for the next large
// capture once it is released: its pages are already there, so the next
// capture neither faults them in nor has the kernel zero them.
constexpr std::size_t k_spare_from = std::size_t{32} << 20;

std::size_t round_to_pages(std::size_t n) { return (n + k_page - 1) / k_page * k_page; }

// The one released large mapping kept for reuse, as an allocator keeps
// freed memory. Its pages are marked free to the kernel, which takes them
// back first under memory pressure.
struct Spare {
    char* data = nullptr;
    std::size_t capacity = 0;
};
Spare g_spare;

void keep_as_spare(char* data, std::size_t capacity) {
    if (capacity < g_spare.capacity) {
        ::munmap(data, capacity);
        return;
    }
    if (g_spare.data) ::munmap(g_spare.data, g_spare.capacity);
    ::madvise(data, capacity, MADV_FREE);
    g_spare = {data, capacity};
}

Spare take_spare(std::size_t at_least) {
    if (g_spare.capacity < at_least) return {};
    return std::exchange(g_spare, Spare{});
}

char* map_bytes(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p);
}

}  // namespace

Bytes::Bytes(std::string_view text) { append(text); }

void Bytes::append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(grow_tail(text.size()), text.data(), text.size());
    commit(text.size());
}

Bytes::Bytes(const Bytes& other) : Bytes(other.view()) {}

Bytes& Bytes::operator=(const Bytes& other) {
    if (this != &other) *this = Bytes(other);
    return *this;
}

Bytes::Bytes(Bytes&& other) noexcept { take_from(other); }

Bytes& Bytes::operator=(Bytes&& other) noexcept {
    if (this != &other) {
        release();
        take_from(other);
    }
    return *this;
}

// Takes over what `other` holds, leaving it empty; nothing is held here.
void Bytes::take_from(Bytes& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    prefaulted_ = std::exchange(other.prefaulted_, 0);
    large_ = std::exchange(other.large_, false);
    shared_fd_ = std::exchange(other.shared_fd_, -1);
    sealed_ = std::exchange(other.sealed_, false);
}

Bytes::~Bytes() { release(); }

void Bytes::release() {
    if (shared_fd_ >= 0) {
        if (data_) ::munmap(data_, capacity_);
        ::close(shared_fd_);
        shared_fd_ = -1;
        sealed_ = false;
    } else if (data_ && capacity_ >= k_spare_from) {
        keep_as_spare(data_, capacity_);
    } else if (data_) {
        ::munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = capacity_ = prefaulted_ = 0;
    large_ = false;
}

Bytes Bytes::shared(const char* name) {
    Bytes bytes;
    bytes.shared_fd_ = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (bytes.shared_fd_ < 0) throw std::bad_alloc();
    return bytes;
}

// Shared bytes grow with their file: the file is extended to the new
// capacity first (it takes memory only where written), and the mapping
// follows it.
char* Bytes::grow_shared(std::size_t capacity) {
    if (sealed_ || ::ftruncate(shared_fd_, static_cast<off_t>(capacity)) != 0) throw std::bad_alloc();
    void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                    : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, shared_fd_, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return data_ + size_;
}

int Bytes::seal() {
    if (shared_fd_ < 0) return -1;
    if (sealed_) return shared_fd_;
    // The memory takes exactly the bytes; the mapping beyond them is never
    // touched again. A seal against future writes leaves our own mapping
    // alone (a seal against all writes would have to wait for the pages
    // that other threads faulted in to be let go), and still refuses every
    // write and writable mapping through any descriptor of the memfd, a
    // child's reopened standard input among them.
    if (::ftruncate(shared_fd_, static_cast<off_t>(size_)) != 0) return -1;
    if (::fcntl(shared_fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0) {
        return -1;
    }
    sealed_ = true;
    return shared_fd_;
}

char* Bytes::grow_tail(std::size_t n) {
    if (capacity_ - size_ >= n) {
        if (large_ && size_ + n + k_prefault_window / 2 > prefaulted_) fault_in_ahead();
        return data_ + size_;
    }
    std::size_t capacity = capacity_ == 0 ? k_first_capacity : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    capacity = round_to_pages(capacity);
    if (capacity >= k_huge_from) capacity = std::max(capacity, k_reserved);
    if (shared_fd_ >= 0) {
        grow_shared(capacity);
        if (!large_ && capacity_ >= k_huge_from) start_ahead();
        return data_ + size_;
    }
    if (capacity >= k_spare_from) {
        if (const Spare spare = take_spare(capacity); spare.data) {
            if (data_) {
                std::memcpy(spare.data, data_, size_);
                ::munmap(data_, capacity_);
            }
            data_ = spare.data;
            capacity_ = spare.capacity;
            start_ahead();  // advised for huge pages when it was first this large
            return data_ + size_;
        }
    }
    if (!data_) {
        data_ = map_bytes(capacity);
    } else {
        void* p = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
    }
    capacity_ = capacity;
    if (!large_ && capacity_ >= k_huge_from) {
        ::madvise(data_, capacity_, MADV_HUGEPAGE);
        start_ahead();
    }
    return data_ + size_;
}

// From now on the stream does not move: its pages are faulted in ahead.
void Bytes::start_ahead() {
    large_ = true;
    prefaulted_ = size_;
    fault_in_ahead();
}

// Keeps about a window of pages after the end faulted in: asked for half a
// window before the reader gets there.
void Bytes::fault_in_ahead() {
    const std::size_t want = std::min(capacity_, size_ + k_prefault_window);
    const std::size_t from = std::max(prefaulted_, size_);
    if (want <= from) return;
    prefault_soon(data_ + from, want - from);
    prefaulted_ = want;
}

void Bytes::truncate(std::size_t n) {
    if (n < size_) size_ = n;
}

}  // namespace vurn
