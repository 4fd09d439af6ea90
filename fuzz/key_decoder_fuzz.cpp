// libFuzzer target for the key decoder, built by fuzz/CMakeLists.txt in a
// clang tree configured with VURN_FUZZ:
//
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DVURN_FUZZ=ON
//   cmake --build build/fuzz --target vurn_fuzz_targets
//   build/fuzz/fuzz/key_decoder_fuzz -max_total_time=30
//
// The input is a series of chunks, each a header byte and up to 31 bytes:
// the header's low five bits give the length, its top three bits how much
// time passes before the chunk (around both timeouts). Three decoders get the
// same bytes at the same times: one chunk by chunk, one byte by byte, and one
// with a tick() before each chunk. They must give the same events, every
// event must be well formed, the buffer bounded, and the deadline ahead of
// the clock; a final tick long after must leave nothing pending.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.hpp"

namespace {

using vurn::KeyCode;
using vurn::KeyDecoder;
using vurn::KeyEvent;
using vurn::KeyKind;
using namespace std::chrono_literals;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void check_text_char(char32_t c) {
    check(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF), "scalar value");
    check(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0), "no control characters");
}

void check_event(const KeyEvent& e) {
    check(e.code != KeyCode::Unknown && e.code <= KeyCode::Paste, "key code");
    check((e.mods & ~(vurn::k_shift | vurn::k_alt | vurn::k_control)) == 0, "modifier bits");
    check(e.kind == KeyKind::Press || e.kind == KeyKind::Repeat || e.kind == KeyKind::Release,
          "key kind");
    check(e.code == KeyCode::Paste ? !e.text.empty() : e.text.empty(), "text only for a paste");
    for (const char32_t c : e.text) check_text_char(c);
    if (e.code == KeyCode::Char) {
        check_text_char(e.ch);
    } else if (e.code == KeyCode::F) {
        check(e.ch >= 1 && e.ch <= 12, "function key number");
    } else {
        check(e.ch == 0, "ch only for Char and F");
    }
}

void check_state(const KeyDecoder& d, KeyDecoder::TimePoint now) {
    check(d.buffered_bytes() <= KeyDecoder::k_max_sequence, "buffer bounded");
    check(d.has_pending() == d.deadline().has_value(), "pending iff deadline");
    check(!d.deadline() || *d.deadline() > now, "deadline ahead of the clock");
    if (d.in_paste()) check(d.has_pending(), "an open paste is pending");
}

void append(std::vector<KeyEvent>& to, const std::vector<KeyEvent>& from) {
    for (const auto& e : from) check_event(e);
    to.insert(to.end(), from.begin(), from.end());
}

constexpr std::chrono::milliseconds k_steps[8] = {0ms, 1ms, 10ms, 24ms, 25ms, 26ms, 999ms, 1001ms};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder whole, bytewise, ticked;
    std::vector<KeyEvent> a, b, c;
    auto now = KeyDecoder::TimePoint{} + 1h;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t header = data[i++];
        now += k_steps[header >> 5];
        const std::size_t n = std::min<std::size_t>(header & 0x1F, size - i);
        const std::string_view chunk(reinterpret_cast<const char*>(data + i), n);
        i += n;

        append(a, whole.feed(chunk, now));
        check_state(whole, now);
        for (const char byte : chunk) {
            append(b, bytewise.feed(std::string_view(&byte, 1), now));
            check_state(bytewise, now);
        }
        if (chunk.empty()) append(b, bytewise.feed({}, now));
        append(c, ticked.tick(now));
        check_state(ticked, now);
        append(c, ticked.feed(chunk, now));
        check_state(ticked, now);
    }
    now += 1h;
    for (KeyDecoder* d : {&whole, &bytewise, &ticked}) {
        std::vector<KeyEvent>& out = d == &whole ? a : d == &bytewise ? b : c;
        append(out, d->tick(now));
        check(!d->has_pending() && !d->in_paste(), "nothing pending after a long silence");
        check(d->buffered_bytes() == 0, "buffer empty after a long silence");
    }
    check(a == b, "byte by byte gives the same events");
    check(a == c, "tick before feed changes nothing");
    return 0;
}
