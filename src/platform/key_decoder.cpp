/*
 * Decodes terminal input one byte at a time. feed() first lets tick() flush whatever has expired,
 * then hands each byte to step(), which picks a handler by state_. A handler stores the byte,
 * completes a key and returns to Ground, or gives up the sequence, goes back to Ground and passes
 * the same byte to step() again. The free functions map complete sequences to events and touch no
 * decoder state. Single keys leave through emit(), which consumes the pending ESC prefix in alt_,
 * while pasted text gathers in paste_text_ until finish_paste(). now_ must be set before bytes are
 * stepped, because enter() copies it into since_.
 */
#include "platform/key_decoder.hpp"

#include <string_view>

namespace vurn {
namespace {

constexpr unsigned char k_esc = 0x1B;
constexpr char32_t k_replacement = 0xFFFD;
constexpr std::string_view k_paste_end = "[201~";  // after ESC

KeyEvent key(KeyCode code, std::uint8_t mods = 0) { return {code, 0, mods, KeyKind::Press}; }
KeyEvent chr(char32_t c, std::uint8_t mods = 0) { return {KeyCode::Char, c, mods, KeyKind::Press}; }
// The number of the function key travels in the character field, so F5 is code F with 5 in it.
KeyEvent fn(int n, std::uint8_t mods = 0) {
    return {KeyCode::F, static_cast<char32_t>(n), mods, KeyKind::Press};
}

// The three byte classes of a control sequence do not overlap, and ESC, other controls, 0x7F and
// bytes from 0x80 up belong to none of them. That is how csi_byte() notices that a sequence has
// been cut short.
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool is_param(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }

// A single byte below 0x80 other than ESC, on its own.
KeyEvent ascii_key(unsigned char b) {
    switch (b) {
        case 0x00:
            return chr(' ', k_control);
        case 0x08:
        case 0x7F:
            return key(KeyCode::Backspace);
        case 0x09:
            return key(KeyCode::Tab);
        case 0x0D:
            return key(KeyCode::Enter);
        default:
            break;
    }
    // 0x03 gives 'a' + 2, which is Control+'c'. Backspace, Tab and Enter fall in this range too,
    // so the switch has to pick them out first.
    if (b <= 0x1A) return chr(U'a' + (b - 1), k_control);
    // The index starts at 0x1C, so 0x1D picks ']' at index 1. ESC (0x1B) would index -1, which is
    // why ground() handles it before calling here.
    if (b < 0x20) return chr(U"\\]^_"[b - 0x1C], k_control);
    return chr(b);
}

// Parameters of a CSI or SS3 sequence: up to four fields separated by ';',
// each of up to three sub-fields separated by ':'.
struct Params {
    static constexpr int k_fields = 4;
    static constexpr int k_subs = 3;
    // Lies above 0x10FFFF, the largest value parse_params() accepts, so no parsed number can be
    // mistaken for an empty sub-field.
    static constexpr std::uint32_t k_absent = 0xFFFFFFFF;
    // Counts fields including empty ones: a lone ";" makes two, and only an empty string makes
    // zero. The array below has no values until parse_params() fills it, so readers test count
    // first.
    int count = 0;
    std::uint32_t v[k_fields][k_subs];

    // The sub-field, or `fallback` when it is absent or empty.
    std::uint32_t get(int field, int sub, std::uint32_t fallback) const {
        if (field >= count || v[field][sub] == k_absent) return fallback;
        return v[field][sub];
    }
    bool has(int field, int sub) const { return field < count && v[field][sub] != k_absent; }
};

// Digits, ';' and ':' only; values above 0x10FFFF are malformed.
bool parse_params(const unsigned char* s, std::size_t n, Params& p) {
    for (auto& field : p.v) {
        for (auto& sub : field) sub = Params::k_absent;
    }
    // Stays 0 if parsing fails below, so a rejected string reads as having no fields at all.
    p.count = 0;
    if (n == 0) return true;
    int field = 0;
    int sub = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b == ';') {
            // "1;5:3" fills v[0][0] = 1, v[1][0] = 5 and v[1][1] = 3 with a count of 2. A fourth
            // ';' would open a fifth field and rejects the whole string.
            if (++field >= Params::k_fields) return false;
            sub = 0;
        } else if (b == ':') {
            if (++sub >= Params::k_subs) return false;
        } else if (b >= '0' && b <= '9') {
            std::uint32_t& value = p.v[field][sub];
            // The first digit replaces the absent marker, so a written "0" is a present zero and
            // differs from an empty sub-field.
            if (value == Params::k_absent) value = 0;
            value = value * 10 + (b - '0');
            // Checked after every digit, so the largest product ever formed is 0x10FFFF * 10 + 9,
            // which fits in 32 bits however many digits follow.
            if (value > 0x10FFFF) return false;
        } else {
            return false;
        }
    }
    p.count = field + 1;
    return true;
}

