/*
 * Completes the word at the cursor by asking bash's compgen for candidates and writing the outcome
 * into the session's editor and status. complete_word leads: word_at_cursor finds the word,
 * compgen_command builds the command for the supplied runner, candidate_lines splits its output,
 * and the number of candidates decides what happens. Positions and lengths are counted in editor
 * units, while commands and names are bytes, so text is converted at each crossing. A word's span
 * holds only until the editor changes, so a completion replaces text at most once.
 */
#include "interaction/completion.hpp"

#include <algorithm>

#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t k_listed_candidates = 10;
constexpr std::u32string_view k_safe_punctuation = U"/._-+@:%,";

bool is_safe_char(char32_t c) {
    return is_alphabetic(c) || is_number(c) || k_safe_punctuation.find(c) != std::u32string_view::npos;
}


// The cursor lands just after the replacement. Its length is taken in editor units, since the byte
// count would overshoot after a name with non-ASCII characters.
void replace_word(LineEditor& editor, const WordSpan& span, const std::string& replacement) {
    replace_range(editor, span.start, span.end, replacement);
    editor.cursor = span.start + editor_units(replacement).size();
}

// The count is of all candidates even when the list is cut: 12 of them give "12 candidates: ", ten
// names and an ellipsis.
std::string listing(const std::vector<std::string>& candidates) {
    std::string text = std::to_string(candidates.size()) + " candidates: ";
    const std::size_t shown = std::min(candidates.size(), k_listed_candidates);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += "  ";
        text += candidates[i];
    }
    if (candidates.size() > k_listed_candidates) text += "  …";
    return text;
}

}  // namespace

// Text made only of plain characters comes back unchanged. Otherwise it goes into single quotes,
// where the shell takes everything literally except the quote itself, so each one closes the
// quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
    const std::u32string chars = decode_utf8(text);
    if (std::all_of(chars.begin(), chars.end(), is_safe_char)) return std::string(text);
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Grows from the cursor both ways up to white space, so a cursor inside a word selects all of it:
// "cat foo" with cursor 6 gives start 4, end 7. With white space or a text end on both sides the
// word is empty.
WordSpan word_at_cursor(std::u32string_view chars, std::size_t cursor) {
    WordSpan span;
    cursor = std::min(cursor, chars.size());
    span.start = cursor;
    while (span.start > 0 && !is_white_space(chars[span.start - 1])) --span.start;
    span.end = cursor;
    while (span.end < chars.size() && !is_white_space(chars[span.end])) ++span.end;
    // True when only white space precedes the word, including when nothing does, as all_of holds
    // for an empty range.
    span.command_position =
        std::all_of(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(span.start), is_white_space);
    return span;
}

std::vector<std::string> candidate_lines(std::string_view output) {
    // A name that is not UTF-8 is kept as its bytes: the editor holds them
    // as they are, and the completed command must name that very file.
    std::vector<std::string> lines;
    std::string_view rest = output;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // A carriage return goes only as part of a line ending; an unterminated last line keeps
        // its own.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::string common_prefix(const std::vector<std::string>& candidates) {
    if (candidates.empty()) return {};
    // Compared as editor units, so that the prefix never ends inside a
    // character and a raw byte matches only itself.
    std::u32string prefix = editor_units(candidates[0]);
    for (const std::string& candidate : candidates) {
        const std::u32string units = editor_units(candidate);
        // The four-iterator form stops at the end of the shorter text, so a candidate shorter than
        // the prefix is not read past. "main.cpp", "main.hpp" and "makefile" leave "ma".
        const auto mismatch =
            std::mismatch(prefix.begin(), prefix.end(), units.begin(), units.end());
        prefix.erase(mismatch.first, prefix.end());
    }
    return editor_bytes(prefix);
}

ProgramOutput captured_output(const RunWatch& watch) {
    return [watch](const std::vector<std::string>& argv) -> std::optional<std::string> {
        const ProcessResult run = run_captured(argv, watch);
        // Output counts only from a run that ended by itself with code 0, so a partial list is
        // never offered. compgen exits with 1 when nothing matches, so that case also gives
        // nullopt, which complete_word treats like an empty list.
        const bool clean = run.outcome == ProcessResult::Outcome::Exited && run.exit_code == 0 &&
                           run.stopped == StopReason::None;
        if (!clean) return std::nullopt;
        return std::string(run.out.view());
    };
}

// The word travels as $1 rather than inside the script, so quotes or dollar signs in it are not
// run as shell code. The "_" fills $0, and "--" keeps a word such as -n from being read as an
// option.
std::vector<std::string> compgen_command(const std::string& word, bool command_position) {
    const std::string script = std::string("compgen ") + (command_position ? "-c" : "-f") + " -- \"$1\"";
    return {"bash", "-c", script, "_", word};
}

void complete_word(Session& session, const ProgramOutput& run) {
    LineEditor& editor = session.editor;
    std::optional<StatusMessage>& status = session.status;
    const std::size_t length = editor.chars.size();
    const WordSpan span = word_at_cursor(editor.chars, editor.cursor);
    const std::string word =
        editor_bytes(std::u32string_view(editor.chars).substr(span.start, span.end - span.start));
    const std::optional<std::string> output = run(compgen_command(word, span.command_position));
    const std::vector<std::string> candidates = output ? candidate_lines(*output) : std::vector<std::string>{};

    if (candidates.empty()) {
        status = "no completion for " + word;
    } else if (candidates.size() == 1) {
        const std::string& only = candidates[0];
        // A directory gets a slash and no space, so the next completion can continue inside it.
        if (!span.command_position && file_kind(only) == FileKind::Directory) {
            replace_word(editor, span, shell_quote(only + "/"));
        } else {
            // The space is added only at the end of the text; elsewhere the word is already
            // followed by white space.
            replace_word(editor, span, shell_quote(only) + (span.end == length ? " " : ""));
        }
        status = "completed: " + only;
    } else {
        const std::string prefix = common_prefix(candidates);
        // Only a prefix longer than the word replaces it; otherwise the candidates are listed.
        // With the common prefix "ma", typing "m" extends to "ma", and completing again shows the
        // list.
        if (editor_units(prefix).size() > span.end - span.start) {
            replace_word(editor, span, prefix);
            status = std::to_string(candidates.size()) + " candidates (extended to " + prefix + ")";
        } else {
            status = listing(candidates);
        }
    }
}

}  // namespace vurn
