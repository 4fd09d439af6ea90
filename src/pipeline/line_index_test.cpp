/*
 * Checks the line index and the widths, slices and wrapped rows built on it, mostly by comparing
 * them with slower plain computations or small hand-written tables. An index takes in a growing
 * stream through `extend`, each call being handed the stream from its first byte again, and later
 * lookups are given the bytes as well as the index. The helpers `expect_lines` and
 * `expect_checkpoints` hold the rules that must be true after any partial feeding, so several
 * tests call them between steps. Width and wrap summaries are folded over an index with `advance`
 * before they are asked for columns or rows. Slices count columns, in which a tab fills up to a
 * multiple of eight and a zero-width character takes no column.
 */
#include "pipeline/line_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/line_display.hpp"
#include "pipeline/line_summary.hpp"
#include "pipeline/test_lines.hpp"
#include "platform/unicode.hpp"

namespace vurn {
namespace {

// Looks lines up by number, copying each into its own string, since `line_bytes` gives views into
// `bytes`.
std::vector<std::string> lines_of(std::string_view bytes) {
    const LineIndex index = build_line_index(bytes);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < index.line_count(); ++i) {
        lines.emplace_back(index.line_bytes(bytes, i));
    }
    return lines;
}

// The widest line and the rows wrapped at `wrap_width` of all of `bytes`.
std::size_t widest_of(std::string_view bytes, const LineIndex& index) {
    // With an unlimited budget a single `advance` must reach the end, so a false result is a
    // failure. The `true` passed to `widest_line` then adds whatever the fold left unsettled at
    // the end of a last line, such as a character cut short.
    WidthSummary widths;
    EXPECT_TRUE(advance(widths, index, bytes, SIZE_MAX));
    return widest_line(widths, index, bytes, true);
}

// `wrap_summary` raises a width of 0 to 1, so callers may pass 0 here.
WrapSummary wrapped(std::string_view bytes, const LineIndex& index, std::size_t wrap_width) {
    WrapSummary wrap = wrap_summary(wrap_width);
    EXPECT_TRUE(advance(wrap, index, bytes, SIZE_MAX));
    return wrap;
}

// SIZE_MAX columns from column 0 means the row is not cut anywhere.
std::u32string whole_row(std::string_view line) { return display_slice(line, 0, SIZE_MAX); }

// A "\n" ends a line and does not open another, so "a\n" is one line and "" is none. Just one "\r"
// right before the "\n" is dropped: "a\r\r\n" keeps its first "\r", and a "\r" elsewhere, even as
// the last byte, stays in the text.
TEST(LineIndex, SplitsAtLineFeedsDroppingCarriageReturnBeforeThem) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\r\n", {""}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb", {"a\rb"}},
        {"a\r", {"a\r"}},
        {"a\n\rb\n", {"a", "\rb"}},
        {"x\n\ny\r\n\r\nz", {"x", "", "y", "", "z"}},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control bytes, so a failing case can still be read in the output.
        EXPECT_EQ(lines_of(c.bytes), c.lines) << testing::PrintToString(c.bytes);
    }
}

// Where each line starts, and the line of each byte, the plain way.
struct NaivePlaces {
    // Offset of the first byte of each line. A final "\n" adds no entry, since no byte follows it.
    std::vector<std::size_t> starts;
    // Line number for each offset; a "\n" belongs to the line it ends.
    std::vector<std::size_t> line_of_byte;
};

// The line number rises after the "\n" has been recorded, which keeps that byte on the line it
// closes. For "a\n\nb" the starts are 0, 2, 3 and the lines of the bytes are 0, 0, 1, 2.
NaivePlaces naive_places(std::string_view bytes) {
    NaivePlaces places;
    std::size_t line = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        if (pos == 0 || bytes[pos - 1] == '\n') places.starts.push_back(pos);
        places.line_of_byte.push_back(line);
        if (bytes[pos] == '\n') ++line;
    }
    return places;
}

