// The scanner behind split_pipeline. It cuts only at a bar that stands at the
// top level of the text: outside quotes, substitutions, subshells, groups,
// compound commands, tests, patterns and comments. It is a scanner of one
// line, not a parser: it tracks only what can hide a bar, so that every step
// it makes is a whole piece of shell text.
//
// The nesting lives on an explicit stack and the text is read in one pass,
// so time is linear and no depth of nesting can overflow the call stack. It
// never fails: an opener without its closer protects every bar up to the end
// of the text, and a closer without its opener is an ordinary character.
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/pipeline_text.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

// What the scanner is inside. Code contexts hold commands (their words may
// be reserved words, comments, groups); the others hold words only.
enum class Context : unsigned char {
    Single,        // '...'
    Double,        // "..."
    Substitution,  // $( ... ), and <( ... ) or >( ... )
    Backquote,     // ` ... `
    ArithValue,    // $(( ... ))
    ArithCommand,  // (( ... ))
    ArithParen,    // ( ... ) inside arithmetic
    Subshell,      // ( ... )
    Group,         // { ...; }
    Parameter,     // ${ ... }
    Test,          // [[ ... ]]
    Pattern,       // ( ... ) in a test, and ?( *( +( @( !( patterns
    CaseWord,      // case WORD in
    CasePattern,   // a|b)
    CaseBody,      // the commands of one case, up to ;; ;& ;;& or esac
    If,            // if ... fi
    Loop,          // for, while, until, select ... done
};

bool is_code(Context c) {
    switch (c) {
        case Context::Substitution:
        case Context::Backquote:
        case Context::Subshell:
        case Context::Group:
        case Context::CaseBody:
        case Context::If:
        case Context::Loop:
            return true;
        default:
            return false;
    }
}

// Contexts that are part of a word: after one closes, the word goes on.
// After any other, a new word starts and a command may follow.
bool is_word_part(Context c) {
    switch (c) {
        case Context::Single:
        case Context::Double:
        case Context::Substitution:
        case Context::Backquote:
        case Context::ArithValue:
        case Context::Parameter:
        case Context::Pattern:
            return true;
        default:
            return false;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters that end a shell word outside quotes.
bool is_delimiter(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case ';':
        case '&':
        case '|':
        case '(':
        case ')':
        case '<':
        case '>':
            return true;
        default:
            return false;
    }
}

// Characters of the words that may be reserved: letters for the keywords,
// braces and brackets for `{`, `}` and `[[`. A run of them is looked at as
// a whole and skipped, which keeps the scan linear.
bool is_plain_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '{' || c == '}' || c == '[' || c == ']';
}

bool is_extglob_lead(char c) { return c == '?' || c == '*' || c == '+' || c == '@' || c == '!'; }

