/*
 * Checks KeyDecoder by feeding it bytes at made-up times and comparing the key events that feed
 * and tick give back. One table of byte strings and expected keys is run whole, byte by byte,
 * split in two at each place, and joined into one stream. The tests after it choose the times
 * themselves, to pin down the Esc and paste timeouts, the bound on the buffer, and characters or
 * markers cut across feeds. Time enters only as an argument, so no test sleeps or depends on the
 * speed of the machine.
 */
#include "platform/key_decoder.hpp"
#include "platform/unicode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Time = KeyDecoder::TimePoint;

// Adjacent literals keep "\x1b" from swallowing the hex digits after it.
#define ESC "\x1b"

// A fixed instant instead of the current time, so that deadlines can be compared exactly, as in t0
// + 25ms.
const Time t0 = Time{} + 1h;

// Single bits (1, 2 and 4), so that rows can join them: ctrl | alt is 6, which the xterm parameter
// carries as 7.
constexpr std::uint8_t shift = k_shift;
constexpr std::uint8_t alt = k_alt;
constexpr std::uint8_t ctrl = k_control;

// Leaves ch at 0 and text empty. Both matter, because events are compared field by field.
KeyEvent key(KeyCode code, std::uint8_t mods = 0) { return {code, 0, mods, KeyKind::Press}; }
KeyEvent ch(char32_t c, std::uint8_t mods = 0) { return {KeyCode::Char, c, mods, KeyKind::Press}; }
// The text is the only thing set besides the code; ch and mods stay 0, as the comparison expects
// of a paste.
KeyEvent paste(std::u32string text) {
    KeyEvent e = key(KeyCode::Paste);
    e.text = std::move(text);
    return e;
}
// The number goes into ch as a number, not as a digit character: fn(5) holds 5, not '5'.
KeyEvent fn(int n, std::uint8_t mods = 0) {
    return {KeyCode::F, static_cast<char32_t>(n), mods, KeyKind::Press};
}
// Works on its own copy, so it can wrap the other builders: kind(ch('a'), KeyKind::Release).
KeyEvent kind(KeyEvent e, KeyKind k) {
    e.kind = k;
    return e;
}

// Char, F and Paste get no short name here, since they carry a value and are built by ch, fn and
// paste.
constexpr KeyCode Up = KeyCode::Up, Down = KeyCode::Down, Left = KeyCode::Left,
                  Right = KeyCode::Right, Home = KeyCode::Home, End = KeyCode::End,
                  Insert = KeyCode::Insert, Delete = KeyCode::Delete, PageUp = KeyCode::PageUp,
                  PageDown = KeyCode::PageDown, Tab = KeyCode::Tab, BackTab = KeyCode::BackTab,
                  Enter = KeyCode::Enter, Backspace = KeyCode::Backspace, Esc = KeyCode::Esc;

// Readable form for failure messages: "C-A-Left", "'a'", "U+00E9", "F5".
std::string describe(const KeyEvent& e) {
    // Indexed by the numeric value of KeyCode, so the names must keep the order of its
    // enumerators. One added there needs its name at the same place here, or later codes get the
    // wrong name and the last one reads past the end.
    static const char* const names[] = {
        "Char",   "Backspace", "Enter", "Left",    "Right",  "Up",     "Down", "Home", "End",
        "PageUp", "PageDown",  "Tab",   "BackTab", "Delete", "Insert", "F",    "Esc",  "Paste", "Unknown"};
    std::string s;
    if (e.mods & ctrl) s += "C-";
    if (e.mods & alt) s += "A-";
    if (e.mods & shift) s += "S-";
    if (e.code == KeyCode::Char) {
        if (e.ch >= 0x20 && e.ch < 0x7F) {
            s += '\'';
            s += static_cast<char>(e.ch);
            s += '\'';
        } else {
            // Four digits are a minimum, not a limit: 0xE9 gives "U+00E9" and 0x1F600 gives
            // "U+1F600". Even eight digits fit in the buffer, with the prefix and the final NUL.
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(e.ch));
            s += buf;
        }
    } else {
        s += names[static_cast<int>(e.code)];
        if (e.code == KeyCode::F)
            s += std::to_string(e.ch);
        else if (e.code == KeyCode::Paste)
            s += "(\"" + encode_utf8(e.text) + "\")";
        else if (e.ch != 0)
            s += "(ch=" + std::to_string(e.ch) + ")";
    }
    // Shows a modifier bit that has no letter, so that two events differing only there do not read
    // alike. The whole value is printed: Left with mods 12 gives "C-Left(mods=12)".
    if (e.mods & ~(ctrl | alt | shift)) s += "(mods=" + std::to_string(e.mods) + ")";
    // A plain press adds nothing, which keeps the common case short.
    if (e.kind == KeyKind::Repeat) s += "/repeat";
    if (e.kind == KeyKind::Release) s += "/release";
    return s;
}