// The modifier field (xterm: value - 1 is the bit set) and the kitty event
// type in its second sub-field. False when malformed.
bool modifiers(const Params& p, int field, std::uint8_t& mods, KeyKind& kind) {
    std::uint32_t m = p.get(field, 0, 1);
    // An explicit 0 is read like the default 1. Without this, m - 1 would wrap around and turn on
    // all three modifiers.
    if (m == 0) m = 1;
    if (m > 256) return false;
    // xterm's 5 leaves 4, its Control bit. The outputs may already be written when a later check
    // returns false, so callers must discard the key in that case.
    mods = static_cast<std::uint8_t>((m - 1) & (k_shift | k_alt | k_control));
    switch (p.get(field, 1, 1)) {
        case 1:
            kind = KeyKind::Press;
            break;
        case 2:
            kind = KeyKind::Repeat;
            break;
        case 3:
            kind = KeyKind::Release;
            break;
        default:
            return false;
    }
    return !p.has(field, 2);
}

// The key of a "n ~" sequence (also rxvt's n ^, n $, n @).
std::optional<KeyEvent> tilde_key(std::uint32_t n) {
    switch (n) {
        case 1:
        case 7:
            return key(KeyCode::Home);
        case 2:
            return key(KeyCode::Insert);
        case 3:
            return key(KeyCode::Delete);
        case 4:
        case 8:
            return key(KeyCode::End);
        case 5:
            return key(KeyCode::PageUp);
        case 6:
            return key(KeyCode::PageDown);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // 16 and 22 name no key here, so the offset grows by one after each gap: 15 is F5, 17
            // is F6, 21 is F10 and 23 is F11.
            return fn(static_cast<int>(n) - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return fn(static_cast<int>(n) - 11);
        case 23:
        case 24:
            return fn(static_cast<int>(n) - 12);
        default:
            return std::nullopt;
    }
}

// The key of a letter final, as CSI and SS3 share them.
std::optional<KeyEvent> letter_key(unsigned char f) {
    switch (f) {
        case 'A':
            return key(KeyCode::Up);
        case 'B':
            return key(KeyCode::Down);
        case 'C':
            return key(KeyCode::Right);
        case 'D':
            return key(KeyCode::Left);
        case 'H':
            return key(KeyCode::Home);
        case 'F':
            return key(KeyCode::End);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return fn(f - 'P' + 1);
        default:
            return std::nullopt;
    }
}

// rxvt: lower-case arrow letters.
std::optional<KeyCode> rxvt_arrow(unsigned char f) {
    // Returns a bare code because the modifier depends on the introducer: finish_csi() adds Shift,
    // finish_ss3() adds Control.
    switch (f) {
        case 'a':
            return KeyCode::Up;
        case 'b':
            return KeyCode::Down;
        case 'c':
            return KeyCode::Right;
        case 'd':
            return KeyCode::Left;
        default:
            return std::nullopt;
    }
}

// The SS3 keypad keys of application keypad mode.
std::optional<KeyEvent> keypad_key(unsigned char f) {
    switch (f) {
        case 'M':
            return key(KeyCode::Enter);
        case 'I':
            return key(KeyCode::Tab);
        case 'X':
            return chr('=');
        case 'j':
            return chr('*');
        case 'k':
            return chr('+');
        case 'l':
            return chr(',');
        case 'm':
            return chr('-');
        case 'n':
            return chr('.');
        case 'o':
            return chr('/');
        default:
            break;
    }
    // The ten letters run in digit order, so 'p' is '0' and 'y' is '9'.
    if (f >= 'p' && f <= 'y') return chr(U'0' + (f - 'p'));
    return std::nullopt;
}

// A key given by its code point (CSI u, modifyOtherKeys), `shifted` being
// kitty's shifted alternate when reported.
std::optional<KeyEvent> code_point_key(std::uint32_t code, std::optional<std::uint32_t> shifted,
                                       std::uint8_t mods, KeyKind kind) {
    KeyEvent e{KeyCode::Char, 0, mods, kind};
    switch (code) {
        case 9:
            // Shift is folded into BackTab and removed, so this event equals the one finish_csi()
            // makes from ESC [ Z. Other modifiers stay.
            if (mods & k_shift) {
                e.code = KeyCode::BackTab;
                e.mods &= ~k_shift;
            } else {
                e.code = KeyCode::Tab;
            }
            return e;
        case 13:
            // Keeps all modifiers, Shift included, so Shift+Enter stays distinct from plain Enter
            // when it is reported by code point.
            e.code = KeyCode::Enter;
            return e;
        case 27:
            e.code = KeyCode::Esc;
            return e;
        case 8:
        case 127:
            e.code = KeyCode::Backspace;
            return e;
        default:
            break;
    }
    auto printable = [](std::uint32_t c) {
        // Shuts out controls, surrogates and the private use area. The shifted alternate passes
        // the same test, and a bad one leaves the base character with k_shift still set.
        return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) &&
               !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xE000 && c <= 0xF8FF) && c <= 0x10FFFF;
    };
    // Kitty's functional keys live in the private use area; none are mapped.
    if (!printable(code)) return std::nullopt;
    e.ch = code;
    const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    if (letter && (mods & k_control)) {
        e.ch = code | 0x20;  // control letters are small, Shift stays a modifier
    } else if (letter && (mods & k_shift)) {
        // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41). The character now shows the Shift,
        // so the flag goes.
        e.ch = code & ~0x20u;
        e.mods &= ~k_shift;
    } else if ((mods & k_shift) && shifted && printable(*shifted)) {
        // What Shift makes of a non-letter depends on the keyboard layout, so it is used only when
        // reported: 49:33 with Shift gives '!' and no k_shift. Without a report, '1' keeps
        // k_shift.
        e.ch = *shifted;
        e.mods &= ~k_shift;
    }
    return e;
}

}  // namespace

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes, TimePoint now) {
    // Must run before the new bytes: an ESC at 0 ms and an 'a' fed at 30 ms give Esc and then 'a',
    // not Alt+'a'.
    std::vector<KeyEvent> out = tick(now);
    // tick() updates now_ only when something expired, so it is set here for every chunk.
    now_ = now;
    for (const char c : bytes) {
        // char may be signed. The cast keeps bytes from 0x80 up positive for the range comparisons
        // further on.
        step(static_cast<unsigned char>(c), out);
        if (in_paste_) paste_last_ = now;
    }
    return out;
}

