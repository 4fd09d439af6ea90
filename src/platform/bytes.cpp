#include "platform/bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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
// back first under memory pressure. The last holder of shared bytes may let
// them go on any thread, hence the lock.
struct Spare {
    char* data = nullptr;
    std::size_t capacity = 0;
};
Spare g_spare;
std::mutex g_spare_mutex;

void keep_as_spare(char* data, std::size_t capacity) {
    const std::lock_guard<std::mutex> lock(g_spare_mutex);
    if (capacity < g_spare.capacity) {
        ::munmap(data, capacity);
        return;
    }
    if (g_spare.data) ::munmap(g_spare.data, g_spare.capacity);
    ::madvise(data, capacity, MADV_FREE);
    g_spare = {data, capacity};
}

Spare take_spare(std::size_t at_least) {
    const std::lock_guard<std::mutex> lock(g_spare_mutex);
    if (g_spare.capacity < at_least) return {};
    return std::exchange(g_spare, Spare{});
}

char* map_bytes(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p);
}

}  // namespace

// The memory of one or more Bytes. Only a Bytes that holds it alone grows
// it or writes into it.
struct Bytes::Storage {
    std::atomic<std::size_t> holders{1};
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t prefaulted = 0;  // pages before this are faulted in, or asked to be
    bool large = false;          // reserved for the limit, faulted in ahead
    int shared_fd = -1;          // the memfd of shared bytes
    bool sealed = false;

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    void grow_shared(std::size_t new_capacity);
    void start_ahead(std::size_t size);
    void fault_in_ahead(std::size_t size);
};

Bytes::Storage::~Storage() {
    if (shared_fd >= 0) {
        if (data) ::munmap(data, capacity);
        ::close(shared_fd);
    } else if (data && capacity >= k_spare_from) {
        keep_as_spare(data, capacity);
    } else if (data) {
        ::munmap(data, capacity);
    }
}

Bytes::Bytes(std::string_view text) { append(text); }

void Bytes::append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(grow_tail(text.size()), text.data(), text.size());
    commit(text.size());
}

// Shared memory is not shared further: a copy of it is bytes of its own, so
// that the memfd and its seals stay with the one that made it.
Bytes::Bytes(const Bytes& other) {
    if (!other.storage_) return;
    if (other.storage_->shared_fd >= 0) {
        append(other.view());
        return;
    }
    other.storage_->holders.fetch_add(1, std::memory_order_relaxed);
    storage_ = other.storage_;
    data_ = other.data_;
    size_ = other.size_;
}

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
    storage_ = std::exchange(other.storage_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
}

Bytes::~Bytes() { release(); }