// Every way the index gives lines, against the plain split of what it has
// taken in: by number, walking on line by line, walking from an earlier
// span, and the line of a byte (every byte, or every `byte_step`-th when the
// text is long, walking forward as a search does; then only some lines are
// looked up by number).
void expect_lines(const LineIndex& index, std::string_view stream, std::size_t byte_step = 1) {
    // The index is handed the whole stream below but may have taken in just a prefix. The expected
    // lines come from that prefix, so a lookup that reads on past `indexed_bytes` fails here.
    const std::string_view bytes = stream.substr(0, index.indexed_bytes());
    const std::vector<std::string> lines = plain_lines(bytes);
    const NaivePlaces places = naive_places(bytes);
    ASSERT_EQ(index.line_count(), lines.size()) << testing::PrintToString(std::string(bytes));
    LineSpan walked;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each step starts from the span found before it, so one wrong span also spoils the ones
        // after it; the first must come from a lookup by number.
        walked = i == 0 ? index.span(stream, 0) : index.next_span(stream, walked);
        ASSERT_EQ(walked.line, i);
        ASSERT_EQ(text_of(stream, walked), lines[i]) << "line " << i;
        ASSERT_EQ(walked.start, places.starts[i]) << "line " << i;
        if (byte_step > 1 && i % 17 != 0) continue;  // a long text: some lines looked up
        ASSERT_EQ(index.line_bytes(stream, i), lines[i]) << "line " << i;
        ASSERT_EQ(index.line_start(stream, i), places.starts[i]) << "line " << i;
        // Lookups that start from a span 1, 3 or 700 lines earlier must give the same line as a
        // direct one, whether the target is close by or far ahead.
        for (const std::size_t back : {1u, 3u, 700u}) {
            // Without this, `i - back` would wrap around to a huge line number.
            if (i < back) continue;
            const LineSpan from = index.span(stream, i - back);
            ASSERT_EQ(text_of(stream, index.span(stream, i, from)), lines[i])
                << i << " from " << i - back;
        }
    }
    // The first lookup starts from a default span, so `span_of_byte` must accept one that was not
    // taken from the index. Later lookups start from the previous answer, which is at or before
    // the byte wanted.
    LineSpan from;
    for (std::size_t pos = 0; pos < bytes.size(); pos += byte_step) {
        const LineSpan at = index.span_of_byte(stream, pos, from);
        ASSERT_EQ(at.line, places.line_of_byte[pos]) << "byte " << pos;
        ASSERT_EQ(at.start, places.starts[at.line]) << "byte " << pos;
        ASSERT_EQ(text_of(stream, at), lines[at.line]) << "byte " << pos;
        if (byte_step == 1) {
            ASSERT_EQ(index.line_of_byte(stream, pos), at.line) << "byte " << pos;
        }
        from = at;
    }
}

// Beside the "\r" and "\n" mixes, the last two texts hold a three-byte character cut short before
// a "\n", a four-byte character followed by a final "\r", and a stray 0xFF. Line splitting must
// pass over these bytes without decoding them.
const std::string k_split_cases[] = {
    "",
    "a",
    "a\n",
    "a\nb",
    "\n",
    "\n\n",
    "a\r\nb\r\n",
    "\r\n",
    "a\r\r\n",
    "a\rb",
    "a\r",
    "a\n\rb\n",
    "x\n\ny\r\n\r\nz",
    "αβ\r\nγ\xe2\x82\n\xf0\x9f\x98\x80\r",
    "\t\r\n\r\r\n\n\xff\r\n",
};

TEST(LineIndex, FeedingInPiecesFindsTheSameLines) {
    for (const std::string& bytes : k_split_cases) {
        for (const std::size_t piece : {1u, 2u, 3u, 7u}) {
            LineIndex index;
            for (std::size_t end = 0; end < bytes.size();) {
                // `end` grows by `piece` and is capped at the size, so the last piece may be
                // shorter. The prefix given to `extend` starts at byte 0 each time; the index
                // itself knows where it stopped.
                end = std::min(bytes.size(), end + piece);
                EXPECT_TRUE(index.extend(std::string_view(bytes).substr(0, end)));
                EXPECT_EQ(index.indexed_bytes(), end);
                // Checked after each piece, when the last line may still be open or a "\r" may be
                // waiting for its "\n". A "\r" that ends the bytes so far counts as text until the
                // "\n" arrives.
                expect_lines(index, bytes);
            }
        }
        // Every split in two: inside "\r\n", inside a character, anywhere.
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            // Splits 0 and `bytes.size()` are included, so an `extend` with nothing to take in,
            // before or after the rest, must do no harm.
            LineIndex index;
            index.extend(std::string_view(bytes).substr(0, split));
            expect_lines(index, bytes);
            index.extend(bytes);
            expect_lines(index, bytes);
            // `expect_lines` compares with what was taken in, which would pass if the index had
            // stopped early. This count is for the whole text.
            EXPECT_EQ(index.line_count(), plain_lines(bytes).size());
        }
    }
}

TEST(LineIndex, ABudgetTakesInThatManyBytesAtMost) {
    const std::string bytes = "ab\r\ncd\n\nlonger line\nend";
    for (const std::size_t budget : {1u, 2u, 5u}) {
        LineIndex index;
        std::size_t calls = 0;
        // Ends when `extend` reports that nothing is left; the increment also counts that last
        // call.
        for (bool done = false; !done; ++calls) {
            const std::size_t before = index.indexed_bytes();
            done = index.extend(bytes, budget);
            // A call must use its budget up exactly unless the text ends first, even where that
            // stops between "\r" and "\n".
            EXPECT_EQ(index.indexed_bytes(), std::min(bytes.size(), before + budget));
            expect_lines(index, bytes);
        }
        // The division rounds up: 23 bytes at 5 a call take 27 / 5 = 5 calls. The call that takes
        // in the last byte must itself return true, or one more would be counted.
        EXPECT_EQ(calls, (bytes.size() + budget - 1) / budget);
    }
}