// The size test puts a space before each event but the first, as only the bracket is there at that
// point: no events give "[]", two give "[Up 'a']".
std::string describe(const std::vector<KeyEvent>& events) {
    std::string s = "[";
    for (const auto& e : events) s += (s.size() > 1 ? " " : "") + describe(e);
    return s + "]";
}

// Makes the bytes of a row readable in a failure trace: the Up sequence shows as \e[A. A backslash
// in the input is not marked, so the result is for reading and cannot be turned back into bytes.
std::string escaped(const std::string& bytes) {
    std::string s;
    // Has to be unsigned: where char is signed, 0xC3 would be negative and print as ffffffc3, cut
    // short by the small buffer.
    for (const unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "\\e";
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

// The two must be different vectors, as a vector cannot insert a range of its own elements.
void append(std::vector<KeyEvent>& to, const std::vector<KeyEvent>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// EXPECT_KEYS(events, {key(Up), ch('a')}): variadic, for the commas in braces.
#define EXPECT_KEYS(got, ...)                            \
    do {                                                 \
        const std::vector<KeyEvent> got_ = (got);        \
        const std::vector<KeyEvent> want_ = __VA_ARGS__; \
        EXPECT_EQ(describe(got_), describe(want_));      \
        EXPECT_TRUE(got_ == want_);                      \
    } while (0)

// One row of the table: bytes that arrive together, and the keys they must give, counting both
// those from feeding and those from the timeout.
struct Case {
    // Rows with a NUL byte need the s suffix on the literal; without it the string would end
    // before the NUL.
    std::string bytes;
    // In order. An empty list means that the bytes are consumed without giving a key.
    std::vector<KeyEvent> keys;
    // The last key (or the dropping of an unfinished sequence) needs the
    // Esc timeout; otherwise feeding alone delivers all and leaves nothing.
    bool waits = false;
};

// Built on first use and shared by the table tests. In the modifier rows the parameter is the bits
// plus one: in "[1;6H" the 6 stands for 5, which is ctrl (4) and shift (1).
const std::vector<Case>& table() {
    static const std::vector<Case> cases = {
        // Printable text, UTF-8 of every length.
        {"a", {ch('a')}},
        {"Z", {ch('Z')}},
        {" ~", {ch(' '), ch('~')}},
        {"\xc3\xa9", {ch(U'é')}},
        {"\xe2\x82\xac", {ch(U'€')}},
        {"\xf0\x9f\x98\x80", {ch(U'😀')}},
        {"\xe6\x97\xa5\xe6\x9c\xac", {ch(U'日'), ch(U'本')}},
        // Invalid UTF-8: one U+FFFD per maximal subpart, then afresh.
        {"\xff", {ch(0xFFFD)}},
        {"\x80z", {ch(0xFFFD), ch('z')}},
        {"\xc0\xaf", {ch(0xFFFD), ch(0xFFFD)}},
        {"\xe2\x82z", {ch(0xFFFD), ch('z')}},
        {"\xed\xa0\x80", {ch(0xFFFD), ch(0xFFFD), ch(0xFFFD)}},
        {"\xf4\x90\x80\x80", {ch(0xFFFD), ch(0xFFFD), ch(0xFFFD), ch(0xFFFD)}},
        {"\xe2\x82" ESC "[A", {ch(0xFFFD), key(Up)}},
        {"\xe2\x82", {ch(0xFFFD)}, true},
        {"\xc2\x85", {}},  // C1 control (NEL): no key
        // C0 controls.
        {"\x01", {ch('a', ctrl)}},
        {"\x03", {ch('c', ctrl)}},
        {"\x1a", {ch('z', ctrl)}},
        {"\x00"s, {ch(' ', ctrl)}},
        {"\x1c\x1d\x1e\x1f", {ch('\\', ctrl), ch(']', ctrl), ch('^', ctrl), ch('_', ctrl)}},
        {"\t", {key(Tab)}},
        {"\r", {key(Enter)}},
        {"\n", {ch('j', ctrl)}},  // Ctrl+J: Enter sends CR in raw mode
        {"\x7f", {key(Backspace)}},
        {"\x08", {key(Backspace)}},
        // ESC as Alt prefix, and its timeouts.
        {ESC, {key(Esc)}, true},
        {ESC "a", {ch('a', alt)}},
        {ESC "A", {ch('A', alt)}},
        {ESC " ", {ch(' ', alt)}},
        {ESC "\x7f", {key(Backspace, alt)}},
        {ESC "\x01", {ch('a', ctrl | alt)}},
        {ESC "\x00"s, {ch(' ', ctrl | alt)}},
        {ESC "\r", {key(Enter, alt)}},
        {ESC "\t", {key(Tab, alt)}},
        {ESC "\xc3\xa9", {ch(U'é', alt)}},
        {ESC ESC, {key(Esc, alt)}, true},
        {ESC ESC "x", {key(Esc, alt), ch('x')}},
        {ESC ESC ESC, {key(Esc, alt), key(Esc)}, true},
        {ESC "[", {ch('[', alt)}, true},
        {ESC "O", {ch('O', alt)}, true},
        {ESC "[\r", {ch('[', alt), key(Enter)}},
        {ESC "O\x7f", {ch('O', alt), key(Backspace)}},
        // Arrows, CSI and SS3.
        {ESC "[A" ESC "[B" ESC "[C" ESC "[D", {key(Up), key(Down), key(Right), key(Left)}},
        {ESC "OA" ESC "OB" ESC "OC" ESC "OD", {key(Up), key(Down), key(Right), key(Left)}},
        // Home and End in all their forms.
        {ESC "[H" ESC "OH" ESC "[1~" ESC "[7~", {key(Home), key(Home), key(Home), key(Home)}},
        {ESC "[F" ESC "OF" ESC "[4~" ESC "[8~", {key(End), key(End), key(End), key(End)}},
        // The editing block.
        {ESC "[2~", {key(Insert)}},
        {ESC "[3~", {key(Delete)}},
        {ESC "[5~", {key(PageUp)}},
        {ESC "[6~", {key(PageDown)}},
        {ESC "[Z", {key(BackTab)}},
        // Function keys.
        {ESC "OP" ESC "OQ" ESC "OR" ESC "OS", {fn(1), fn(2), fn(3), fn(4)}},
        {ESC "[11~" ESC "[12~" ESC "[13~" ESC "[14~" ESC "[15~",
         {fn(1), fn(2), fn(3), fn(4), fn(5)}},
        {ESC "[17~" ESC "[18~" ESC "[19~" ESC "[20~" ESC "[21~",
         {fn(6), fn(7), fn(8), fn(9), fn(10)}},
        {ESC "[23~" ESC "[24~", {fn(11), fn(12)}},
        {ESC "[[A" ESC "[[B" ESC "[[C" ESC "[[D" ESC "[[E", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
        // The xterm modifier parameter, letter and tilde finals.
        {ESC "[1;2A", {key(Up, shift)}},
        {ESC "[1;3B", {key(Down, alt)}},
        {ESC "[1;4C", {key(Right, shift | alt)}},
        {ESC "[1;5D", {key(Left, ctrl)}},
        {ESC "[1;6H", {key(Home, ctrl | shift)}},
        {ESC "[1;7F", {key(End, ctrl | alt)}},
        {ESC "[1;8P", {fn(1, ctrl | alt | shift)}},
        {ESC "[1;5S", {fn(4, ctrl)}},
        {ESC "[3;5~", {key(Delete, ctrl)}},
        {ESC "[5;2~", {key(PageUp, shift)}},
        {ESC "[15;5~", {fn(5, ctrl)}},
        {ESC "[24;8~", {fn(12, ctrl | alt | shift)}},
        {ESC "[1;2Z", {key(BackTab)}},
        {ESC "[5D", {key(Left, ctrl)}},  // old xterm: the modifier alone
        // SS3 with a modifier.
        {ESC "O5D", {key(Left, ctrl)}},
        {ESC "O2P", {fn(1, shift)}},
        {ESC "O1;3A", {key(Up, alt)}},
        // rxvt.
        {ESC "Oa" ESC "Ob" ESC "Oc" ESC "Od",
         {key(Up, ctrl), key(Down, ctrl), key(Right, ctrl), key(Left, ctrl)}},
        {ESC "[a" ESC "[b" ESC "[c" ESC "[d",
         {key(Up, shift), key(Down, shift), key(Right, shift), key(Left, shift)}},
        {ESC "[7^", {key(Home, ctrl)}},
        {ESC "[8$", {key(End, shift)}},
        {ESC "[2@", {key(Insert, ctrl | shift)}},
        {ESC "[3^", {key(Delete, ctrl)}},
        {ESC "[11^", {fn(1, ctrl)}},
        {ESC "[6$", {key(PageDown, shift)}},
        // Alt by ESC prefix on a sequence.
        {ESC ESC "[D", {key(Left, alt)}},
        {ESC ESC "OA", {key(Up, alt)}},
        {ESC ESC "[1;5D", {key(Left, ctrl | alt)}},
        {ESC ESC "[3~", {key(Delete, alt)}},
        {ESC ESC "[[A", {fn(1, alt)}},
        // Keypad in application mode.
        {ESC "OM", {key(Enter)}},
        {ESC "Op" ESC "Oy" ESC "Ok" ESC "Oj" ESC "Om" ESC "On" ESC "Oo",
         {ch('0'), ch('9'), ch('+'), ch('*'), ch('-'), ch('.'), ch('/')}},
        // CSI u and modifyOtherKeys.
        {ESC "[97;5u", {ch('a', ctrl)}},
        {ESC "[97;3u", {ch('a', alt)}},
        {ESC "[97;2u", {ch('A')}},
        {ESC "[97;6u", {ch('a', ctrl | shift)}},
        {ESC "[49:33;2u", {ch('!')}},
        {ESC "[105;5u", {ch('i', ctrl)}},
        {ESC "[233u", {ch(U'é')}},
        {ESC "[32;5u", {ch(' ', ctrl)}},
        {ESC "[13u", {key(Enter)}},
        {ESC "[9u", {key(Tab)}},
        {ESC "[9;2u", {key(BackTab)}},
        {ESC "[27u", {key(Esc)}},
        {ESC "[127;3u", {key(Backspace, alt)}},
        {ESC "[97;1:3u", {kind(ch('a'), KeyKind::Release)}},
        {ESC "[1;5:2A", {kind(key(Up, ctrl), KeyKind::Repeat)}},
        {ESC "[57399u", {}},  // kitty's functional keys are not mapped
        {ESC "[27;5;97~", {ch('a', ctrl)}},
        {ESC "[27;2;65~", {ch('A')}},
        // Consumed, never leaked.
        {ESC "[I" ESC "[O", {}},                          // focus in, out
        {ESC "[M !!x", {ch('x')}},                        // X10 mouse
        {ESC "[M\xff\xff\xffx", {ch('x')}},               // X10 mouse, far corner
        {ESC "[<0;10;20M" ESC "[<0;10;20mx", {ch('x')}},  // SGR mouse
        {ESC "[32;10;20Mx", {ch('x')}},                   // urxvt mouse
        {ESC "[99~x", {ch('x')}},
        {ESC "[1;5Xx", {ch('x')}},
        {ESC "[?1;2cx", {ch('x')}},      // device attributes
        {ESC "[?2004;1$yx", {ch('x')}},  // mode report
        {ESC "[12;40Rx", {ch('x')}},     // cursor report
        {ESC "[201~x", {ch('x')}},       // stray paste end
        {ESC "[[Zx", {ch('x')}},
        {ESC "[ qx", {ch('x')}},
        {ESC "O5zx", {ch('x')}},
        {ESC "[1;", {}, true},  // unfinished: dropped
        {ESC "[<0;10", {}, true},
        {ESC "[M!", {}, true},
        {ESC "[[", {}, true},
        {ESC "[1;5\x01", {ch('a', ctrl)}},  // cut short by a key
        {ESC "[1;" ESC "[A", {key(Up)}},
        {ESC "[M!\r", {key(Enter)}},
        {ESC "[" + std::string(100, '1') + "~q", {ch('q')}},  // over-long
        {ESC "[" + std::string(100, ';') + "A" ESC "[B", {key(Down)}},
        // Bracketed paste: one event of text only.
        {ESC "[200~hi\r\nyou\nme\rx\ty" ESC "[201~\r", {paste(U"hi you me x y"), key(Enter)}},
        {ESC "[200~\r\r\n\x03\x7f\xc3\xa9" ESC "[201~", {paste(U"  é")}},
        {ESC "[200~a" ESC "[31mb" ESC "[20x" ESC ESC "[201~", {paste(U"a[31mb[20x")}},
        {ESC "[200~" ESC "[A" ESC "[201~" ESC "[A", {paste(U"[A"), key(Up)}},
        {ESC "[200~\xc2\x85x\xe2\x82" ESC "[201~", {paste(U"x\uFFFD")}},  // C1 dropped, cut char
        {ESC "[200~" ESC "[201~q", {ch('q')}},                              // empty: no event
        {ESC "[200~a", {paste(U"a")}, true},
        // A mixed stream.
        {"a" ESC "[Ab\x01" ESC "b" ESC "[1;5C\xc3\xa9\r",
         {ch('a'), key(Up), ch('b'), ch('a', ctrl), ch('b', alt), key(Right, ctrl), ch(U'é'),
          key(Enter)}},
    };
    // A new row is picked up by all the table tests. It must set waits exactly when its bytes
    // leave something held back, since the first test checks that in both directions.
    return cases;
}

// Feeds the chunks, all at t0, then lets the timeouts pass.
std::vector<KeyEvent> run(const std::vector<std::string>& chunks) {
    // A new decoder for each call, so nothing held back by one row can reach the next.
    KeyDecoder d;
    std::vector<KeyEvent> got;
    for (const auto& c : chunks) {
        // The same time for each chunk means no timeout can fall between them; only the way the
        // bytes are cut differs from one run to another.
        append(got, d.feed(c, t0));
        EXPECT_LE(d.buffered_bytes(), KeyDecoder::k_max_sequence);
    }
    // An hour is far beyond both the Esc and the paste timeout, so whatever is still held back
    // comes out or is dropped here.
    append(got, d.tick(t0 + 1h));
    EXPECT_FALSE(d.has_pending());
    return got;
}

TEST(KeyDecoderTable, DecodesEachSequence) {
    for (const auto& c : table()) {
        SCOPED_TRACE(escaped(c.bytes));
        KeyDecoder d;
        std::vector<KeyEvent> got = d.feed(c.bytes, t0);
        EXPECT_LE(d.buffered_bytes(), KeyDecoder::k_max_sequence);
        // Checked before the tick, which would settle what is pending and hide a wrong answer.
        EXPECT_EQ(d.has_pending(), c.waits);
        if (c.waits) {
            // Both timeouts count from t0, as the row came in one feed. An open paste has the
            // longer one; a cut sequence and a cut UTF-8 character share the Esc timeout.
            EXPECT_EQ(d.deadline(), d.in_paste() ? t0 + KeyDecoder::k_paste_timeout
                                                 : t0 + KeyDecoder::k_esc_timeout);
        } else {
            EXPECT_EQ(d.deadline(), std::nullopt);
        }
        // Also done for rows that do not wait: there the tick must add nothing to what feeding
        // gave.
        append(got, d.tick(t0 + 1h));
        EXPECT_FALSE(d.has_pending());
        EXPECT_KEYS(got, c.keys);
    }
}

TEST(KeyDecoderTable, ByteAtATimeSameAsAllAtOnce) {
    for (const auto& c : table()) {
        SCOPED_TRACE(escaped(c.bytes));
        std::vector<std::string> bytes;
        // Built from a count and a character, so a NUL byte becomes a string of length one and not
        // an empty one.
        for (const char b : c.bytes) bytes.emplace_back(1, b);
        EXPECT_KEYS(run(bytes), c.keys);
    }
}

TEST(KeyDecoderTable, AnySplitInTwoSameAsAllAtOnce) {
    for (const auto& c : table()) {
        // Starts at 1 and stops before the size, so both parts hold something. The three bytes of
        // Up are cut at 1 and at 2; a row of one byte is not run at all.
        for (std::size_t i = 1; i < c.bytes.size(); ++i) {
            SCOPED_TRACE(escaped(c.bytes) + " split at " + std::to_string(i));
            EXPECT_KEYS(run({c.bytes.substr(0, i), c.bytes.substr(i)}), c.keys);
        }
    }
}

// Compares two runs with each other and not with the keys of the rows, because a row that waits
// runs into the next. The lone Esc followed by the Alt+a row is ESC ESC a, which gives Alt+Esc and
// a plain 'a'.
TEST(KeyDecoderTable, WholeTableAsOneStreamByteAtATime) {
    std::string stream;
    for (const auto& c : table()) stream += c.bytes;
    std::vector<std::string> bytes;
    for (const char b : stream) bytes.emplace_back(1, b);
    EXPECT_KEYS(run(bytes), run({stream}));
}

TEST(KeyDecoderEsc, LoneEscAfterTimeout) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC, t0), {});
    EXPECT_TRUE(d.has_pending());
    // Spelt as a number instead of k_esc_timeout, so that changing the constant shows up here.
    EXPECT_EQ(d.deadline(), t0 + 25ms);
    EXPECT_KEYS(d.tick(t0 + 24ms), {});
    EXPECT_TRUE(d.has_pending());
    EXPECT_KEYS(d.tick(t0 + 26ms), {key(Esc)});
    EXPECT_FALSE(d.has_pending());
    EXPECT_EQ(d.deadline(), std::nullopt);
    // The key is given once; a later tick must not repeat it.
    EXPECT_KEYS(d.tick(t0 + 50ms), {});
}

// A caller that wakes exactly at deadline() has to get the key then.
TEST(KeyDecoderEsc, TimeoutIsInclusiveAt25ms) {
    KeyDecoder d;
    d.feed(ESC, t0);
    EXPECT_KEYS(d.tick(t0 + 25ms), {key(Esc)});
}

TEST(KeyDecoderEsc, KeyWithin25msIsAlt) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC, t0), {});
    EXPECT_KEYS(d.feed("a", t0 + 24ms), {ch('a', alt)});
    EXPECT_FALSE(d.has_pending());
}

