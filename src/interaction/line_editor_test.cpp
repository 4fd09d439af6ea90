/*
 * Checks the line editor through tables of small cases, most of them written as text in which a
 * caret marks the cursor. editor_at turns such a string into an editor, an operation runs on it,
 * and marked or marked_utf8 turns the result back into a string, so one comparison covers both
 * text and cursor. Tests of movement, deletion, insertion and replacement come first. The later
 * ones follow bytes that are not UTF-8 through decoding, editing, display and encoding.
 */
#include "interaction/line_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "interaction/marked_editor.hpp"

namespace vurn {
namespace {

using Operation = void (*)(LineEditor&);

// A one-unit string rather than a bare unit, so that expected texts can be joined with +, as in
// U"A" + raw(0xE9) + U"B".
std::u32string raw(unsigned char byte) { return std::u32string(1, raw_byte_unit(byte)); }

// One row drives one editor through several applications of the same operation.
struct MoveCase {
    const char* name;
    std::u32string start;
    Operation operation;
    // Cursor after the first, second, ... application of the operation.
    std::vector<std::size_t> cursors;
};

// A repeated last position shows that the operation stays put at the edge of the text. In "cat
// a|grep b" the cursor goes from 12 to 11, then to 4 because the bar belongs to the word, then to
// 0 and stays there. No-break and ideographic spaces separate words, while a zero-width space does
// not.
TEST(LineEditorMove, StepsTheCursorByCharacterAndByWord) {
    const std::vector<MoveCase> cases = {
        {"left", U"ab^", move_left, {1, 0, 0}},
        {"right", U"^ab", move_right, {1, 2, 2}},
        {"right over wide characters", U"^\u00E9\U0001F600", move_right, {1, 2, 2}},
        {"home", U"a^b", move_home, {0}},
        {"end", U"^ab", move_end, {2}},
        {"word left across a bar", U"cat a|grep b^", word_left, {11, 4, 0, 0}},
        {"word left from inside a word", U"echo hel^lo", word_left, {5, 0}},
        {"word left over white space alone", U"   ^", word_left, {0}},
        {"word left over a tab", U"a\tb^", word_left, {2, 0}},
        {"word left over no-break space", U"a\u00A0b^", word_left, {2, 0}},
        {"word left over ideographic space", U"a\u3000b^", word_left, {2, 0}},
        {"word left over zero-width space", U"a\u200Bb^", word_left, {0}},
        {"word left in empty text", U"^", word_left, {0}},
        {"word right after leading spaces", U"^  ls -la", word_right, {4, 8, 8}},
        {"word right from inside a word", U"ec^ho hello", word_right, {4, 10}},
        {"word right over ideographic space", U"^a\u3000b", word_right, {1, 3}},
        {"word right over zero-width space", U"^a\u200Bb", word_right, {3}},
        {"word right in empty text", U"^", word_right, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineEditor editor = editor_at(c.start);
        // Kept to prove after the loop that moving the cursor leaves the text alone.
        const std::u32string chars = editor.chars;
        // The editor is not reset between steps, so each expected position builds on the one
        // before it.
        for (const std::size_t expected : c.cursors) {
            c.operation(editor);
            EXPECT_EQ(editor.cursor, expected);
        }
        EXPECT_EQ(editor.chars, chars);
    }
}

// Both strings carry the caret, so a row states where the cursor must end up as well as what text
// remains.
struct EditCase {
    std::u32string before;
    std::u32string after;
};

// Builds a fresh editor for each row, so rows do not depend on their order. The starting text is
// printed on failure because the rows have no names.
void expect_edits(Operation operation, const std::vector<EditCase>& cases) {
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        operation(editor);
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
    }
}

// White space between the word and the cursor goes with the word, but the space in front of the
// word stays: "ls -la  ^" becomes "ls ^". Text after the cursor is untouched, so "hel^lo" keeps
// "lo". With only white space before the cursor, all of it goes.
TEST(LineEditorDelete, DeletesTheWordBeforeTheCursor) {
    expect_edits(delete_word_before, {
                                         {U"ls -la  ^", U"ls ^"},
                                         {U"echo hel^lo", U"echo ^lo"},
                                         {U"echo  ^ hi", U"^ hi"},
                                         {U"cat a|grep b^", U"cat a|grep ^"},
                                         {U"cat a|grep^ b", U"cat ^ b"},
                                         {U"a\u00A0b^", U"a\u00A0^"},
                                         {U"a\u3000b^", U"a\u3000^"},
                                         {U"a\u200Bb^", U"^"},
                                         {U"   ^x", U"^x"},
                                         {U"^echo", U"^echo"},
                                         {U"^", U"^"},
                                     });
}

// The emptied side is always the left one, so the caret leads every expected string, including the
// rows where there was nothing to delete.
TEST(LineEditorDelete, DeletesEverythingBeforeTheCursor) {
    expect_edits(delete_to_start, {
                                      {U"grep ^foo", U"^foo"},
                                      {U"^grep", U"^grep"},
                                      {U"ab^", U"^"},
                                      {U"\u00E9\U0001F600^x", U"^x"},
                                      {U"^", U"^"},
                                  });
}

struct DeleteCase {
    std::u32string before;
    bool at;  // Delete rather than Backspace
    std::u32string after;
    // The expected return value; it is false in just those rows where before and after are equal.
    bool removed;
};

// The empty text is tried in both directions, since each function has its own edge check:
// delete_before at 0, delete_at at chars.size(). An emoji goes in one step because it is a single
// unit, though it takes four bytes in UTF-8.
TEST(LineEditorDelete, RemovesOneCharacterOnEitherSide) {
    const std::vector<DeleteCase> cases = {
        {U"^ab", false, U"^ab", false},
        {U"ab^", true, U"ab^", false},
        {U"^", false, U"^", false},
        {U"^", true, U"^", false},
        {U"a^b", false, U"^b", true},
        {U"a^b", true, U"a^", true},
        {U"x\u00E9^", false, U"x^", true},
        {U"\U0001F600^y", false, U"^y", true},
        {U"^\u00E9\U0001F600", true, U"^\U0001F600", true},
        // A letter with a combining accent is two characters.
        {U"e\u0301^", false, U"e^", true},
        {U"^e\u0301", true, U"^\u0301", true},
    };
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        const bool removed = c.at ? delete_at(editor) : delete_before(editor);
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
        EXPECT_EQ(removed, c.removed) << "from " << testing::PrintToString(c.before);
    }
}

// Holds the result twice: as marked units, which show the cursor, and as the bytes that text gives
// back.
struct InsertCase {
    std::u32string before;
    char32_t c;
    std::u32string after;
    std::string text;
};

// One inserted character moves the cursor by one unit however many bytes it encodes to: U+00E9 is
// one unit and comes out as C3 A9. Escape and tab are stored like other characters.
TEST(LineEditorInsert, StoresTheCharacterAtTheCursor) {
    const std::vector<InsertCase> cases = {
        {U"^", U'a', U"a^", "a"},
        {U"a^c", U'b', U"ab^c", "abc"},
        {U"ab^", U'\u00E9', U"ab\u00E9^", "ab\xC3\xA9"},
        {U"^x", U'\U0001F600', U"\U0001F600^x", "\xF0\x9F\x98\x80x"},
        {U"e^", U'\u0301', U"e\u0301^", "e\xCC\x81"},
        {U"a^", U'\x1B', U"a\x1B^", "a\x1B"},
        {U"a^", U'\t', U"a\t^", "a\t"},
    };
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        insert_char(editor, c.c);
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
        EXPECT_EQ(text(editor), c.text) << "from " << testing::PrintToString(c.before);
    }
}