// Texts past the checkpoint limits: many short lines, lines longer than a
// stretch, lines that end right at a stretch's end, no final "\n".
std::vector<std::string> checkpoint_texts() {
    const std::size_t k = LineIndex::k_checkpoint_bytes;
    std::vector<std::string> texts;
    std::string many;
    // Empty lines are mixed in at every seventh place, so that the number of lines and the number
    // of bytes do not grow in step.
    for (int i = 0; i < 10000; ++i) many += i % 7 == 0 ? "\n" : "ab\n";
    texts.push_back(many);
    // A line three stretches long, then thousands of empty ones, then an unterminated line just
    // over a stretch.
    texts.push_back(std::string(3 * k, 'x') + "\n" + std::string(5000, '\n') + "cc\n" +
                    std::string(k + 5, 'y'));
    // Counting their line ends, the first two lines fill exactly `k` bytes, one with "\n" and one
    // with "\r\n". The last two come to `k + 1` and `k + 2`, just past the limit.
    texts.push_back(std::string(k - 1, 'z') + "\n" + std::string(k - 2, 'z') + "\r\n" + "q\n" +
                    std::string(k, 'z') + "\n" + std::string(k + 1, 'z') + "\n");
    texts.push_back(std::string(20000, '\n'));
    texts.push_back(std::string(5 * k + 3, 'w'));
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string mixed;
    while (mixed.size() < 300000) {
        const unsigned kind = rng() % 20;
        // About one line in twenty is 10000 to 49999 bytes long, one in five is under 300, and the
        // rest are under 8, so long lines fall among crowds of short ones.
        const std::size_t length = kind == 0  ? 10000 + rng() % 40000
                                   : kind < 5 ? rng() % 300
                                              : rng() % 8;
        mixed += std::string(length, static_cast<char>('a' + rng() % 26));
        mixed += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    texts.push_back(mixed);
    return texts;
}

// Checkpoints at line starts, in order, numbered right; each stretch a
// single line or within k_checkpoint_bytes, and not more lines than
// k_checkpoint_lines; and not many more checkpoints than the limits need.
// `places` are those of the whole stream.
void expect_checkpoints(const LineIndex& index, std::string_view stream,
                        const NaivePlaces& places) {
    const std::string_view bytes = stream.substr(0, index.indexed_bytes());
    const std::size_t count = index.checkpoint_count();
    // An index that has taken in nothing has no checkpoint, not even one at offset 0.
    if (bytes.empty()) {
        EXPECT_EQ(count, 0u);
        return;
    }
    ASSERT_GE(count, 1u);
    EXPECT_EQ(index.checkpoint(0).line, 0u);
    EXPECT_EQ(index.checkpoint(0).offset, 0u);
    for (std::size_t k = 0; k < count; ++k) {
        const Checkpoint at = index.checkpoint(k);
        // A checkpoint may sit right at the end of what was taken in. There is no byte there to
        // look up yet, so it is checked another way: the last byte must be "\n", and the number
        // must be that of the line still to come.
        if (at.offset < bytes.size()) {
            ASSERT_TRUE(at.offset == 0 || bytes[at.offset - 1] == '\n') << "checkpoint " << k;
            ASSERT_EQ(at.line, places.line_of_byte[at.offset]) << "checkpoint " << k;
        } else {
            ASSERT_EQ(at.offset, bytes.size());
            ASSERT_EQ(bytes.back(), '\n');
            ASSERT_EQ(at.line, index.line_count());
        }
        const bool last = k + 1 == count;
        // The last stretch has no checkpoint after it and runs to the end of the indexed bytes.
        const std::size_t end = last ? bytes.size() : index.checkpoint(k + 1).offset;
        const std::size_t lines =
            (last ? index.line_count() : index.checkpoint(k + 1).line) - at.line;
        // Offsets must rise strictly. The last stretch is left out because it may be empty, when
        // its checkpoint sits at the end.
        if (!last) {
            ASSERT_GT(end, at.offset) << "checkpoint " << k;
        }
        ASSERT_LE(lines, LineIndex::k_checkpoint_lines) << "checkpoint " << k;
        // A line longer than the limit cannot be divided, so a stretch may exceed
        // `k_checkpoint_bytes` when it holds a single line.
        ASSERT_TRUE(lines <= 1 || end - at.offset <= LineIndex::k_checkpoint_bytes)
            << "checkpoint " << k << ": " << lines << " lines in " << end - at.offset << " bytes";
    }
    // The factor 2 leaves room for stretches closed early because the next line would not fit:
    // such a stretch and that line together exceed `k_checkpoint_bytes`. The final 2 covers the
    // first and last checkpoints and the rounding down of the divisions.
    EXPECT_LE(count, index.line_count() / LineIndex::k_checkpoint_lines +
                         2 * bytes.size() / LineIndex::k_checkpoint_bytes + 2);
}

TEST(LineIndex, CheckpointsFollowLongAndShortLines) {
    for (const std::string& bytes : checkpoint_texts()) {
        SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
        // Worked out once for the whole text and reused for its prefixes, since line starts and
        // numbers do not change when bytes are added behind them.
        const NaivePlaces places = naive_places(bytes);
        const LineIndex whole = build_line_index(bytes);
        expect_checkpoints(whole, bytes, places);
        expect_lines(whole, bytes, 37);
        for (const std::size_t piece : {1000u, 4093u, 16384u, 65537u}) {
            LineIndex index;
            for (std::size_t end = 0; end < bytes.size();) {
                end = std::min(bytes.size(), end + piece);
                index.extend(std::string_view(bytes).substr(0, end),
                             piece % 3 == 0 ? 777 : SIZE_MAX);
                // The limits must hold after each piece, not just at the end, because lookups may
                // come while the stream is still growing.
                expect_checkpoints(index, bytes, places);
            }
            for (bool done = false; !done;) done = index.extend(bytes, 777);
            expect_checkpoints(index, bytes, places);
            expect_lines(index, bytes, 101);
        }
    }
}

TEST(LineIndex, StaysSmallForAnyShapeOfLines) {
    std::string yes;
    for (int i = 0; i < 5'000'000; ++i) yes += "y\n";
    std::string logs;
    while (logs.size() < 10'000'000) logs += std::string(99, 'l') + "\n";
    // Four extremes of 10,000,000 bytes each: empty lines alone, one-letter lines, lines of 100
    // bytes with their "\n", and one line without an end.
    const std::string texts[] = {std::string(10'000'000, '\n'), yes, logs,
                                 std::string(10'000'000, 'x')};
    for (const std::string& bytes : texts) {
        const LineIndex index = build_line_index(bytes);
        // The limit is 78,125 bytes for each text. For the ten million empty lines that is under a
        // hundredth of a byte a line, so the index cannot keep an entry for each line.
        EXPECT_LE(index.memory_bytes(), bytes.size() / 128) << index.line_count() << " lines";
        // The last line is what follows the last "\n" (when not the end).
        const std::size_t newline = bytes.rfind('\n', bytes.size() - 2);
        const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
        const std::string_view last = index.line_bytes(bytes, index.line_count() - 1);
        // Comparing addresses shows that the line is a view into `bytes` at the right place, not a
        // copy with equal text.
        EXPECT_EQ(static_cast<const void*>(last.data()), bytes.data() + start);
        EXPECT_EQ(last.size(), bytes.size() - start - (bytes.back() == '\n' ? 1 : 0));
    }
    EXPECT_EQ(build_line_index(texts[0]).line_count(), 10'000'000u);
}

// Extending or moving an index keeps its identity; a new, copied, moved-from or reset index gets
// another.
TEST(LineIndex, IdentityIsNewForEachIndexAndKeptWhileItGrows) {
    LineIndex index;
    const std::uint64_t first = index.identity();
    EXPECT_NE(LineIndex().identity(), first);
    index.extend("ab\nc");
    // The stream is passed whole again, now longer: the open line "c" becomes "cd" and gains its
    // end.
    index.extend("ab\ncd\n");
    EXPECT_EQ(index.identity(), first);

    const LineIndex copy = index;
    // The copy has the same lines but can grow apart from its source, so it must not share the
    // identity.
    EXPECT_NE(copy.identity(), first);
    EXPECT_EQ(copy.line_count(), 2u);

    LineIndex moved = std::move(index);
    EXPECT_EQ(moved.identity(), first);
    EXPECT_EQ(moved.line_count(), 2u);
    // The identity went along with the content, so the source must be left empty and with a new
    // one; otherwise two indexes would carry the same.
    EXPECT_NE(index.identity(), first);  // NOLINT(bugprone-use-after-move): reset by the move
    EXPECT_EQ(index.line_count(), 0u);

    const std::uint64_t before_reset = moved.identity();
    moved.reset();
    EXPECT_NE(moved.identity(), before_reset);
    EXPECT_EQ(moved.line_count(), 0u);
    EXPECT_EQ(moved.indexed_bytes(), 0u);
}

// Eight bytes were taken in and two are given, so the old lines cannot belong to this stream. The
// index must drop them and read "xy" from its first byte.
TEST(LineIndex, AStreamShorterThanWhatWasTakenInStartsOver) {
    LineIndex index;
    index.extend("abc\ndef\n");
    const std::string replaced = "xy";
    index.extend(replaced);
    expect_lines(index, replaced);
}

// A tab fills up to the next multiple of eight: after "abc" it makes 5 spaces, after seven
// characters 1, and at column 8 a full 8. Control characters, U+0080 to U+009F included, become
// "?", while U+00A0 stays. A character cut short becomes one U+FFFD and the byte after it is kept.
TEST(LineIndex, RewritesTabsAndControlCharacters) {
    const struct {
        std::string line;
        std::u32string row;
    } cases[] = {
        {"abc\tx", U"abc     x"},
        {"12345678\tx", U"12345678        x"},
        {"\t", U"        "},
        {"1234567\t", U"1234567 "},
        {"a\rb", U"a?b"},
        {"\x01\x1f\x7f", U"???"},
        {"\xc2\x85|\xc2\x9f|\xc2\xa0", U"?|?|\u00a0"},
        {"é\tx", U"é       x"},
        {"\xff\xfe", U"\ufffd\ufffd"},
        {"\xe2\x82x", U"\ufffdx"},
        {"\xf0\x9f\x98\x80\t", U"\U0001F600       "},
        {"\xe2\x82\t", U"\ufffd       "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_row(c.line), c.row) << testing::PrintToString(c.line);
        // None of these rows holds a zero-width character, so the number of characters equals the
        // number of columns.
        EXPECT_EQ(display_width_of(c.line), c.row.size()) << testing::PrintToString(c.line);
    }
}

TEST(LineIndex, WidthsAreTheRewrittenLengths) {
    // Long enough to leave the 64-byte plain blocks, with a tab late in it.
    const std::string long_line = std::string(130, 'x') + "\t" + std::string(70, 'y');
    const std::string bytes = "plain\r\n\t\n" + long_line + "\nκόσμε\xff\n\n" + "tail\t";
    const LineIndex index = build_line_index(bytes);
    ASSERT_EQ(index.line_count(), 6u);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < index.line_count(); ++i) {
        const std::size_t width = whole_row(index.line_bytes(bytes, i)).size();
        EXPECT_EQ(display_width_of(index.line_bytes(bytes, i)), width) << i;
        // Taken from the sliced rows, so the folded result below is compared with a maximum found
        // in another way.
        widest = std::max(widest, width);
    }
    // The 130 "x" reach column 130, the tab fills up to 136, and 70 "y" end at 206.
    EXPECT_EQ(display_width_of(index.line_bytes(bytes, 2)), 206u);
    EXPECT_EQ(widest_of(bytes, index), widest);
}