TEST(KeyDecoderEsc, SequenceCompletedWithin25ms) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC, t0), {});
    EXPECT_KEYS(d.feed("[1;", t0 + 10ms), {});
    // The three parts make ESC "[1;5D", all inside the 25ms that began with the Esc. Parameter 5
    // less one is 4, the ctrl bit.
    EXPECT_KEYS(d.feed("5D", t0 + 24ms), {key(Left, ctrl)});
}

TEST(KeyDecoderEsc, BytesAfterTheTimeoutAreNewKeysEvenWithoutTick) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC, t0), {});
    // Feeding looks at the time first: at 30ms the Esc is overdue and becomes a key of its own, so
    // the rest is plain text and not an Up arrow.
    EXPECT_KEYS(d.feed("[A", t0 + 30ms), {key(Esc), ch('['), ch('A')});
    EXPECT_FALSE(d.has_pending());
}

TEST(KeyDecoderEsc, TimeoutRunsFromTheEscNotTheLastByte) {
    KeyDecoder d;
    d.feed(ESC, t0);
    d.feed("[", t0 + 10ms);
    d.feed("1", t0 + 20ms);
    // The bytes at 10ms and 20ms have not moved it; if they did, a slow trickle could hold input
    // back for long.
    EXPECT_EQ(d.deadline(), t0 + 25ms);
    EXPECT_KEYS(d.tick(t0 + 26ms), {});  // the unfinished sequence is dropped whole
    EXPECT_FALSE(d.has_pending());
    // With the start of the sequence gone, its tail is typed text and no longer completes a
    // Ctrl+Left.
    EXPECT_KEYS(d.feed(";5D", t0 + 30ms), {ch(';'), ch('5'), ch('D')});
}