std::vector<KeyEvent> KeyDecoder::tick(TimePoint now) {
    std::vector<KeyEvent> out;
    const auto due = deadline();
    // One flush is enough, since it leaves Ground with no paste open and deadline() then returns
    // nothing.
    if (due && now >= *due) {
        now_ = now;
        flush(out);
    }
    return out;
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::deadline() const noexcept {
    // Tested first, so an ESC or a partial character inside a paste waits for the long paste
    // timeout. An end marker split between two reads is thus still recognized.
    if (in_paste_) return paste_last_ + k_paste_timeout;
    if (state_ != State::Ground) return since_ + k_esc_timeout;
    return std::nullopt;
}

void KeyDecoder::emit(std::vector<KeyEvent>& out, KeyEvent event) {
    if (alt_) event.mods |= k_alt;
    // The prefix counts for one key only.
    alt_ = false;
    out.push_back(event);
}

void KeyDecoder::emit_char(std::vector<KeyEvent>& out, char32_t c) {
    if (c >= 0x80 && c < 0xA0) {  // C1 controls are no keys
        // The prefix belonged to the dropped character. Left set, it would add Alt to the next
        // key.
        alt_ = false;
        return;
    }
    // The UTF-8 states serve typed and pasted text alike, and this is where the two part.
    if (in_paste_) {
        paste_text_.push_back(c);
        return;
    }
    emit(out, chr(c));
}

void KeyDecoder::finish_paste(std::vector<KeyEvent>& out) {
    if (!paste_text_.empty()) {
        KeyEvent paste = key(KeyCode::Paste);
        paste.text = std::move(paste_text_);
        // Bypasses emit() because no prefix can be pending: alt_ is cleared when a paste opens,
        // and nothing sets it while the paste lasts.
        out.push_back(std::move(paste));
    }
    // A moved-from string may hold anything, so it is cleared for the next paste to start empty.
    paste_text_.clear();
    in_paste_ = false;
    paste_cr_ = false;
}

void KeyDecoder::enter(State s) {
    // Only the step out of Ground stamps the time. Moving on from Esc to Csi or Utf8 keeps the
    // first byte's time, so later bytes do not extend the wait.
    if (state_ == State::Ground) since_ = now_;
    state_ = s;
}

void KeyDecoder::reset() {
    state_ = State::Ground;
    // Because the prefix is cleared here, a key that should carry it has to be emitted before
    // reset(). The paste fields are left alone, so an open paste survives a false end marker.
    alt_ = false;
    seq_len_ = 0;
    count_ = 0;
}

bool KeyDecoder::seq_private() const { return seq_len_ > 0 && seq_[0] >= '<' && seq_[0] <= '?'; }

void KeyDecoder::step(unsigned char b, std::vector<KeyEvent>& out) {
    // Handlers pass a byte back to step() only after state_ has returned to Ground, and the Ground
    // handlers never call step(), so the recursion is one level deep.
    switch (state_) {
        case State::Ground:
            if (in_paste_) {
                paste_ground(b, out);
            } else {
                ground(b, out);
            }
            return;
        case State::Utf8:
            utf8_continue(b, out);
            return;
        case State::Esc:
            if (b == '[' || b == 'O') {
                seq_len_ = 0;
                // alt_ is left as it is, so ESC ESC [ D arrives at emit() with the prefix set and
                // becomes Alt+Left.
                state_ = b == '[' ? State::Csi : State::Ss3;
            } else if (b == k_esc) {
                if (!alt_) {
                    alt_ = true;  // ESC ESC: wait for what the second one starts
                } else {          // ESC ESC ESC: Alt+Esc, then a new ESC
                    emit(out, key(KeyCode::Esc));
                    // Passing through Ground makes enter() stamp since_ anew. Otherwise the third
                    // ESC would inherit the deadline of the first.
                    state_ = State::Ground;
                    enter(State::Esc);
                }
            } else if (alt_) {  // ESC ESC x: Alt+Esc, then x
                emit(out, key(KeyCode::Esc));
                state_ = State::Ground;
                step(b, out);
            } else {  // ESC x: x with Alt
                alt_ = true;
                // state_ is still Esc here, so a UTF-8 lead byte keeps the arrival time of the
                // ESC, and alt_ waits until the whole character is decoded.
                ground(b, out);
            }
            return;
        case State::Csi:
            csi_byte(b, out);
            return;
        case State::Ss3:
            ss3_byte(b, out);
            return;
        case State::LinuxFn:
            if (b >= 'A' && b <= 'E') {
                emit(out, fn(b - 'A' + 1));
                reset();
            } else if (b >= 0x20 && b <= 0x7E) {
                reset();
            } else {
                reset();
                step(b, out);
            }
            return;
        case State::Mouse:
            if (b >= 0x20) {
                // count_ starts at 3, so the third report byte returns to Ground.
                if (--count_ == 0) reset();
            } else {  // no report byte is below 0x20: a key cut it short
                reset();
                step(b, out);
            }
            return;
        case State::Skip:
            if (is_param(b) || is_intermediate(b)) return;
            reset();
            // A final byte is swallowed as the end of the skipped sequence. Anything else, such as
            // a new ESC, starts over as a key of its own.
            if (!is_final(b)) step(b, out);
            return;
        case State::PasteEsc:
            // count_ is at most 4 here, because matching the fifth character closes the paste at
            // once.
            if (static_cast<char>(b) == k_paste_end[count_]) {
                if (++count_ == k_paste_end.size()) {
                    reset();
                    finish_paste(out);
                }
                return;
            }
            // Not the end marker: the ESC is dropped, the text after it kept.
            for (std::size_t i = 0; i < count_; ++i) emit_char(out, k_paste_end[i]);
            // The matched part must be replayed before this clears count_. For ESC [ 2 x the text
            // gains "[2" from the loop and 'x' from step(). If b is itself an ESC, a new match
            // begins.
            reset();
            step(b, out);
            return;
    }
}

void KeyDecoder::ground(unsigned char b, std::vector<KeyEvent>& out) {
    if (b == k_esc) {
        enter(State::Esc);
    } else if (b < 0x80) {
        // Needed when the call came from Esc, where state_ has not yet been reset.
        state_ = State::Ground;
        emit(out, ascii_key(b));
    } else {
        utf8_start(b, out);
    }
}

void KeyDecoder::paste_ground(unsigned char b, std::vector<KeyEvent>& out) {
    const bool after_cr = paste_cr_;
    // Updated for every byte seen here, so only an LF directly after a CR counts as its pair. CR
    // LF gives one space, since the LF falls through to the dropped controls, while LF LF gives
    // two.
    paste_cr_ = b == '\r';
    if (b == k_esc) {
        count_ = 0;
        enter(State::PasteEsc);
    } else if (b == '\r' || b == '\t' || (b == '\n' && !after_cr)) {
        emit_char(out, ' ');
    } else if (b < 0x20 || b == 0x7F) {
        // other control characters in pasted text are dropped
    } else if (b < 0x80) {
        emit_char(out, b);
    } else {
        utf8_start(b, out);
    }
}

void KeyDecoder::utf8_start(unsigned char b, std::vector<KeyEvent>& out) {
    // These bounds hold for the next byte only. utf8_continue() widens them again after the first
    // continuation byte.
    utf8_lo_ = 0x80;
    utf8_hi_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        utf8_need_ = 1;
        utf8_cp_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        utf8_need_ = 2;
        utf8_cp_ = b & 0x0F;
        if (b == 0xE0) utf8_lo_ = 0xA0;  // no overlong forms
        if (b == 0xED) utf8_hi_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        utf8_need_ = 3;
        utf8_cp_ = b & 0x07;
        if (b == 0xF0) utf8_lo_ = 0x90;  // no overlong forms
        if (b == 0xF4) utf8_hi_ = 0x8F;  // nothing above U+10FFFF
    } else {                             // a continuation byte, C0, C1 or F5..FF: never a lead
        state_ = State::Ground;
        emit_char(out, k_replacement);
        return;
    }
    enter(State::Utf8);
}