// The row of "ab\tc" has "ab" in columns 0 and 1, spaces in 2 to 7 and "c" in 8. A slice may begin
// or end inside the tab, and one that starts at or past the end of the row is empty.
TEST(LineIndex, SlicesWindowsOfTheRewrittenLine) {
    const struct {
        std::string line;
        std::size_t from;
        // A number of columns, not an end. SIZE_MAX with `from` at 1 makes sure that adding the
        // two does not wrap around.
        std::size_t max;
        std::u32string expected;
    } cases[] = {
        {"ab\tc", 0, 3, U"ab "},     {"ab\tc", 4, 3, U"   "},  // inside the tab
        {"ab\tc", 6, 4, U"  c"},     {"ab\tc", 8, 1, U"c"},       {"ab\tc", 9, 5, U""},
        {"ab\tc", 1, 0, U""},        {"αβγδ\x01", 2, 10, U"γδ?"}, {"\xff\xfe\xfd", 1, 1, U"\ufffd"},
        {"abc", 1, SIZE_MAX, U"bc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_slice(c.line, c.from, c.max), c.expected)
            << testing::PrintToString(c.line) << " from " << c.from << " max " << c.max;
    }
}

// "e" with U+0301 COMBINING ACUTE ACCENT, drawn as one "é".
const std::string k_e_acute = "e\u0301";

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A zero-width character stays in the row behind the column before it and adds nothing to the
// width. At the start of a line there is no such column, so it is left out of the row. Other
// characters count as one column, even those a terminal draws two cells wide.
TEST(LineIndex, ZeroWidthCharactersTakeNoColumn) {
    const struct {
        std::string line;
        std::u32string row;
        std::size_t width;
    } cases[] = {
        {"e\u0301", U"e\u0301", 1},
        {"e\u0301\u0327x", U"e\u0301\u0327x", 2},
        {"a\u200b\u200bb", U"a\u200b\u200bb", 2},  // U+200B ZERO WIDTH SPACE
        {"o\u20dd", U"o\u20dd", 1},                // enclosing circle
        {"\u1100\u1161", U"\u1100\u1161", 1},      // Hangul L + V jamo
        {"\t\u0301x", U"        \u0301x", 9},      // a mark on a tab's last space
        {"\u0301\u0301ab", U"ab", 2},              // nothing to sit on: left out
        {"\ufeffa", U"a", 1},                      // U+FEFF at the start
        {"\u00e9\u00ad", U"\u00e9\u00ad", 2},      // precomposed é, soft hyphen
        {"\u4e2d\u0301", U"\u4e2d\u0301", 1},      // a wide base still counts 1
        {"\xcc\xff", U"\ufffd\ufffd", 2},          // a broken mark is no mark
        {"x\U0001D167", U"x\U0001D167", 1},        // a combining mark above U+FFFF
        {"x\U000E0101", U"x\U000E0101", 1},        // a variation selector in plane 14
        {"\U0001F600\U0001F600", U"\U0001F600\U0001F600", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_row(c.line), c.row) << testing::PrintToString(c.line);
        EXPECT_EQ(display_width_of(c.line), c.width) << testing::PrintToString(c.line);
    }
    // The first line has 180 bytes and 120 characters but 60 columns, and the third has bytes but
    // no column, so counting bytes or characters would give other widths.
    const std::string bytes = repeated(k_e_acute, 60) + "\nabc\n" + repeated("\u200b", 9) + "\n";
    const LineIndex index = build_line_index(bytes);
    ASSERT_EQ(index.line_count(), 3u);
    EXPECT_EQ(display_width_of(index.line_bytes(bytes, 0)), 60u);
    EXPECT_EQ(display_width_of(index.line_bytes(bytes, 1)), 3u);
    EXPECT_EQ(display_width_of(index.line_bytes(bytes, 2)), 0u);
    EXPECT_EQ(widest_of(bytes, index), 60u);
}

TEST(LineIndex, ZeroWidthIsWhatDisplayWidthSays) {
    std::size_t zero_width = 0;
    // Covers the first three planes in full, surrogates included. ASSERT stops at the first
    // mismatch instead of reporting thousands.
    for (char32_t c = 0; c < 0x30000; ++c) {
        ASSERT_EQ(is_zero_width(c), display_width(c) == 0) << std::hex << "U+" << std::uint32_t{c};
        zero_width += is_zero_width(c) ? 1 : 0;
    }
    // Samples from plane 14, then the last code point and the first number past it, which both
    // functions must also agree on.
    for (char32_t c : {0xE0001u, 0xE0020u, 0xE01EFu, 0xE01F0u, 0x10FFFFu, 0x110000u}) {
        EXPECT_EQ(is_zero_width(c), display_width(c) == 0) << std::hex << "U+" << std::uint32_t{c};
    }
    // If both functions called nothing zero-width, the checks above would still pass; this rules
    // that out.
    EXPECT_GT(zero_width, 1000u);
}

TEST(LineIndex, SlicesKeepZeroWidthCharactersWithTheColumnBefore) {
    const std::string accents = repeated(k_e_acute, 4);
    const std::string stacked = "ae\u0301\u0327b";  // e with two marks in column 1
    const struct {
        std::string line;
        std::size_t from;
        std::size_t max;
        std::u32string expected;
    } cases[] = {
        {accents, 0, 2, U"e\u0301e\u0301"},
        {accents, 1, 1, U"e\u0301"},
        {accents, 3, 5, U"e\u0301"},
        {accents, 4, 1, U""},
        {accents, 0, 0, U""},
        {stacked, 0, 2, U"ae\u0301\u0327"},
        {stacked, 1, 1, U"e\u0301\u0327"},
        {stacked, 2, 1, U"b"},
        {stacked, 0, 1, U"a"},
        {"a\u200b\u200bb", 1, 1, U"b"},
        {"a\u200b\u200bb", 0, 1, U"a\u200b\u200b"},
        {"\t\u0301x", 7, 1, U" \u0301"},
        {"\t\u0301x", 4, 2, U"  "},
        {"\t\u0301x", 8, 1, U"x"},
        {"\u0301ab", 0, 1, U"a"},
        {"\u4e2d\u6587x", 1, 1, U"\u6587"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_slice(c.line, c.from, c.max), c.expected)
            << testing::PrintToString(c.line) << " from " << c.from << " max " << c.max;
    }
}

TEST(LineIndex, IndexOfColumnSkipsTheMarksOfTheColumnBefore) {
    const std::u32string row = U"ae\u0301\u0327b\u200b";
    // The row has six characters in three columns. Column 2 is "b" at index 4, past the two marks
    // on "e"; columns 3 and 4 lie past the end and give the row's size, 6.
    const std::size_t expected[] = {0, 1, 4, 6, 6};
    for (std::size_t col = 0; col < std::size(expected); ++col) {
        EXPECT_EQ(index_of_column(row, col), expected[col]) << col;
    }
    EXPECT_EQ(index_of_column(U"abc", 2), 2u);
    EXPECT_EQ(index_of_column(U"", 0), 0u);
}

TEST(LineIndex, FindsTheLineOfAByte) {
    const std::string bytes = "ab\n\ncd\r\nef";
    const LineIndex index = build_line_index(bytes);
    // Both "\r" and "\n" count as part of the line they end, although `line_bytes` leaves them
    // out.
    const std::size_t expected[] = {0, 0, 0, 1, 2, 2, 2, 2, 3, 3};
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        EXPECT_EQ(index.line_of_byte(bytes, pos), expected[pos]) << pos;
        EXPECT_EQ(index.line_of_byte(bytes, pos, index.span(bytes, expected[pos])), expected[pos])
            << pos;
        if (expected[pos] > 0) {
            EXPECT_EQ(index.line_of_byte(bytes, pos, index.span(bytes, 1)), expected[pos]) << pos;
        }
    }
}