struct SetTextCase {
    std::string utf8;
    std::u32string chars;
    std::string text;
};

TEST(LineEditorText, SetsDecodedTextWithTheCursorAtTheEnd) {
    // Literals such as "A\xE9" "B" are split because B is also a hex digit and would otherwise be
    // read as part of the escape.
    const std::vector<SetTextCase> cases = {
        {"", U"", ""},
        {"step3.out", U"step3.out", "step3.out"},
        {"  sort -u ", U"  sort -u ", "  sort -u "},
        {"\xC3\xA9\xF0\x9F\x98\x80", U"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
        // A byte that is not UTF-8 is a unit of its own and comes back as
        // itself; a real U+FFFD stays a character.
        {"a\xFF", U"a" + raw(0xFF), "a\xFF"},
        {"A\xE9"
         "B",
         U"A" + raw(0xE9) + U"B",
         "A\xE9"
         "B"},
        {"\xEF\xBF\xBD", U"\uFFFD", "\xEF\xBF\xBD"},
        // A cut-off sequence, an overlong form and a surrogate: one unit per byte.
        {"\xE2\x82x", raw(0xE2) + raw(0x82) + U"x", "\xE2\x82x"},
        {"\xC0\xAF", raw(0xC0) + raw(0xAF), "\xC0\xAF"},
        {"\xED\xA0\x80", raw(0xED) + raw(0xA0) + raw(0x80), "\xED\xA0\x80"},
        {"\x80\xF0\x9F\x98\x80\xF0\x9F", raw(0x80) + U"\U0001F600" + raw(0xF0) + raw(0x9F),
         "\x80\xF0\x9F\x98\x80\xF0\x9F"},
    };
    for (const auto& c : cases) {
        // Starts from other text with the cursor in the middle, so leftovers of the old text or
        // cursor would show up.
        LineEditor editor = editor_at(U"old ^text");
        set_text(editor, c.utf8);
        EXPECT_EQ(editor.chars, c.chars) << c.utf8;
        // The size here is in units: the last row has seven bytes but four units, one emoji and
        // three raw bytes.
        EXPECT_EQ(editor.cursor, c.chars.size()) << c.utf8;
        EXPECT_EQ(text(editor), c.text) << c.utf8;
    }
}

// start and end count units in the text without its caret.
struct ReplaceCase {
    std::u32string before;
    std::size_t start;
    std::size_t end;
    std::string utf8;
    std::u32string after;
};

// The cursor keeps its number, not its place in the words: replacing [5, 7) of "grep fo^" with
// "foo.txt" leaves it at 7, now inside the new name. Equal start and end insert without removing,
// and an empty replacement only removes.
TEST(LineEditorReplace, ReplacesTheRangeAndLeavesTheCursor) {
    const std::vector<ReplaceCase> cases = {
        {U"grep fo^", 5, 7, "foo.txt", U"grep fo^o.txt"},
        {U"ab^c", 1, 1, "XY", U"aX^Ybc"},
        {U"abc^", 3, 3, "d", U"abc^d"},
        {U"^abcdef", 1, 3, "", U"^adef"},
        {U"a^b", 0, 2, "\xC3\xA9\xF0\x9F\x98\x80", U"\u00E9^\U0001F600"},
        // The text gets shorter than the cursor: the cursor stays in range.
        {U"abcd^", 1, 4, "", U"a^"},
        // A completed name that is not UTF-8 goes in as its bytes.
        {U"cat caf^", 4, 7, "caf\xE9", U"cat caf^" + raw(0xE9)},
    };
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        replace_range(editor, c.start, c.end, c.utf8);
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
    }
}

