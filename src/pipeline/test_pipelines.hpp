// For tests and the fuzz target: pipelines built from the shell's nesting
// constructs, each nesting bars of its own, with the commands that the split
// must give back. Every text is valid shell (under bash with extglob; under
// dash too unless it is marked bash-only).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vurn {

struct BuiltPipeline {
    std::string text;
    std::vector<std::string> commands;  // the top-level commands, trimmed
    // Set when any piece of the text needs bash, however deeply it is nested.
    bool bash_only = false;
};

// Builds pipelines from the choices `choose(n)` makes, each in [0, n).
class PipelineBuilder {
  public:
    // `choose` is called only with n of at least 1. With max_depth 0 every command is a simple
    // one.
    explicit PipelineBuilder(std::function<std::size_t(std::size_t)> choose, int max_depth = 4)
        : choose_(std::move(choose)), max_depth_(max_depth) {}

    BuiltPipeline pipeline() {
        BuiltPipeline out;
        // Reset here so that one builder can make many pipelines without a bash-only piece of an
        // earlier one marking the next.
        bash_only_ = false;
        const std::size_t count = 1 + choose_(4);
        for (std::size_t i = 0; i < count; ++i) {
            // The local variable hides the method of the same name, hence `this->`.
            std::string command = this->command(0);
            // Only the last command may get a comment, as it would swallow the bars and commands
            // after it. Its own bar must not cut, so the comment is part of the expected command.
            if (i + 1 == count && choose_(6) == 0) command += " # a | b";
            if (i > 0) out.text += k_bars[choose_(std::size(k_bars))];
            out.text += command;
            out.commands.push_back(std::move(command));
        }
        out.bash_only = bash_only_;
        return out;
    }

  private:
    static constexpr const char* k_bars[] = {" | ", "|", "  |\t", " |", "| "};
    // Many of these hold something that looks like syntax but must not act as such: a keyword as
    // an argument, a quoted bar, a `#` inside a word, the bar of `>|`. None has blanks at its
    // ends, so they can be compared with trimmed steps.
    static constexpr const char* k_simple[] = {
        "echo a",   "cat",        "wc -l",       "sort -r",        "grep x",        "tr a b",
        "true",     "echo done",  "echo }",      "echo a{b,c}",    "echo $#",       "echo a#b",
        "echo ')'", "echo \"|\"", "echo x >| f", "echo ${x:-a|b}", "false || true",
    };
    // Used only inside constructs, so these bars never separate top-level commands.
    static constexpr const char* k_joins[] = {" | ", " || ", " && ", "; ", "|"};

    std::function<std::size_t(std::size_t)> choose_;
    int max_depth_;
    bool bash_only_ = false;
    int backquotes_ = 0;  // backquotes do not nest without escapes

    // Commands joined by operators, bars included.
    std::string list(int depth) {
        // One level deeper than the caller, which is what ends the recursion: with the default
        // limit of 4, constructs appear at depths 0 to 3 and depth 4 yields simple commands only.
        std::string out = command(depth + 1);
        const std::size_t more = choose_(3);
        for (std::size_t i = 0; i < more; ++i) {
            out += k_joins[choose_(std::size(k_joins))];
            out += command(depth + 1);
        }
        return out;
    }

    // A list right after an opening parenthesis: a blank keeps a list that
    // starts with one from reading as arithmetic.
    std::string inner(int depth) {
        std::string out = list(depth);
        // Without the blank, a list such as "( a )" after "$(" would begin with "$((". A list is
        // never empty, so out[0] exists.
        return out[0] == '(' ? " " + out : out;
    }

    std::string bash(std::string text) {
        bash_only_ = true;
        return text;
    }

    std::string command(int depth) {
        // At the depth limit no choice is asked for before the simple command is picked. Above it,
        // one choice in three ends the nesting early.
        if (depth >= max_depth_ || choose_(3) == 0) return k_simple[choose_(std::size(k_simple))];
        // The bound must match the cases: 0 to 22 are listed and 23 takes the default.
        switch (choose_(24)) {
            case 0:
                return "echo $(" + inner(depth) + ")";
            case 1:
                return "echo \"$(" + inner(depth) + ")\"";
            case 2:
                // Inside backquotes, at any depth, this falls back to the $( ) form.
                if (backquotes_ > 0) return "echo $(" + inner(depth) + ")";
                {
                    // Raised only while the inner list is built, so that commands beside this one
                    // may use backquotes again.
                    ++backquotes_;
                    std::string inner = list(depth);
                    --backquotes_;
                    return choose_(2) ? "echo `" + inner + "`" : "echo \"`" + inner + "`\"";
                }
            case 3:
                return "( " + list(depth) + " )";
            case 4:
                // The `;` puts the brace where a command may start; without it `}` would be an
                // argument of the last command.
                return "{ " + list(depth) + "; }";
            case 5:
                return "if " + list(depth) + "; then " + list(depth) + "; else " + list(depth) +
                       "; fi";
            case 6:
                return "while " + list(depth) + "; do " + list(depth) + "; done";
            case 7:
                return "for f in a b; do " + list(depth) + "; done";
            case 8:
                return "case $x in a|b) " + list(depth) + ";; (*) " + list(depth) + ";; esac";
            case 9:
                return "echo $(( 5 | (2 | 1) ))";
            case 10:
                return bash("(( x = 5 | 2 ))");
            case 11:
                return "echo ${x:-\"$(" + inner(depth) + ")\"}";
            case 12:
                return bash("echo ${x#@(a|b)}");
            case 13:
                return bash("[[ $x == @(a|b) || $x =~ ^(c|d)$ ]]");
            case 14:
                return "echo $(case x in a|b) " + list(depth) + ";; esac)";
            case 15:
                return bash("diff <(" + inner(depth) + ") /dev/null");
            case 16:
                return bash("ls !(a|b) *(c|d)");
            case 17:
                return "f() { " + list(depth) + "; }";
            case 18:
                return bash("select x in a; do " + list(depth) + "; done");
            case 19:
                return "until " + list(depth) + "; do " + list(depth) + "; done";
            case 20:
                return "{ ! ( " + list(depth) + " ); }";
            case 21:
                return "echo \"it's $(echo 'a|b' | " + list(depth) + ")\"";
            case 22:
                // The newline ends the comment. Without it the closing parenthesis would be part
                // of the comment and the substitution would stay open.
                return "echo $(" + inner(depth) + " # c | d\n)";
            default:
                return bash("function g { " + list(depth) + "; }");
        }
    }
};

}  // namespace vurn