TEST(PackedValues, KeepsValuesAbove32Bits) {
    const std::uint64_t big = std::uint64_t{1} << 32;
    // The values cross from 2^32 - 1, the largest that fits in 32 bits, to 2^32, so entries pushed
    // before the change must still read back right after it.
    const std::vector<std::uint64_t> ascending = {0,       7,           big - 1,     big,
                                                  big + 5, 3 * big + 1, 3 * big + 2, 9 * big};
    // Starts with a large value and then goes up and down, so storing must not depend on order.
    const std::vector<std::uint64_t> mixed = {big + 1, 2, 5 * big, 5 * big + 3, 4, 0, big};
    for (const auto& values : {ascending, mixed}) {
        PackedValues packed;
        for (const std::uint64_t v : values) push_value(packed, v);
        ASSERT_EQ(value_count(packed), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(value_at(packed, i), values[i]);
    }
    // The search needs ascending values, so it runs on that list alone. It gives the index of the
    // last value not above the target: 2^32 + 4 lies between the values at 3 and 4, so the answer
    // is 3.
    PackedValues packed;
    for (const std::uint64_t v : ascending) push_value(packed, v);
    const struct {
        std::uint64_t target;
        std::size_t expected;
    } searches[] = {{0, 0}, {6, 0}, {big - 1, 2}, {big + 4, 3}, {3 * big + 1, 5}, {10 * big, 7}};
    for (const auto& s : searches) EXPECT_EQ(last_not_above(packed, s.target), s.expected);
}

TEST(WrapSummary, CountsAndLocatesWrappedRows) {
    // Widths 0, 20, 9, 10, 1.
    const std::string bytes = "\n" + std::string(20, 'a') + "\n" + std::string(9, 'b') + "\n" +
                              std::string(10, 'c') + "\nd";
    const LineIndex index = build_line_index(bytes);
    const struct {
        std::size_t wrap_width;
        // An empty line still takes one row, and a line that fills its rows exactly gets no extra
        // one. At wrap width 9 the widths 0, 20, 9, 10 and 1 give 1, 3, 1, 2 and 1 rows.
        std::vector<std::size_t> rows_per_line;
    } cases[] = {
        {9, {1, 3, 1, 2, 1}},   {1, {1, 20, 9, 10, 1}}, {10, {1, 2, 1, 1, 1}},
        {100, {1, 1, 1, 1, 1}}, {0, {1, 20, 9, 10, 1}},
    };
    for (const auto& c : cases) {
        const WrapSummary wrap = wrapped(bytes, index, c.wrap_width);
        // Running number of the row, carried on across lines; at the start of a line it equals the
        // rows before that line.
        std::size_t row = 0;
        for (std::size_t line = 0; line < c.rows_per_line.size(); ++line) {
            EXPECT_EQ(rows_before(wrap, index, bytes, line, true), row)
                << c.wrap_width << " line " << line;
            for (std::size_t piece = 0; piece < c.rows_per_line[line]; ++piece, ++row) {
                EXPECT_EQ(locate(wrap, index, bytes, row, true), (RowLocation{line, piece}))
                    << "row " << row;
            }
        }
        EXPECT_EQ(row_count(wrap, index, bytes, true), row);
        // Any line at or past the line count has all rows before it, and a row past the last is
        // located at the line count, piece 0.
        EXPECT_EQ(rows_before(wrap, index, bytes, 5, true), row);
        EXPECT_EQ(rows_before(wrap, index, bytes, 1000, true), row);
        EXPECT_EQ(locate(wrap, index, bytes, row, true), (RowLocation{5, 0}));
    }
}

TEST(WrapSummary, WrapsAtColumnsNotCharacters) {
    // Widths 20 (40 characters), 2 (7 characters) and 0 (3 characters).
    const std::string bytes = repeated(k_e_acute, 20) + "\n" + repeated("\u200b", 5) + "ab\n" +
                              repeated("\u0301", 3) + "\n";
    const LineIndex index = build_line_index(bytes);
    const WrapSummary wrap = wrapped(bytes, index, 9);
    // At 9 columns a row, 20 columns make 3 rows, 2 make 1, and the line without columns still
    // makes 1. Counting the 40 characters of the first line instead would give it 5 rows.
    EXPECT_EQ(row_count(wrap, index, bytes, true), 5u);
    EXPECT_EQ(rows_before(wrap, index, bytes, 1, true), 3u);
    EXPECT_EQ(locate(wrap, index, bytes, 2, true), (RowLocation{0, 2}));
    EXPECT_EQ(locate(wrap, index, bytes, 3, true), (RowLocation{1, 0}));
    EXPECT_EQ(locate(wrap, index, bytes, 4, true), (RowLocation{2, 0}));
}

TEST(WrapSummary, EmptyTextHasNoRows) {
    const LineIndex empty = build_line_index("");
    // The second summary was not set up by `wrap_summary` or advanced. `locate` must return before
    // it asks for checkpoint 0, which an empty index does not have.
    for (const WrapSummary& wrap : {wrapped("", empty, 4), WrapSummary{}}) {
        EXPECT_EQ(row_count(wrap, empty, "", true), 0u);
        EXPECT_EQ(rows_before(wrap, empty, "", 3, true), 0u);
        EXPECT_EQ(locate(wrap, empty, "", 0, true), (RowLocation{0, 0}));
    }
}

}  // namespace
}  // namespace vurn