TEST(KeyDecoderEsc, EscEscIsAltEscAfterTimeout) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC ESC, t0), {});
    EXPECT_KEYS(d.tick(t0 + 24ms), {});
    EXPECT_KEYS(d.tick(t0 + 26ms), {key(Esc, alt)});
}

TEST(KeyDecoderEsc, TwoEscsApartAreTwoEscs) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC, t0), {});
    // The first Esc expired at 25ms, so the second cannot join it into Alt+Esc and starts waiting
    // on its own: 30 + 25 is 55.
    EXPECT_KEYS(d.feed(ESC, t0 + 30ms), {key(Esc)});
    EXPECT_EQ(d.deadline(), t0 + 55ms);
    EXPECT_KEYS(d.tick(t0 + 55ms), {key(Esc)});
}

TEST(KeyDecoderEsc, NewPendingKeyGetsItsOwnDeadline) {
    KeyDecoder d;
    d.feed(ESC ESC, t0);
    // The 'x' settles the two earlier Escs as Alt+Esc. The Esc after it arrived at 10ms and so is
    // due at 35ms, not at the 25ms of the first pair.
    EXPECT_KEYS(d.feed("x" ESC, t0 + 10ms), {key(Esc, alt), ch('x')});
    EXPECT_EQ(d.deadline(), t0 + 35ms);
}

