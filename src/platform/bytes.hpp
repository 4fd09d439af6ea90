// The bytes of one captured stream. They live in a mapping of their own that
// grows in place (the kernel moves pages, not bytes), so capturing hundreds
// of megabytes neither copies them nor holds two buffers at once. A large
// stream gets address space for the whole output limit at once, and its
// pages are faulted in ahead of the writer by another thread.
//
// A copy shares the memory of what it copies (copy-on-write): the storage is
// counted, never written while more than one Bytes holds it, and let go when
// the last one does, on whichever thread that is. A call that would write
// into shared storage first gives this Bytes a storage of its own. Each Bytes
// has a size of its own, so a shorter view of a shared storage costs nothing.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace vurn {

class Bytes {
  public:
    Bytes() = default;
    Bytes(std::string_view text);
    Bytes(const std::string& text) : Bytes(std::string_view(text)) {}
    Bytes(const char* text) : Bytes(std::string_view(text)) {}
    Bytes(const Bytes& other);
    Bytes& operator=(const Bytes& other);
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    ~Bytes();

    // Bytes kept in shared memory (a memfd named `name`), so that once
    // sealed they can be given to children as their standard input. Copies
    // of them are ordinary bytes of their own: sealing a copy, or dropping
    // one, never touches the memfd.
    static Bytes shared(const char* name);
    // Ends the writing of shared bytes: the memory holds exactly them and
    // can no longer change. Returns the memfd (each open of it through
    // /proc/self/fd reads from the start), or -1 when the bytes are not
    // shared or the memory could not be sealed.
    int seal();
    int shared_fd() const;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }

    // Room for at least `n` more bytes after the end, to be written and then
    // taken in with commit.
    char* grow_tail(std::size_t n);
    void commit(std::size_t n);
    void append(std::string_view text);
    void truncate(std::size_t n);

    friend bool operator==(const Bytes& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const Bytes& b) { return os << b.view(); }

  private:
    struct Storage;

    void release() noexcept;
    void take_from(Bytes& other) noexcept;
    bool holds_alone() const;
    void make_own(std::size_t keep, std::size_t room);

    Storage* storage_ = nullptr;  // counted; null for empty bytes that never grew
    const char* data_ = nullptr;  // the storage's memory, kept here for reading
    std::size_t size_ = 0;
};

}  // namespace vurn