namespace vurn {
namespace {

TEST(DisplaySliceCursor, ConsecutivePiecesEqualFreshSlices) {
    const std::string lines[] = {
        "abc\tdefghij\tk\x01lmn\xc3\xa9o\tp",
        "\t\t\t\t",
        std::string(50, 'x') + "\t" + std::string(13, 'y'),
        "\xff\xfe tab\there",
        "\u0301\u0301" + repeated(k_e_acute, 11) + "\t\u0301q\u200b\u200bz\u0327\u0301",
    };
    for (const std::string& line : lines) {
        const std::size_t width = display_width_of(line);
        // Piece 8 keeps in step with the tab stops, while the others cut tabs at changing places,
        // so the cursor must be able to stop part way through a tab.
        for (std::size_t piece : {1u, 3u, 5u, 7u, 8u}) {
            // A cursor holds a place in one line, so each run through a line starts with a new
            // one.
            SliceCursor cursor;
            std::u32string joined;
            for (std::size_t from = 0; from < width; from += piece) {
                const std::u32string resumed = display_slice(line, from, piece, cursor);
                EXPECT_EQ(resumed, display_slice(line, from, piece)) << line << " piece " << piece << " from " << from;
                joined += resumed;
            }
            // Joined pieces must equal the whole row, so no mark or tab space is lost or repeated
            // where two pieces meet.
            EXPECT_EQ(joined, display_slice(line, 0, width)) << line << " piece " << piece;
        }
    }
}

TEST(DisplaySliceCursor, AnEmptySliceLeavesTheCursorWhereTheColumnStarts) {
    const std::string line = repeated(k_e_acute, 6) + "\t\u0301" + "x\u200b" + "y";
    // Goes up to the width itself, so a cursor placed at the end of the row is tried as well.
    for (std::size_t from = 0; from <= display_width_of(line); ++from) {
        SliceCursor cursor;
        EXPECT_EQ(display_slice(line, from, 0, cursor), U"") << from;
        // The empty slice moved the cursor to `from`. Had it also gone past the character there,
        // or stopped before the marks of the column before, this slice would differ from a fresh
        // one.
        EXPECT_EQ(display_slice(line, from, 3, cursor), display_slice(line, from, 3)) << from;
    }
}

TEST(DisplaySliceCursor, StartsOverWhenAskedForAnEarlierColumn) {
    SliceCursor cursor;
    EXPECT_EQ(display_slice("abcdef", 4, 2, cursor), U"ef");
    // The cursor stands past column 1 after the first slice and cannot go on from there, so the
    // slice must begin again at the start of the line.
    EXPECT_EQ(display_slice("abcdef", 1, 2, cursor), U"bc");
}

}  // namespace
}  // namespace vurn