TEST(KeyDecoderUnknown, DroppedWholeThenNormalKeys) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC "[99~abc", t0), {ch('a'), ch('b'), ch('c')});
    EXPECT_KEYS(d.feed(ESC "[9", t0), {});
    // Joined with the feed before, this is ESC "[99~" again: an unknown sequence is dropped up to
    // its final byte even when cut in the middle.
    EXPECT_KEYS(d.feed("9~", t0 + 1ms), {});
    EXPECT_KEYS(d.feed("x" ESC "[A", t0 + 2ms), {ch('x'), key(Up)});
}

// Feeds 10000 digits, 100 at a time, as one endless parameter. The buffer must stay bounded after
// each feed, yet the decoder must remember that it is inside a sequence, so that the '~' ends it
// and 'q' is the first key.
TEST(KeyDecoderUnknown, GarbageNeverGrowsTheBuffer) {
    KeyDecoder d;
    const std::string params(10000, '7');
    EXPECT_KEYS(d.feed(ESC "[", t0), {});
    for (std::size_t i = 0; i < params.size(); i += 100) {
        EXPECT_KEYS(d.feed(params.substr(i, 100), t0), {});
        EXPECT_LE(d.buffered_bytes(), KeyDecoder::k_max_sequence);
    }
    EXPECT_KEYS(d.feed("~q", t0), {ch('q')});
}