void KeyDecoder::utf8_continue(unsigned char b, std::vector<KeyEvent>& out) {
    // The narrowed bounds reject a bad pair at its second byte: E0 80 80 gives three replacement
    // characters, one for the lead and one for each stray byte.
    if (b < utf8_lo_ || b > utf8_hi_) {  // truncated: U+FFFD, then b afresh
        state_ = State::Ground;
        emit_char(out, k_replacement);
        step(b, out);
        return;
    }
    // E2 82 AC starts with 0x02, becomes 0x82 and then 0x20AC, six bits at a time.
    utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
    utf8_lo_ = 0x80;
    utf8_hi_ = 0xBF;
    if (--utf8_need_ == 0) {
        state_ = State::Ground;
        emit_char(out, utf8_cp_);
    }
}

void KeyDecoder::csi_byte(unsigned char b, std::vector<KeyEvent>& out) {
    // rxvt ends sequences with '$' (Shift), which ECMA-48 counts as an
    // intermediate byte; it stays one only in private (query) replies.
    const bool ends = is_final(b) || (b == '$' && !seq_private());
    // In ESC [ 3 $ the '$' ends the sequence as Shift+Delete. After a leading '?', as in ESC [ ? 1
    // $ y, it is stored and the reply runs on to its 'y'.
    if (!ends && (is_param(b) || is_intermediate(b))) {
        // Tested before the write, so the 33rd byte switches to Skip instead of running past the
        // end of seq_.
        if (seq_len_ == k_max_sequence) {
            alt_ = false;
            seq_len_ = 0;
            state_ = State::Skip;
        } else {
            seq_[seq_len_++] = b;
        }
        return;
    }
    if (ends) {
        // '[' and 'M' have these meanings only directly after ESC [. With parameters in between,
        // as in ESC [ < ... M, the sequence goes to finish_csi().
        if (seq_len_ == 0 && b == '[') {
            state_ = State::LinuxFn;
        } else if (seq_len_ == 0 && b == 'M') {
            count_ = 3;
            state_ = State::Mouse;
        } else {
            finish_csi(b, out);
        }
        return;
    }
    // A byte no sequence contains: ESC [ alone was Alt+'['; anything longer
    // is dropped. Then the byte is decoded afresh.
    if (seq_len_ == 0) {
        alt_ = true;
        emit(out, chr('['));
    }
    reset();
    step(b, out);
}

