// Turns the raw bytes read from the terminal (in raw mode) into key events.
//
// The decoder is a pure state machine over bytes and the times they were
// read: it reads no clock, touches no terminal and has no globals. The main
// loop feeds every chunk it reads together with the time of the read, and
// when nothing arrives it calls tick() once deadline() has passed:
//
//     auto wait = decoder.deadline();      // poll() no longer than this
//     ... if bytes: handle(decoder.feed(bytes, now));
//     ... else:     handle(decoder.tick(now));
//
// Feeding a chunk at once or byte by byte (at the same time) gives the same
// events.
//
// What comes out:
// - UTF-8 text, also split across feed calls, as KeyCode::Char. Each invalid
//   or truncated sequence (its maximal subpart, as in unicode.hpp) gives one
//   U+FFFD. C1 control characters (U+0080..U+009F) are dropped.
// - C0 bytes: 0x09 Tab (Ctrl+I is the same byte, so it is Tab), 0x0D
//   Enter, 0x08 and 0x7F Backspace (terminals send either for Backspace),
//   0x00 Control+' ', 0x01..0x1A Control+'a'..'z' (0x0A is Ctrl+J: in raw
//   mode Enter sends 0x0D), 0x1C..0x1F Control+'\\' ']' '^' '_'. Control
//   letters are always small letters.
// - Char keys have Shift applied (ch = 'A', no k_shift), except together with
//   Control, where letters stay small and k_shift is kept.
// - ESC before a key adds k_alt to it (ESC a, ESC DEL, ESC ESC [ D ...).
//   ESC ESC is Alt+Esc, unless a '[' or 'O' follows (then it is Alt plus
//   that sequence); ESC ESC x is Alt+Esc followed by x.
// - A lone ESC is Esc only once k_esc_timeout has passed since it arrived.
//   The timeout runs from the first byte of whatever is pending, is not
//   pushed back by later bytes, and is applied by feed() as well as tick():
//   bytes fed after it are a new key. On expiry, ESC gives Esc, ESC ESC
//   Alt+Esc, ESC [ Alt+'[', ESC O Alt+'O' (Alt+Shift+o), a truncated UTF-8
//   character U+FFFD, and any longer unfinished sequence nothing.
// - CSI (ESC [) and SS3 (ESC O) sequences of xterm, tmux, screen, rxvt and
//   the Linux console, with the xterm modifier parameter (value - 1 is the
//   set of k_shift, k_alt, k_control; higher bits are ignored), rxvt's
//   ^ $ @ finals and Shift/Control arrows, the keypad in application mode,
//   CSI u (kitty; also its press/repeat/release sub-parameter) and xterm's
//   modifyOtherKeys (ESC [ 27 ; m ; code ~).
// - Unknown, malformed and unwanted sequences (focus, mouse, cursor and
//   device reports) are dropped whole and never leak as characters. A byte
//   that cannot continue a sequence ends it (the sequence is dropped) and is
//   then decoded afresh. Parameters longer than k_max_sequence bytes are not
//   kept: the rest of that sequence is skipped up to its final byte. X10
//   mouse reports (ESC [ M) are taken as exactly three bytes after the M.
// - Bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~): the content arrives as
//   one KeyCode::Paste event holding the text, once the paste has ended;
//   never as Enter, Tab or commands. CR, LF and CRLF each become one ' ',
//   Tab a ' '; other control characters and any ESC that does not end the
//   paste are dropped (the text after such an ESC is kept). An empty paste
//   gives no event. A paste that sees no byte for k_paste_timeout is taken
//   as ended, so a lost end marker cannot trap the keyboard.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_event.hpp"

namespace vurn {

class KeyDecoder {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds k_esc_timeout{25};
    static constexpr std::chrono::milliseconds k_paste_timeout{1000};
    // Most parameter and intermediate bytes one sequence keeps.
    static constexpr std::size_t k_max_sequence = 32;

    // Decodes `bytes`, read at `now`. What had expired by `now` is flushed
    // first, as tick(now) would. Events of complete keys are returned; the
    // start of an unfinished one is kept.
    std::vector<KeyEvent> feed(std::string_view bytes, TimePoint now);

    // Flushes what is pending if its deadline is at or before `now`.
    std::vector<KeyEvent> tick(TimePoint now);

    // Whether bytes are held back (or a paste is open), waiting for more.
    bool has_pending() const noexcept { return deadline().has_value(); }

    // When tick() will flush the pending state; none when nothing is pending.
    std::optional<TimePoint> deadline() const noexcept;

    // Whether a bracketed paste is open.
    bool in_paste() const noexcept { return in_paste_; }

    // Sequence bytes held; never above k_max_sequence.
    std::size_t buffered_bytes() const noexcept { return seq_len_; }

  private:
    enum class State : std::uint8_t {
        Ground,    // between keys
        Utf8,      // inside a multi-byte character
        Esc,       // after ESC (alt_: after ESC ESC)
        Csi,       // after ESC [, collecting parameters in seq_
        Ss3,       // after ESC O, collecting parameters in seq_
        LinuxFn,   // after ESC [ [
        Mouse,     // after ESC [ M, count_ report bytes to go
        Skip,      // inside an over-long CSI, skipping to its final byte
        PasteEsc,  // inside a paste, count_ bytes of "[201~" matched after ESC
    };

    void step(unsigned char b, std::vector<KeyEvent>& out);
    void ground(unsigned char b, std::vector<KeyEvent>& out);
    void paste_ground(unsigned char b, std::vector<KeyEvent>& out);
    void utf8_start(unsigned char b, std::vector<KeyEvent>& out);
    void utf8_continue(unsigned char b, std::vector<KeyEvent>& out);
    void csi_byte(unsigned char b, std::vector<KeyEvent>& out);
    void ss3_byte(unsigned char b, std::vector<KeyEvent>& out);
    void finish_csi(unsigned char final_byte, std::vector<KeyEvent>& out);
    void finish_ss3(unsigned char final_byte, std::vector<KeyEvent>& out);
    void flush(std::vector<KeyEvent>& out);
    void finish_paste(std::vector<KeyEvent>& out);

    void emit(std::vector<KeyEvent>& out, KeyEvent event);
    void emit_char(std::vector<KeyEvent>& out, char32_t c);
    void enter(State s);
    void reset();
    bool seq_private() const;

    State state_ = State::Ground;
    bool alt_ = false;        // an ESC prefix applies to the key being decoded
    bool in_paste_ = false;   // between ESC [ 200 ~ and ESC [ 201 ~
    bool paste_cr_ = false;   // the last pasted byte was CR
    std::uint8_t count_ = 0;  // Mouse: bytes to go; PasteEsc: bytes matched
    std::uint8_t utf8_need_ = 0;
    unsigned char utf8_lo_ = 0;
    unsigned char utf8_hi_ = 0;
    char32_t utf8_cp_ = 0;
    std::uint8_t seq_len_ = 0;
    std::array<unsigned char, k_max_sequence> seq_{};
    std::u32string paste_text_;  // what the open paste has brought so far
    TimePoint now_{};         // the time of the bytes being decoded
    TimePoint since_{};       // when the pending key's first byte arrived
    TimePoint paste_last_{};  // when the last byte of the open paste arrived
};

}  // namespace vurn