TEST(KeyDecoderUtf8, SplitAcrossFeeds) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed("\xf0", t0), {});
    EXPECT_TRUE(d.has_pending());
    EXPECT_KEYS(d.feed("\x9f", t0 + 1ms), {});
    EXPECT_KEYS(d.feed("\x98", t0 + 2ms), {});
    // One feed both ends a character and begins the next: the 0x80 completes the four bytes of the
    // first, and the two after it are held back.
    EXPECT_KEYS(d.feed("\x80\xe2\x82", t0 + 3ms), {ch(U'😀')});
    // Two literals, because 'a' is a hex digit and would otherwise be read as part of the escape.
    EXPECT_KEYS(d.feed("\xac"
                       "a",
                       t0 + 4ms),
                {ch(U'€'), ch('a')});
    EXPECT_FALSE(d.has_pending());
}

TEST(KeyDecoderUtf8, TruncatedCharacterTimesOut) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed("\xe2\x82", t0), {});
    EXPECT_KEYS(d.tick(t0 + 24ms), {});
    // The two held bytes give one replacement character, not two. The byte that would have
    // completed them then counts as an error of its own.
    EXPECT_KEYS(d.tick(t0 + 25ms), {ch(0xFFFD)});
    EXPECT_KEYS(d.feed("\xac", t0 + 26ms), {ch(0xFFFD)});  // a lone continuation byte
}

