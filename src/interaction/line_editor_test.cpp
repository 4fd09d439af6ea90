/*
 * Checks the line editor by tables of cases. A row gives a state with '^' at the cursor; editor_at
 * builds the editor from it, the operation runs, and marked writes the result back in the same
 * notation, so one comparison covers text and cursor. Moves are compared by cursor number instead,
 * because a row applies its move several times in a row. A failed EXPECT does not end the loop, so
 * the row is named in each failure.
 */
#include "interaction/line_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interaction/marked_editor.hpp"

namespace vurn {
namespace {

using Operation = void (*)(LineEditor&);

// The '^' in `start` is not a character of the text: "cat a|grep b^" has twelve characters and the
// cursor at 12. Positions in `cursors` are counted the same way.
struct MoveCase {
    const char* name;
    std::u32string start;
    Operation operation;
    // Cursor after the first, second, ... application of the operation.
    std::vector<std::size_t> cursors;
};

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
        // One editor serves the whole row: each application starts from the cursor the one before
        // left.
        LineEditor editor = editor_at(c.start);
        // Kept to show after the loop that moving never changes the text.
        const std::u32string chars = editor.chars;
        for (const std::size_t expected : c.cursors) {
            c.operation(editor);
            EXPECT_EQ(editor.cursor, expected);
        }
        EXPECT_EQ(editor.chars, chars);
    }
}

// Both states use the '^' notation, so a row's text cannot itself contain a '^'.
struct EditCase {
    std::u32string before;
    std::u32string after;
};

// Takes operations that return nothing. delete_before and delete_at return a bool, so they do not
// fit Operation and have a loop of their own below.
void expect_edits(Operation operation, const std::vector<EditCase>& cases) {
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        operation(editor);
        // A std::u32string cannot be streamed into the message; PrintToString makes it printable.
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
    }
}

// In the first row the cursor is at 8 and the word starts at 3, so five characters go, the two
// spaces among them, while the space before "-la" stays. In "echo  ^ hi" the space after the
// cursor is kept, since only what lies before the cursor is removed.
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

// The row with two wide characters removes six bytes' worth of UTF-8 with the cursor at 2, which
// holds only if positions count characters.
TEST(LineEditorDelete, DeletesEverythingBeforeTheCursor) {
    expect_edits(delete_to_start, {
                                      {U"grep ^foo", U"^foo"},
                                      {U"^grep", U"^grep"},
                                      {U"ab^", U"^"},
                                      {U"\u00E9\U0001F600^x", U"^x"},
                                      {U"^", U"^"},
                                  });
}

// `removed` is the expected return value, checked apart from the text.
struct DeleteCase {
    std::u32string before;
    bool at;  // Delete rather than Backspace
    std::u32string after;
    bool removed;
};

// The first four rows have nothing on the side asked for: the state must stay as it is and the
// result be false. The combining accent rows show that one press removes one scalar value, so a
// letter and its accent go separately.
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

// `text` is the UTF-8 of the whole line after the insertion, not of `c` alone, so each row also
// checks the encoding that text() gives.
struct InsertCase {
    std::u32string before;
    char32_t c;
    std::u32string after;
    std::string text;
};

// The escape and tab rows show that insert_char filters nothing: control characters are stored
// like others.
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

// `text` differs from `utf8` only in the row with an invalid byte: 0xFF cannot occur in UTF-8 and
// comes back as U+FFFD, EF BF BD.
struct SetTextCase {
    std::string utf8;
    std::u32string chars;
    std::string text;
};

TEST(LineEditorText, SetsDecodedTextWithTheCursorAtTheEnd) {
    const std::vector<SetTextCase> cases = {
        {"", U"", ""},
        {"step3.out", U"step3.out", "step3.out"},
        {"  sort -u ", U"  sort -u ", "  sort -u "},
        {"\xC3\xA9\xF0\x9F\x98\x80", U"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"a\xFF", U"a\uFFFD", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Starts with other text and the cursor in its middle, so that old text kept or a cursor
        // left at 4 would show.
        LineEditor editor = editor_at(U"old ^text");
        set_text(editor, c.utf8);
        EXPECT_EQ(editor.chars, c.chars) << c.utf8;
        EXPECT_EQ(editor.cursor, c.chars.size()) << c.utf8;
        EXPECT_EQ(text(editor), c.text) << c.utf8;
    }
}

// `start` and `end` count characters of the text without its '^', while `utf8` is bytes to be
// decoded.
struct ReplaceCase {
    std::u32string before;
    std::size_t start;
    std::size_t end;
    std::string utf8;
    std::u32string after;
};

// In the first row characters 5 and 6, "fo", give way to "foo.txt" and the cursor stays at 7, now
// inside the new name. Equal `start` and `end` insert without removing. In the row with two wide
// characters, six bytes become two characters, and the cursor at 1 falls between them.
TEST(LineEditorReplace, ReplacesTheRangeAndLeavesTheCursor) {
    const std::vector<ReplaceCase> cases = {
        {U"grep fo^", 5, 7, "foo.txt", U"grep fo^o.txt"},
        {U"ab^c", 1, 1, "XY", U"aX^Ybc"},
        {U"abc^", 3, 3, "d", U"abc^d"},
        {U"^abcdef", 1, 3, "", U"^adef"},
        {U"a^b", 0, 2, "\xC3\xA9\xF0\x9F\x98\x80", U"\u00E9^\U0001F600"},
        // The text gets shorter than the cursor: the cursor stays in range.
        {U"abcd^", 1, 4, "", U"a^"},
    };
    for (const auto& c : cases) {
        LineEditor editor = editor_at(c.before);
        replace_range(editor, c.start, c.end, c.utf8);
        EXPECT_EQ(marked(editor), c.after) << "from " << testing::PrintToString(c.before);
    }
}

}  // namespace
}  // namespace vurn
