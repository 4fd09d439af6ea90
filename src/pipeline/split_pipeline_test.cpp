// Where split_pipeline cuts text that holds the shell's nesting constructs:
// only at bars of the top level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/pipeline_text.hpp"

namespace vurn {
namespace {

using Texts = std::vector<std::string>;

// The expected steps are written without the blanks around the bars. A text whose bars are all
// protected lists itself as its single step, as "(a | b" does further down.
struct SplitCase {
    std::string text;
    Texts steps;
};

// Compares whole lists, so a missing cut, an extra cut and a blank left at the edge of a step all
// fail. EXPECT_EQ lets the remaining rows run after a mismatch, and the message prints the text
// because the rows have no names.
void expect_splits(const std::vector<SplitCase>& cases) {
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_pipeline(c.text), c.steps) << "text: " << c.text;
    }
}

// Each level of nesting has quoting of its own. In "$(echo "a|b" | x)" the inner double quotes
// open a new string instead of ending the outer one, and an apostrophe, plain in "it's", quotes
// again inside a $( ) within those double quotes. A closing backquote ends its substitution even
// over an unclosed $(, so "echo `a $(b` | c" still cuts at its bar.
TEST(SplitPipeline, KeepsSubstitutionsWhole) {
    // C++ halves the backslashes, so '\\' reaches the splitter as one backslash between single
    // quotes. If that backslash escaped the quote after it, the string would run on over the `)`
    // and the last bar, and the row would give one step instead of two.
    expect_splits({
        {"$(echo a | b)", {"$(echo a | b)"}},
        {"echo $(ls | wc -l) | tr 1 2", {"echo $(ls | wc -l)", "tr 1 2"}},
        {"echo `ls | head -1` | cat", {"echo `ls | head -1`", "cat"}},
        {"echo \"$(a | b)\" | c", {"echo \"$(a | b)\"", "c"}},
        {"echo \"`a | b`\" | c", {"echo \"`a | b`\"", "c"}},
        {"echo $(a $(b | c) | d) | e", {"echo $(a $(b | c) | d)", "e"}},
        {"echo $(echo \")\" | x) | y", {"echo $(echo \")\" | x)", "y"}},
        {"echo $(echo ')' | x) | y", {"echo $(echo ')' | x)", "y"}},
        {"echo \"$(echo \"a|b\" | x)\" | y", {"echo \"$(echo \"a|b\" | x)\"", "y"}},
        {"echo \"$(echo 'it''s' | x)\" | y", {"echo \"$(echo 'it''s' | x)\"", "y"}},
        {"echo \"it's $(echo ok)\" | x", {"echo \"it's $(echo ok)\"", "x"}},
        {"echo `echo \\` | x` | y", {"echo `echo \\` | x`", "y"}},
        {"echo `a $(b` | c", {"echo `a $(b`", "c"}},
        {"diff <(a | sort) >(b | c) | d", {"diff <(a | sort) >(b | c)", "d"}},
        {"echo $'a|b' | c", {"echo $'a|b'", "c"}},
        // Inside a substitution, a backslash in single quotes is a letter.
        {"echo $(echo a | tr '\\' /) | wc", {"echo $(echo a | tr '\\' /)", "wc"}},
        {"echo $(echo 'a\\') | wc", {"echo $(echo 'a\\')", "wc"}},
        {"echo \"$(echo 'a\\')\" | wc", {"echo \"$(echo 'a\\')\"", "wc"}},
    });
}

// Two opening parentheses do not tell yet what they open. In $((1|(2|4))) the first of the three
// closers belongs to the inner group, while in $((cd x; ls) | wc) the two outer ones close at
// different places. Under either reading everything must be closed again before the last bar. In
// the `for` row the closing `))` ends only the loop's head, and the bar in its body stays
// protected up to `done`.
TEST(SplitPipeline, KeepsArithmeticWhole) {
    expect_splits({
        {"echo $(( 5 | 2 )) | cat", {"echo $(( 5 | 2 ))", "cat"}},
        {"(( x = 1 | 2 )) | cat", {"(( x = 1 | 2 ))", "cat"}},
        {"echo $(( (1 | 2) * 3 )) | cat", {"echo $(( (1 | 2) * 3 ))", "cat"}},
        {"echo $((1|(2|4))) | cat", {"echo $((1|(2|4)))", "cat"}},
        {"echo $((2*(3|4))) | cat", {"echo $((2*(3|4)))", "cat"}},
        // Not arithmetic after all: a substitution holding a subshell.
        {"echo $((cd x; ls) | wc) | cat", {"echo $((cd x; ls) | wc)", "cat"}},
        {"((a) | b) | c", {"((a) | b)", "c"}},
        {"for ((i = 0; i < 3; i++)); do echo $i | cat; done | wc",
         {"for ((i = 0; i < 3; i++)); do echo $i | cat; done", "wc"}},
    });
}

