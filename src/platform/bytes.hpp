// The bytes of one captured stream. They live in a mapping of their own that
// grows in place (the kernel moves pages, not bytes), so capturing hundreds
// of megabytes neither copies them nor holds two buffers at once. A large
// stream gets address space for the whole output limit at once, and its
// pages are faulted in ahead of the writer by another thread.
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
    // of them are ordinary bytes.
    static Bytes shared(const char* name);
    // Ends the writing of shared bytes: the memory holds exactly them and
    // can no longer change. Returns the memfd (each open of it through
    // /proc/self/fd reads from the start), or -1 when the bytes are not
    // shared or the memory could not be sealed.
    int seal();
    int shared_fd() const { return shared_fd_; }

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }

    // Room for at least `n` more bytes after the end, to be written and then
    // taken in with commit.
    char* grow_tail(std::size_t n);
    void commit(std::size_t n) { size_ += n; }
    void append(std::string_view text);
    void truncate(std::size_t n);

    friend bool operator==(const Bytes& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const Bytes& b) { return os << b.view(); }

private:
    void release();
    void take_from(Bytes& other) noexcept;
    void fault_in_ahead();
    void start_ahead();
    char* grow_shared(std::size_t capacity);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t prefaulted_ = 0;  // pages before this are faulted in, or asked to be
    bool large_ = false;  // reserved for the limit, faulted in ahead
    int shared_fd_ = -1;  // the memfd of shared bytes
    bool sealed_ = false;
};

}  // namespace vurn