void KeyDecoder::ss3_byte(unsigned char b, std::vector<KeyEvent>& out) {
    // Private markers and ':' are not collected, so finish_ss3() needs no private check.
    if ((b >= '0' && b <= '9') || b == ';') {
        if (seq_len_ == k_max_sequence) {
            alt_ = false;
            seq_len_ = 0;
            // The Skip state serves over-long SS3 sequences as well as CSI ones.
            state_ = State::Skip;
        } else {
            seq_[seq_len_++] = b;
        }
        return;
    }
    if (is_final(b)) {
        finish_ss3(b, out);
        return;
    }
    if (seq_len_ == 0) {  // ESC O alone was Alt+'O'
        alt_ = true;
        emit(out, chr('O'));
    }
    reset();
    step(b, out);
}

void KeyDecoder::finish_csi(unsigned char f, std::vector<KeyEvent>& out) {
    std::optional<KeyEvent> result;
    Params p;
    // A private sequence is not parsed at all and p stays unfilled, so the code that reads p sits
    // under the test of plain.
    const bool plain = !seq_private() && parse_params(seq_.data(), seq_len_, p);
    std::uint8_t mods = 0;
    KeyKind kind = KeyKind::Press;
    // Reads mods and kind by reference, so modifiers() has to run before this is called.
    auto with = [&](std::optional<KeyEvent> e) -> std::optional<KeyEvent> {
        if (!e) return e;
        e->mods |= mods;
        e->kind = kind;
        return e;
    };
    // Letter finals: no parameter, the modifier alone (ESC [ 5 D, old
    // xterm), or 1 ; modifier.
    auto letter_mods = [&]() {
        if (p.count == 0) return true;
        if (p.count == 1) return modifiers(p, 0, mods, kind);
        // ESC [ 1 ; 5 C is Ctrl+Right. A first field other than 1 fails, so a cursor report such
        // as ESC [ 12 ; 40 R is dropped and not taken for F3.
        return p.count == 2 && p.get(0, 0, 1) == 1 && !p.has(0, 1) && modifiers(p, 1, mods, kind);
    };
    if (plain) {
        switch (f) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'H':
            case 'F':
            case 'P':
            case 'Q':
            case 'R':
            case 'S':
                if (letter_mods()) result = with(letter_key(f));
                break;
            case 'Z':
                if (letter_mods()) {
                    result = with(key(KeyCode::BackTab));
                    // BackTab already means Shift+Tab, so ESC [ 1 ; 2 Z and ESC [ Z give the same
                    // event.
                    result->mods &= ~k_shift;
                }
                break;
            case 'a':
            case 'b':
            case 'c':
            case 'd':
                // rxvt_arrow() knows all four letters of these labels, so the dereference finds a
                // value.
                if (p.count == 0) result = key(*rxvt_arrow(f), k_shift);
                break;
            case '~': {
                const std::uint32_t n = p.get(0, 0, 0);
                if (p.has(0, 1)) break;
                if (n == 200 && p.count == 1) {
                    // Clears the sequence and any ESC prefix before the paste opens. The early
                    // return skips the emit below, since the start marker is no key.
                    reset();
                    in_paste_ = true;
                    paste_cr_ = false;
                    paste_last_ = now_;
                    return;
                }
                if (n == 27 && p.count == 3) {  // xterm modifyOtherKeys
                    // The order is 27 ; modifier ; code, so ESC [ 27 ; 5 ; 105 ~ is Ctrl+'i',
                    // which as a raw byte would be Tab. A missing code reads as 0, which is not
                    // printable and gives no key.
                    if (modifiers(p, 1, mods, kind) && !p.has(2, 1)) {
                        result = code_point_key(p.get(2, 0, 0), std::nullopt, mods, kind);
                    }
                } else if (p.count == 1 || (p.count == 2 && modifiers(p, 1, mods, kind))) {
                    // A stray ESC [ 201 ~ outside a paste also comes here and maps to no key.
                    result = with(tilde_key(n));
                }
                break;
            }
            case '^':
            case '$':
            case '@':
                if (p.count == 1 && !p.has(0, 1)) {
                    // ESC [ 5 ^ is Ctrl+PageUp, ESC [ 5 $ is Shift+PageUp and ESC [ 5 @ has both
                    // modifiers.
                    mods = f == '^' ? k_control : f == '$' ? k_shift : k_control | k_shift;
                    result = with(tilde_key(p.get(0, 0, 0)));
                }
                break;
            case 'u': {  // CSI code[:shifted[:base]] [; mods[:event] [; text]] u
                if (p.count == 0 || !p.has(0, 0)) break;
                // ESC [ 97 ; 5 : 3 u is the release of Ctrl+'a'. With one field, the defaults of
                // no modifiers and a press remain.
                if (p.count >= 2 && !modifiers(p, 1, mods, kind)) break;
                std::optional<std::uint32_t> shifted;
                if (p.has(0, 1)) shifted = p.get(0, 1, 0);
                result = code_point_key(p.get(0, 0, 0), shifted, mods, kind);
                break;
            }
            default:
                break;  // focus, mouse, reports and the unknown
        }
    }
    // Comes before reset(), which would clear the prefix that emit() adds. Without a result,
    // reset() drops the prefix together with the sequence.
    if (result) emit(out, *result);
    reset();
}