TEST(KeyDecoderPaste, ContentIsOneEventEvenAcrossFeeds) {
    KeyDecoder d;
    // The start marker itself is cut here, so paste mode begins only with the next feed.
    EXPECT_KEYS(d.feed(ESC "[20", t0), {});
    EXPECT_KEYS(d.feed("0~ls\r", t0 + 1ms), {});
    EXPECT_TRUE(d.in_paste());
    // Counted from the feed at 1ms that opened the paste, not from the Esc at t0.
    EXPECT_EQ(d.deadline(), t0 + 1ms + KeyDecoder::k_paste_timeout);
    // A pause longer than the Esc timeout does not end a paste.
    EXPECT_KEYS(d.feed("\nwc" ESC "[2", t0 + 500ms), {});
    // Completes the end marker begun in the feed before. The CR and LF that arrived in separate
    // feeds make a single space, and the CR after the marker is an Enter key again.
    EXPECT_KEYS(d.feed("01~\r", t0 + 600ms), {paste(U"ls wc"), key(Enter)});
    EXPECT_FALSE(d.in_paste());
    EXPECT_FALSE(d.has_pending());
}

TEST(KeyDecoderPaste, LostEndMarkerTimesOut) {
    KeyDecoder d;
    EXPECT_KEYS(d.feed(ESC "[200~ab", t0), {});
    EXPECT_KEYS(d.tick(t0 + 999ms), {});
    EXPECT_TRUE(d.in_paste());
    // Pins the paste timeout at one second, inclusive like that of Esc. The text so far is
    // delivered, not lost.
    EXPECT_KEYS(d.tick(t0 + 1000ms), {paste(U"ab")});
    EXPECT_FALSE(d.in_paste());
    EXPECT_KEYS(d.feed("\r", t0 + 1001ms), {key(Enter)});
}