// A command may also start after `!`, after `coproc` with or without a name, and after a
// function's head, so `{` opens a group there. In "{ echo } | wc" the `}` is an argument of echo,
// so the group stays open and the text is one step. With a `;` before the brace it closes the
// group, and the same bar cuts.
TEST(SplitPipeline, KeepsSubshellsAndGroupsWhole) {
    expect_splits({
        {"(cd src && ls | wc -l) | cat", {"(cd src && ls | wc -l)", "cat"}},
        {"{ cat a | sort; } | uniq", {"{ cat a | sort; }", "uniq"}},
        {"{ a | b; }|c", {"{ a | b; }", "c"}},
        {"( (a | b) | c ) | d", {"( (a | b) | c )", "d"}},
        {"{ (a | b); { c | d; }; } | e", {"{ (a | b); { c | d; }; }", "e"}},
        {"$( { a | b; } ) | c", {"$( { a | b; } )", "c"}},
        {"f() { a | b; } | c", {"f() { a | b; }", "c"}},
        {"function f { a | b; } | c", {"function f { a | b; }", "c"}},
        {"function my-f.x { a | b; } | c", {"function my-f.x { a | b; }", "c"}},
        {"function f() { a | b; } | c", {"function f() { a | b; }", "c"}},
        {"coproc { a | b; } | c", {"coproc { a | b; }", "c"}},
        {"coproc name { a | b; } | c", {"coproc name { a | b; }", "c"}},
        {"echo function { | c", {"echo function {", "c"}},
        {"! (a | b) | c", {"! (a | b)", "c"}},
        // Braces that are not the reserved words.
        {"echo a{b,c} | wc", {"echo a{b,c}", "wc"}},
        {"echo } | wc", {"echo }", "wc"}},
        {"echo { | wc", {"echo {", "wc"}},
        {"find . -exec echo {} + | wc", {"find . -exec echo {} +", "wc"}},
        {"a{ | b", {"a{", "b"}},
        // `}` is a reserved word only where a command may start.
        {"{ echo } | wc", {"{ echo } | wc"}},
        {"{ echo; } | wc", {"{ echo; }", "wc"}},
    });
}

// A nested ${ needs a closer of its own, but a plain `{` does not: "echo ${x:-{a} | c" closes at
// its first `}` and cuts at the bar. A `}` in quotes closes nothing, and the `#` in ${#x} starts
// no comment.
TEST(SplitPipeline, KeepsParameterExpansionsWhole) {
    expect_splits({
        {"echo ${x:-a|b} | c", {"echo ${x:-a|b}", "c"}},
        {"echo ${x#@(a|b)} | c", {"echo ${x#@(a|b)}", "c"}},
        {"echo ${x//|/-} | c", {"echo ${x//|/-}", "c"}},
        {"echo ${x:-${y:-a|b}} | c", {"echo ${x:-${y:-a|b}}", "c"}},
        {"echo ${x:-\"}|\"} | c", {"echo ${x:-\"}|\"}", "c"}},
        {"echo ${#x} | c", {"echo ${#x}", "c"}},
        {"echo ${x:-{a} | c", {"echo ${x:-{a}", "c"}},
        {"echo \"${x/a|b/$(c | d)}\" | e", {"echo \"${x/a|b/$(c | d)}\"", "e"}},
    });
}

// `[[` protects bars only as the first word of a command. Were it to do so as an argument, "echo
// [[ | wc" would come back as one step. Pattern groups such as @( open in the middle of a command
// too, and they nest. A step may hold a whole && list, as the row with "&& echo y" shows.
TEST(SplitPipeline, KeepsTestsAndExtendedPatternsWhole) {
    expect_splits({
        {"[[ $x == @(a|b) ]] | cat", {"[[ $x == @(a|b) ]]", "cat"}},
        {"[[ $x =~ ^(a|b)$ ]] && echo y | cat", {"[[ $x =~ ^(a|b)$ ]] && echo y", "cat"}},
        {"[[ a || b ]] | cat", {"[[ a || b ]]", "cat"}},
        {"[[ ( a == b ) ]] | cat", {"[[ ( a == b ) ]]", "cat"}},
        {"ls ?(a|b) *(c|d) +(e|f) !(g|h) | wc", {"ls ?(a|b) *(c|d) +(e|f) !(g|h)", "wc"}},
        {"ls @(a|@(b|c)) | wc", {"ls @(a|@(b|c))", "wc"}},
        {"echo [[ | wc", {"echo [[", "wc"}},
        {"[ a = b ] | wc", {"[ a = b ]", "wc"}},
    });
}