// The command `printf '%s\n' A<E9>B | od -c`: the byte E9 is no UTF-8.
const std::string k_latin1_command =
    "printf '%s\\n' A\xE9"
    "B | od -c";

// Each edit runs on the same command, and the whole output is compared, so a change to the byte E9
// anywhere but in the edit itself would fail. In units, A is at 14, the byte at 15 and B at 16,
// which is what the fixed cursor positions below rely on.
TEST(LineEditorRawBytes, OnlyWhatIsTypedChangesTheBytes) {
    const struct {
        const char* name;
        std::function<void(LineEditor&)> edit;
        std::string bytes;
    } cases[] = {
        {"a space appended", [](LineEditor& e) { insert_char(e, U' '); }, k_latin1_command + " "},
        {"nothing typed", [](LineEditor&) {}, k_latin1_command},
        {"moved over and back",
         [](LineEditor& e) {
             move_home(e);
             // Twenty steps pass over the byte and stop at 20, just before "od". word_left then
             // goes to the bar at 18, and word_right ends at 19.
             for (int i = 0; i < 20; ++i) move_right(e);
             word_left(e);
             word_right(e);
         },
         k_latin1_command},
        {"a character typed after the byte",
         [](LineEditor& e) {
             e.cursor = 16;  // just after the byte
             insert_char(e, U'\u00E9');
         },
         "printf '%s\\n' A\xE9\xC3\xA9"
         "B | od -c"},
        {"the byte deleted by Backspace",
         [](LineEditor& e) {
             e.cursor = 16;
             delete_before(e);
         },
         "printf '%s\\n' AB | od -c"},
        {"the byte deleted by Delete",
         [](LineEditor& e) {
             e.cursor = 15;
             delete_at(e);
         },
         "printf '%s\\n' AB | od -c"},
        {"the word holding the byte deleted",
         [](LineEditor& e) {
             // Just after B, so the word removed is all of [14, 17), and the spaces on both sides
             // of it remain.
             e.cursor = 17;
             delete_word_before(e);
         },
         "printf '%s\\n'  | od -c"},
        {"the byte replaced by a typed U+FFFD",
         [](LineEditor& e) {
             e.cursor = 16;
             delete_before(e);
             // A typed U+FFFD looks the same on the screen as the byte it replaces, but goes out
             // as EF BF BD instead of E9.
             insert_char(e, U'\uFFFD');
         },
         "printf '%s\\n' A\xEF\xBF\xBD"
         "B | od -c"},
    };
    for (const auto& c : cases) {
        LineEditor editor;
        set_text(editor, k_latin1_command);
        // A fatal check, because the edits set the cursor by number and would hit other units if
        // the count were different.
        ASSERT_EQ(editor.chars.size(), k_latin1_command.size())
            << "one unit per byte of this ASCII text";
        c.edit(editor);
        EXPECT_EQ(text(editor), c.bytes) << c.name;
    }
}