TEST(KeyDecoderPaste, BytesAfterAPasteTimeoutAreKeys) {
    KeyDecoder d;
    d.feed(ESC "[200~a" ESC "[20", t0);
    // The paste is ended by its timeout before the new byte is looked at, so the CR is Enter and
    // not a space in the text. The begun end marker is kept as text without its Esc, which leaves
    // "[20".
    EXPECT_KEYS(d.feed("\r", t0 + 2s), {paste(U"a[20"), key(Enter)});
    EXPECT_FALSE(d.in_paste());
}

TEST(KeyDecoderPaste, ALargePasteIsOneEvent) {
    KeyDecoder d;
    const std::string text(100000, 'x');
    std::vector<KeyEvent> got = d.feed(ESC "[200~" + text.substr(0, 4096), t0);
    // The text takes 25 pieces: one went with the start marker, 23 full ones follow, and substr
    // cuts the last to the 1696 characters left.
    for (std::size_t at = 4096; at < text.size(); at += 4096) append(got, d.feed(text.substr(at, 4096), t0));
    append(got, d.feed(ESC "[201~", t0));
    // Fatal, unlike the checks below it, since they read got[0], which must exist.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, KeyCode::Paste);
    EXPECT_EQ(got[0].text, std::u32string(100000, U'x'));
}

}  // namespace
}  // namespace vurn