// The bar of `>|` belongs to the redirection whether or not a blank follows it. A blank between
// the two characters parts them, so "a > | b" cuts.
TEST(SplitPipeline, TakesTheNoclobberRedirectionAsOneOperator) {
    expect_splits({
        {"echo a >| f", {"echo a >| f"}},
        {"a >| b | c", {"a >| b", "c"}},
        {"a >|b|c", {"a >|b", "c"}},
        {"a > | b", {"a >", "b"}},
        {"a 2>&1 | b", {"a 2>&1", "b"}},
        {"a |& b", {"a", "& b"}},
    });
}

// The opening keyword protects the condition as well as the body: in "until a | b; do c; done | d"
// the first bar comes before `do` and must not cut. The word after `for` is a name, so the first
// `done` of "for done in a" closes nothing. After an assignment such as x=1, `if` is an ordinary
// word.
TEST(SplitPipeline, KeepsCompoundCommandsWhole) {
    expect_splits({
        {"while read f; do wc -l \"$f\" | tail -1; done",
         {"while read f; do wc -l \"$f\" | tail -1; done"}},
        {"while read f; do a | b; done | c", {"while read f; do a | b; done", "c"}},
        {"until a | b; do c; done | d", {"until a | b; do c; done", "d"}},
        {"for f in a b; do echo $f | x; done | y", {"for f in a b; do echo $f | x; done", "y"}},
        {"select x in a b; do a | b; done | y", {"select x in a b; do a | b; done", "y"}},
        {"if a | b; then c | d; elif e | f; then g; else h | i; fi | j",
         {"if a | b; then c | d; elif e | f; then g; else h | i; fi", "j"}},
        {"if a; then if b; then c | d; fi; fi | e", {"if a; then if b; then c | d; fi; fi", "e"}},
        {"while a; do if b; then { c | d; }; fi; done | e",
         {"while a; do if b; then { c | d; }; fi; done", "e"}},
        // Keywords count only where a command may start.
        {"echo done | wc", {"echo done", "wc"}},
        {"echo if | wc", {"echo if", "wc"}},
        {"echo for x | wc", {"echo for x", "wc"}},
        {"iffy | wc", {"iffy", "wc"}},
        {"for done in a; do b | c; done | d", {"for done in a; do b | c; done", "d"}},
        {"while a; do echo done | b; done | c", {"while a; do echo done | b; done", "c"}},
        {"x=1 if | wc", {"x=1 if", "wc"}},
    });
}

// Inside a case, patterns and commands take turns: `)` ends the patterns, and `;;`, `;&` or `;;&`
// brings the next ones. In "echo $(case x in a) b | c;; esac) | d" the first `)` ends the pattern
// and the second closes the substitution, so only the last bar cuts. `esac` also closes the case
// where a pattern could stand, as in "case $x in esac".
TEST(SplitPipeline, KeepsCaseWholeWithItsPatterns) {
    expect_splits({
        {"case $x in a|b) echo y;; esac", {"case $x in a|b) echo y;; esac"}},
        {"case $x in a|b) echo y | z;; esac | w", {"case $x in a|b) echo y | z;; esac", "w"}},
        {"case $x in (a|b) c;; (*) d;; esac | e", {"case $x in (a|b) c;; (*) d;; esac", "e"}},
        {"case $x in a) b;& c|d) e;;& *) f; esac | g",
         {"case $x in a) b;& c|d) e;;& *) f; esac", "g"}},
        {"case $x in @(a|b)) c;; esac | d", {"case $x in @(a|b)) c;; esac", "d"}},
        {"case $x in esac | y", {"case $x in esac", "y"}},
        {"case \"a|b\" in \"a|b\") c;; esac | d", {"case \"a|b\" in \"a|b\") c;; esac", "d"}},
        // The `)` of a pattern does not close the substitution around it.
        {"echo $(case x in a) b | c;; esac) | d", {"echo $(case x in a) b | c;; esac)", "d"}},
        {"echo $( case x in a|b) echo y;; esac ) | d",
         {"echo $( case x in a|b) echo y;; esac )", "d"}},
        {"echo `case x in a) b | c;; esac` | d", {"echo `case x in a) b | c;; esac`", "d"}},
        {"case $(a | b) in c) d;; esac | e", {"case $(a | b) in c) d;; esac", "e"}},
        {"echo case in | wc", {"echo case in", "wc"}},
    });
}