// E2 82 is a cut-off sequence, so its two bytes are separate units: the cursor can stand between
// them, and each can be deleted without the other.
TEST(LineEditorRawBytes, TheCursorStepsOverAByteAsOverOneCharacter) {
    LineEditor editor = editor_at(
        "A\xE9\xE2\x82"
        "B^");
    ASSERT_EQ(editor.chars.size(), 5u);
    move_left(editor);
    EXPECT_EQ(marked_utf8(editor), "A\xE9\xE2\x82^B");
    move_left(editor);
    EXPECT_EQ(marked_utf8(editor),
              "A\xE9\xE2^\x82"
              "B");
    // Removes E2 at index 2 and leaves the cursor there, in front of 82, which delete_at then
    // takes.
    EXPECT_TRUE(delete_before(editor));
    EXPECT_EQ(marked_utf8(editor),
              "A\xE9^\x82"
              "B");
    EXPECT_TRUE(delete_at(editor));
    EXPECT_EQ(marked_utf8(editor), "A\xE9^B");
    // A byte is no white space: it is part of the word around it.
    word_left(editor);
    EXPECT_EQ(editor.cursor, 0u);
}

// Nothing typed or pasted can be a raw byte: a value beyond Unicode is
// stored as U+FFFD and comes out as its UTF-8.
TEST(LineEditorRawBytes, TypedValuesNeverPassForBytes) {
    LineEditor editor;
    insert_char(editor, raw_byte_unit(0xE9));
    // raw(0x41) is the value 0x110041, which must not turn into the letter A. The x between the
    // two bad values shows that insert_text replaces unit by unit and keeps the rest.
    insert_text(editor, raw(0x41) + U"x" + std::u32string(1, char32_t{0x7FFFFFFF}));
    EXPECT_EQ(editor.chars, U"\uFFFD\uFFFDx\uFFFD");
    EXPECT_EQ(editor.cursor, 4u);
    EXPECT_EQ(text(editor), "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD");
}

// Showing loses information and encoding does not, so both are checked on the same units: a raw
// byte and a real U+FFFD look alike in shown_utf8, yet editor_bytes still returns the original
// bytes.
TEST(LineEditorRawBytes, ShowsEachByteAsAReplacementCharacter) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"A\xE9"
         "B",
         "A\uFFFD"
         "B"},
        {"\xE2\x82", "\uFFFD\uFFFD"},
        {"\x9B"
         "2J",
         "\uFFFD"
         "2J"},  // never the terminal's CSI
        {"\xC3\xA9\xEF\xBF\xBD", "\u00E9\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::u32string units = editor_units(c.bytes);
        EXPECT_EQ(shown_utf8(units), c.shown);
        EXPECT_EQ(editor_bytes(units), c.bytes);
        // shown_char is also checked by itself: no unit may keep a value above the Unicode range,
        // where the raw bytes lie.
        EXPECT_TRUE(std::all_of(units.begin(), units.end(),
                                [](char32_t u) { return shown_char(u) <= 0x10FFFF; }));
    }
}

}  // namespace
}  // namespace vurn