void KeyDecoder::finish_ss3(unsigned char f, std::vector<KeyEvent>& out) {
    std::optional<KeyEvent> result;
    Params p;
    std::uint8_t mods = 0;
    KeyKind kind = KeyKind::Press;
    const bool ok = parse_params(seq_.data(), seq_len_, p) &&
                    (p.count == 0 || (p.count == 1 && modifiers(p, 0, mods, kind)) ||
                     (p.count == 2 && p.get(0, 0, 1) == 1 && modifiers(p, 1, mods, kind)));
    if (ok) {
        if (auto arrow = rxvt_arrow(f)) {
            // These arrows take no parameters. With any present the sequence gives no key.
            if (p.count == 0) result = key(*arrow, k_control);
        } else {
            result = letter_key(f);
            // The two tables share no letter, so the order of the lookups does not affect the
            // result.
            if (!result) result = keypad_key(f);
            if (result) {
                result->mods |= mods;
                result->kind = kind;
            }
        }
    }
    if (result) emit(out, *result);
    reset();
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
    switch (state_) {
        case State::Ground:
            break;
        case State::Esc:
            // After ESC ESC the prefix is set, so emit() makes this Alt+Esc.
            emit(out, key(KeyCode::Esc));
            break;
        case State::Utf8:
            // With a paste open this joins the pasted text, and so does the partial marker below.
            emit_char(out, k_replacement);
            break;
        case State::Csi:
        case State::Ss3:
            if (seq_len_ == 0) {  // ESC [ or ESC O and nothing after it
                alt_ = true;
                emit(out, chr(state_ == State::Csi ? '[' : 'O'));
            }
            break;
        case State::PasteEsc:
            for (std::size_t i = 0; i < count_; ++i) emit_char(out, k_paste_end[i]);
            break;
        case State::LinuxFn:
        case State::Mouse:
        case State::Skip:
            break;  // unfinished sequences are dropped
    }
    reset();
    // Comes last, so that text added in the switch above is still part of the event.
    if (in_paste_) finish_paste(out);
}

}  // namespace vurn