// `#` starts a comment only at the start of a word, which includes the place right after a bar or
// a `)`. The newline ends it, so a `)` or a bar on the next line counts again: "a # b\n| c" gives
// "a # b" and "c", with the newline trimmed away.
TEST(SplitPipeline, TakesACommentToTheEndOfItsLine) {
    expect_splits({
        {"ls | wc # count | lines", {"ls", "wc # count | lines"}},
        {"# a | b", {"# a | b"}},
        {"a |# b | c", {"a", "# b | c"}},
        {"(a)# b | c", {"(a)# b | c"}},
        {"echo a#b | c", {"echo a#b", "c"}},
        {"echo $# | c", {"echo $#", "c"}},
        {"echo \\# | c", {"echo \\#", "c"}},
        {"echo '#' | c", {"echo '#'", "c"}},
        {"echo x'#' | c", {"echo x'#'", "c"}},
        {"echo $(a # x | b\n) | c", {"echo $(a # x | b\n)", "c"}},
        {"a # b\n| c", {"a # b", "c"}},
    });
}

// Cuts made before the opener stand: "a | echo `b | c" still gives "a" first. In "echo "$(a | b" |
// c" the quote after b opens a string inside the substitution, so nothing closes. A closer of
// another kind does not help either: the `fi` in "$(a; fi | b" leaves the parenthesis open.
TEST(SplitPipeline, LetsAnUnclosedOpenerProtectEveryBarToTheEnd) {
    expect_splits({
        {"echo $(ls | wc", {"echo $(ls | wc"}},
        {"a | echo `b | c", {"a", "echo `b | c"}},
        {"(a | b", {"(a | b"}},
        {"{ a | b", {"{ a | b"}},
        {"a | if b | c", {"a", "if b | c"}},
        {"case x in a|b) c | d", {"case x in a|b) c | d"}},
        {"while a | b", {"while a | b"}},
        {"echo ${x | y", {"echo ${x | y"}},
        {"[[ a | b", {"[[ a | b"}},
        {"echo $(( 1 | 2", {"echo $(( 1 | 2"}},
        {"echo \"$(a | b\" | c", {"echo \"$(a | b\" | c"}},
        {"echo $(a \"b)\" | c", {"echo $(a \"b)\" | c"}},
        {"ls @(a | b", {"ls @(a | b"}},
        {"echo $(a; fi | b", {"echo $(a; fi | b"}},
    });
}

// In "(a)) | b" the first `)` brings the nesting back to the top level and the second must not
// take it below, or the bar would no longer cut. A lone backquote is the exception: it looks the
// same opening and closing, so it opens and protects the bar after it.
TEST(SplitPipeline, TakesAStrayCloserAsAnOrdinaryCharacter) {
    expect_splits({
        {"echo ) | wc", {"echo )", "wc"}},
        {"a) | b", {"a)", "b"}},
        {"} | b", {"}", "b"}},
        {"fi | done | esac | b", {"fi", "done", "esac", "b"}},
        {"a; } | b", {"a; }", "b"}},
        {"echo ]] | b", {"echo ]]", "b"}},
        {"echo )) | b", {"echo ))", "b"}},
        {"(a)) | b", {"(a))", "b"}},
        {"echo a` | b", {"echo a` | b"}},
        {"$(a)) | b", {"$(a))", "b"}},
        {"{ a; }; } | b", {"{ a; }; }", "b"}},
        {"if a; then b; fi; fi | c", {"if a; then b; fi; fi", "c"}},
    });
}

// With a stack frame for each level, nesting this deep could overflow the stack and end the test
// program instead of failing one check.
TEST(SplitPipeline, SplitsDeepNestingWithoutRecursion) {
    const std::size_t depth = 200'000;
    std::string nested;
    // Each round opens two constructs, a substitution and a string in it, so 400,000 are open at
    // the inner bar. The loop below closes them in reverse order, the quote before the
    // parenthesis.
    for (std::size_t i = 0; i < depth; ++i) nested += "$(\"";
    nested += "a | b";
    for (std::size_t i = 0; i < depth; ++i) nested += "\")";
    // The parentheses around Texts{...} keep the macro from reading the comma inside the braces as
    // one between its arguments.
    EXPECT_EQ(split_pipeline(nested + " | c"), (Texts{nested, "c"}));
    // None of these parentheses closes, so a search from each one to the end of the text would
    // make the work grow with the square of the depth.
    const std::string unclosed(depth, '(');
    EXPECT_EQ(split_pipeline(unclosed + " | c"), (Texts{unclosed + " | c"}));
}

}  // namespace
}  // namespace vurn