// Every byte that matters to splitting is ASCII and never appears inside a
// multi-byte UTF-8 sequence, so scanning bytes scans characters. Only the
// backslash rule must consume one whole character after it.
std::size_t char_length_at(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
    decode_next(text, next);
    return next - pos;
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<std::string> run() {
        while (i_ < text_.size()) step();
        const std::string_view rest = trim(text_.substr(segment_start_));
        if (!rest.empty()) segments_.emplace_back(rest);
        return std::move(segments_);
    }

  private:
    std::string_view text_;
    std::size_t i_ = 0;
    std::size_t segment_start_ = 0;
    std::vector<std::string> segments_;
    std::vector<Context> stack_;
    std::size_t backquotes_ = 0;  // Backquote entries on the stack
    bool word_start_ = true;      // the next character begins a word
    bool command_start_ = true;   // ... and that word may be a reserved word
    bool function_name_ = false;  // the word after `function` or `coproc`

    char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }
    bool next_is(char c) const { return at(i_ + 1) == c; }

    void push(Context c) {
        stack_.push_back(c);
        if (c == Context::Backquote) ++backquotes_;
        word_start_ = true;
        command_start_ = is_code(c);
    }

    void pop() {
        const Context c = stack_.back();
        stack_.pop_back();
        if (c == Context::Backquote) --backquotes_;
        word_start_ = !is_word_part(c);
        command_start_ = word_start_;
    }

    // An opener of `length` characters at the scan position.
    void enter(Context c, std::size_t length = 1) {
        i_ += length;
        push(c);
    }

    // A closer of `length` characters at the scan position.
    void leave(std::size_t length = 1) {
        i_ += length;
        pop();
    }

    void replace_top(Context c) {
        stack_.back() = c;
        word_start_ = true;
        command_start_ = is_code(c);
    }

    // An ordinary character of a word.
    void ordinary(std::size_t length = 1) {
        i_ += length;
        word_start_ = command_start_ = function_name_ = false;
    }

    void separator(std::size_t length) {
        i_ += length;
        word_start_ = command_start_ = true;
        function_name_ = false;
    }

    void step() {
        const char c = text_[i_];
        const bool top_level = stack_.empty();
        const bool in_single = !top_level && stack_.back() == Context::Single;
        // A backslash protects the next character in every state, quotes at
        // the top level included; deeper down, single quotes are the
        // shell's, and nothing escapes inside them.
        if (c == '\\' && !(in_single && stack_.size() > 1)) {
            ordinary(i_ + 1 < text_.size() ? 1 + char_length_at(text_, i_ + 1) : 1);
            return;
        }
        if (in_single) {
            if (c == '\'') {
                leave();
            } else {
                ordinary();
            }
            return;
        }
        if (c == '`') {
            backquote();
            return;
        }
        if (top_level) {
            if (c == '|') {
                top_level_bar();
            } else {
                code(c);
            }
            return;
        }
        const Context top = stack_.back();
        if (top == Context::Double) {
            if (c == '"') {
                leave();
            } else if (!dollar()) {
                ordinary();
            }
            return;
        }
        if (is_code(top)) {
            code(c);
        } else {
            word_context(top, c);
        }
    }

    void top_level_bar() {
        if (next_is('|')) {
            separator(2);
            return;
        }
        segments_.emplace_back(trim(text_.substr(segment_start_, i_ - segment_start_)));
        separator(1);
        segment_start_ = i_;
    }

    // A backquote closes the innermost open one, whatever opened since: the
    // shell looks for the closing backquote before it reads what is inside.
    void backquote() {
        ++i_;
        if (backquotes_ == 0) {
            push(Context::Backquote);
            return;
        }
        while (stack_.back() != Context::Backquote) pop();
        pop();
    }

    // `$(`, `$((` and `${` open a level; `$` before anything else is
    // ordinary. Returns whether it consumed anything.
    bool dollar() {
        if (text_[i_] != '$') return false;
        if (next_is('(')) {
            if (at(i_ + 2) == '(') {
                enter(Context::ArithValue, 3);
            } else {
                enter(Context::Substitution, 2);
            }
            return true;
        }
        if (next_is('{')) {
            enter(Context::Parameter, 2);
            return true;
        }
        ordinary();
        return true;
    }

    // What words have in every context but single quotes: quotes and the
    // dollar forms. Returns whether it consumed anything.
    bool quote_or_dollar(char c) {
        if (c == '\'') {
            enter(Context::Single);
            return true;
        }
        if (c == '"') {
            enter(Context::Double);
            return true;
        }
        return dollar();
    }

    bool extglob(char c) {
        if (!is_extglob_lead(c) || !next_is('(')) return false;
        enter(Context::Pattern, 2);
        return true;
    }

    // A `)` of arithmetic that is not `))`: the text was two parentheses,
    // not arithmetic. Reread its opening as them and close the inner one.
    void arithmetic_was_parentheses() {
        const Context outer =
            stack_.back() == Context::ArithValue ? Context::Substitution : Context::Subshell;
        stack_.back() = outer;
        stack_.push_back(Context::Subshell);
        leave();
    }

    void word_context(Context top, char c) {
        if (quote_or_dollar(c)) return;
        if (is_blank(c) || c == '\n') {
            separator(1);
            return;
        }
        switch (top) {
            case Context::ArithValue:
            case Context::ArithCommand:
                if (c == '(') {
                    enter(Context::ArithParen);
                } else if (c == ')' && next_is(')')) {
                    leave(2);
                } else if (c == ')') {
                    arithmetic_was_parentheses();
                } else {
                    ordinary();
                }
                return;
            case Context::ArithParen:
                if (c == '(') {
                    enter(Context::ArithParen);
                } else if (c == ')') {
                    leave();
                } else {
                    ordinary();
                }
                return;
            case Context::Parameter:
                // The first `}` closes, as in the shell: braces do not nest.
                if (c == '}') {
                    leave();
                } else {
                    ordinary();
                }
                return;
            case Context::Test:
                if (extglob(c)) return;
                if (c == '(') {
                    enter(Context::Pattern);
                } else if (word_start_ && plain_word() == "]]") {
                    leave(2);
                } else {
                    ordinary();
                }
                return;
            case Context::Pattern:
                if (extglob(c)) return;
                if (c == '(') {
                    enter(Context::Pattern);
                } else if (c == ')') {
                    leave();
                } else {
                    ordinary();
                }
                return;
            case Context::CaseWord:
                if (word_start_ && plain_word() == "in") {
                    i_ += 2;
                    replace_top(Context::CasePattern);
                } else {
                    ordinary();
                }
                return;
            case Context::CasePattern:
                case_pattern(c);
                return;
            default:
                ordinary();
                return;
        }
    }

    void case_pattern(char c) {
        if (extglob(c)) return;
        if (c == '|') {
            separator(1);
        } else if (c == '(' && word_start_) {
            ++i_;  // the optional parenthesis before a pattern
        } else if (c == '(') {
            enter(Context::Pattern);
        } else if (c == ')') {
            ++i_;
            replace_top(Context::CaseBody);
        } else if (word_start_ && plain_word() == "esac") {
            leave(4);
        } else {
            ordinary();
        }
    }

    // The run of plain word characters at the scan position when a
    // delimiter or the end follows it, else nothing.
    std::string_view plain_word() const {
        std::size_t end = i_;
        while (end < text_.size() && is_plain_word_char(text_[end])) ++end;
        if (end == i_ || (end < text_.size() && !is_delimiter(text_[end]))) return {};
        return text_.substr(i_, end - i_);
    }

    void code(char c) {
        if (quote_or_dollar(c)) return;
        switch (c) {
            case ' ':
            case '\t':
                ++i_;
                word_start_ = true;
                return;
            case '\n':
                separator(1);
                return;
            case ';':
                semicolon();
                return;
            case '&':
                if (next_is('>')) {
                    redirection(2);
                } else {
                    separator(next_is('&') ? 2 : 1);
                }
                return;
            case '|':  // inside a level: an operator like any other
                separator(next_is('|') || next_is('&') ? 2 : 1);
                return;
            case '>':
            case '<':
                if (next_is('(')) {
                    enter(Context::Substitution, 2);
                } else {
                    // >| and >& or <& are one operator each
                    redirection((c == '>' && next_is('|')) || next_is('&') ? 2 : 1);
                }
                return;
            case '(':
                open_parenthesis();
                return;
            case ')':
                if (!stack_.empty() && (stack_.back() == Context::Subshell ||
                                        stack_.back() == Context::Substitution)) {
                    leave();
                } else {
                    ordinary();
                }
                return;
            case '#':
                if (word_start_) {
                    comment();
                } else {
                    ordinary();
                }
                return;
            default:
                break;
        }
        if (c == '!' && next_is('(')) {
            // At the start of a command a negated subshell, else a pattern.
            if (command_start_) {
                enter(Context::Subshell, 2);
            } else {
                extglob(c);
            }
            return;
        }
        if (extglob(c)) return;
        if (word_start_ && function_name_ && c != '{') {
            function_name();
            return;
        }
        if (word_start_ && is_plain_word_char(c)) {
            plain_word_in_code();
            return;
        }
        if (word_start_ && c == '!' && (i_ + 1 == text_.size() || is_delimiter(at(i_ + 1)))) {
            ++i_;  // `!` before a command leaves a command to follow
            return;
        }
        ordinary();
    }

    void semicolon() {
        const bool in_case = !stack_.empty() && stack_.back() == Context::CaseBody;
        if (in_case && next_is(';')) {
            i_ += at(i_ + 2) == '&' ? 3 : 2;
            replace_top(Context::CasePattern);
        } else if (in_case && next_is('&')) {
            i_ += 2;
            replace_top(Context::CasePattern);
        } else {
            separator(1);
        }
    }

    // A redirection operator: its target follows, not a command.
    void redirection(std::size_t length) {
        i_ += length;
        word_start_ = true;
        command_start_ = false;
    }

    void open_parenthesis() {
        if (word_start_ && next_is('(')) {
            enter(Context::ArithCommand, 2);
        } else {
            enter(Context::Subshell);
        }
    }

    // A comment runs to the end of its line; this text is normally one line,
    // so to the end of the text.
    void comment() {
        const std::size_t newline = text_.find('\n', i_);
        i_ = newline == std::string_view::npos ? text_.size() : newline;
    }

    void plain_word_in_code() {
        const std::string_view word = plain_word();
        if (word.empty() || !command_start_) {
            skip_word();
            return;
        }
        const Context top = stack_.empty() ? Context::Subshell : stack_.back();
        const auto keyword = [&](Context opened) {
            i_ += word.size();
            push(opened);
        };
        const auto closing = [&](Context closed) {
            if (top != closed || stack_.empty()) {
                skip_word();
                return;
            }
            i_ += word.size();
            pop();
        };
        if (word == "{") {
            keyword(Context::Group);
        } else if (word == "}") {
            closing(Context::Group);
        } else if (word == "[[") {
            keyword(Context::Test);
        } else if (word == "if") {
            keyword(Context::If);
        } else if (word == "fi") {
            closing(Context::If);
        } else if (word == "while" || word == "until") {
            keyword(Context::Loop);
        } else if (word == "for" || word == "select") {
            keyword(Context::Loop);
            command_start_ = false;
        } else if (word == "done") {
            closing(Context::Loop);
        } else if (word == "case") {
            keyword(Context::CaseWord);
        } else if (word == "esac") {
            closing(Context::CaseBody);
        } else if (word == "then" || word == "else" || word == "elif" || word == "do" ||
                   word == "time") {
            i_ += word.size();  // a command follows
        } else if (word == "function" || word == "coproc") {
            i_ += word.size();
            function_name_ = true;
        } else {
            skip_word();
        }
    }

    // The NAME of `function NAME` or `coproc NAME`: a body follows it, as at
    // the start of a command.
    void function_name() {
        std::size_t end = i_;
        while (end < text_.size() && !is_delimiter(text_[end])) ++end;
        i_ = end;
        word_start_ = function_name_ = false;
    }

    // An ordinary word starting with plain characters: they mean nothing,
    // so the whole run goes at once.
    void skip_word() {
        std::size_t end = i_;
        while (end < text_.size() && is_plain_word_char(text_[end])) ++end;
        ordinary(end - i_);
    }
};

}  // namespace

std::vector<std::string> split_pipeline(std::string_view text) { return Scanner(text).run(); }

}  // namespace vurn