// The last holder lets the storage go. The count drops with release order,
// and the last one to see it drop acquires, so that every other holder's
// reads are over before the memory goes.
void Bytes::release() noexcept {
    if (storage_ && storage_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete storage_;
    storage_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

// Acquire: a holder that has just let go has done all its reading.
bool Bytes::holds_alone() const { return storage_->holders.load(std::memory_order_acquire) == 1; }

// Gives this Bytes a storage of its own holding the first `keep` bytes of
// the shared one, with room for `room` more.
void Bytes::make_own(std::size_t keep, std::size_t room) {
    Bytes own;
    if (keep + room > 0) std::memcpy(own.grow_tail(keep + room), data_, keep);
    own.size_ = keep;
    *this = std::move(own);
}

Bytes Bytes::shared(const char* name) {
    Bytes bytes;
    bytes.storage_ = new Storage;
    bytes.storage_->shared_fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (bytes.storage_->shared_fd < 0) throw std::bad_alloc();
    return bytes;
}

int Bytes::shared_fd() const { return storage_ ? storage_->shared_fd : -1; }

// Shared bytes grow with their file: the file is extended to the new
// capacity first (it takes memory only where written), and the mapping
// follows it.
void Bytes::Storage::grow_shared(std::size_t new_capacity) {
    if (sealed || ::ftruncate(shared_fd, static_cast<off_t>(new_capacity)) != 0)
        throw std::bad_alloc();
    void* p = data
                  ? ::mremap(data, capacity, new_capacity, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, new_capacity, PROT_READ | PROT_WRITE, MAP_SHARED, shared_fd, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data = static_cast<char*>(p);
    capacity = new_capacity;
}

int Bytes::seal() {
    // Shared memory is never held by two Bytes, so this one may seal it.
    if (!storage_ || storage_->shared_fd < 0) return -1;
    Storage& s = *storage_;
    if (s.sealed) return s.shared_fd;
    // The memory takes exactly the bytes; the mapping beyond them is never
    // touched again. A seal against future writes leaves our own mapping
    // alone (a seal against all writes would have to wait for the pages
    // that other threads faulted in to be let go), and still refuses every
    // write and writable mapping through any descriptor of the memfd, a
    // child's reopened standard input among them.
    if (::ftruncate(s.shared_fd, static_cast<off_t>(size_)) != 0) return -1;
    if (::fcntl(s.shared_fd, F_ADD_SEALS,
                F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0) {
        return -1;
    }
    s.sealed = true;
    return s.shared_fd;
}

char* Bytes::grow_tail(std::size_t n) {
    if (!storage_) {
        storage_ = new Storage;
    } else if (!holds_alone()) {
        make_own(size_, n);
    }
    Storage& s = *storage_;
    if (s.capacity - size_ >= n) {
        if (s.large && size_ + n + k_prefault_window / 2 > s.prefaulted) s.fault_in_ahead(size_);
        return s.data + size_;
    }
    std::size_t capacity = s.capacity == 0 ? k_first_capacity : s.capacity;
    while (capacity - size_ < n) capacity *= 2;
    capacity = round_to_pages(capacity);
    if (capacity >= k_huge_from) capacity = std::max(capacity, k_reserved);
    if (s.shared_fd >= 0) {
        s.grow_shared(capacity);
        data_ = s.data;
        if (!s.large && s.capacity >= k_huge_from) s.start_ahead(size_);
        return s.data + size_;
    }
    if (capacity >= k_spare_from) {
        if (const Spare spare = take_spare(capacity); spare.data) {
            if (s.data) {
                std::memcpy(spare.data, s.data, size_);
                ::munmap(s.data, s.capacity);
            }
            s.data = spare.data;
            s.capacity = spare.capacity;
            data_ = s.data;
            s.start_ahead(size_);  // advised for huge pages when it was first this large
            return s.data + size_;
        }
    }
    if (!s.data) {
        s.data = map_bytes(capacity);
    } else {
        void* p = ::mremap(s.data, s.capacity, capacity, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        s.data = static_cast<char*>(p);
    }
    s.capacity = capacity;
    data_ = s.data;
    if (!s.large && s.capacity >= k_huge_from) {
        ::madvise(s.data, s.capacity, MADV_HUGEPAGE);
        s.start_ahead(size_);
    }
    return s.data + size_;
}

// Bytes written after grow_tail are taken in; should the storage have been
// shared since, they go with the bytes into a storage of this Bytes' own.
void Bytes::commit(std::size_t n) {
    if (storage_ && !holds_alone()) {
        make_own(size_ + n, 0);
    } else {
        size_ += n;
    }
}

// From now on the stream does not move: its pages are faulted in ahead.
void Bytes::Storage::start_ahead(std::size_t size) {
    large = true;
    prefaulted = size;
    fault_in_ahead(size);
}

// Keeps about a window of pages after the end faulted in: asked for half a
// window before the reader gets there.
void Bytes::Storage::fault_in_ahead(std::size_t size) {
    const std::size_t want = std::min(capacity, size + k_prefault_window);
    const std::size_t from = std::max(prefaulted, size);
    if (want <= from) return;
    prefault_soon(data + from, want - from);
    prefaulted = want;
}

void Bytes::truncate(std::size_t n) {
    if (n < size_) size_ = n;
}

}  // namespace vurn
