// The search as the loop runs it, slice by slice on worker threads, held
// against the plainest reading of what it must find: every line decoded,
// lowered whole and searched for the lowered query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "interaction/search.hpp"
#include "interaction/test_reference_search.hpp"
#include "platform/process.hpp"
#include "platform/unicode.hpp"
#include "platform/work_pool.hpp"

namespace vurn {
namespace {

using Lines = std::vector<std::size_t>;

// Pieces that exercise every path: ASCII of both cases, characters that
// lower to ASCII or to several characters, sigmas in all positions, invalid
// and truncated sequences, line ends, characters above the BMP, and long
// runs without a line end.
const char* const k_pieces[] = {
    "a",          "A",
    "k",          "K",
    "\u212A",     "i",
    "I",          "İ",
    "\u0307",     "Σ",
    "σ",          "ς",
    "ο",          "Ο",
    "δ",          " ",
    "\xff",       "\xe2\x84",
    "\r",         "\n",
    "\r\n",       "\n",
    "\n",         "error",
    "ERROR",      "ΟΔΟΣ",
    "ß",          "ẞ",
    "ǅ",          "é",
    "\U00010428", "time",
    "TIMEOUT",    "timeout  ",
    "straße ",    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
const char* const k_ascii_pieces[] = {"a",     "A",    "k",       "K",        "i",
                                      "I",     " ",    "\n",      "\r\n",     "error",
                                      "ERROR", "time", "timeout", "TimeOut ", "request 123 ",
                                      "\n"};

const char* const k_queries[] = {
    "a",       "k",        "K",   "\u212A", "i",   "İ",      "i\u0307",   "error", "ΟΔΟΣ",
    "οδος",    "οδοσ",     "σ",   "Σ",      "a\r", "\ufffd", "ß",         "ẞ",     "time",
    "timeout", "TIMEOUT ", "x\n", "é",      "e",   "ka",     "\U00010428"};

std::string random_text(std::mt19937& rng, std::span<const char* const> pieces, std::size_t count) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t n = 0; n < count; ++n) text += pieces[pick(rng)];
    return text;
}

struct Searched {
    std::vector<Step> steps;
    Session session;
    View view;
};

Searched searched(const std::string& text) {
    Searched s;
    Step step = new_step("true");
    store_streams(step, text, "");
    step.dirty = false;
    s.steps.push_back(std::move(step));
    return s;
}

// As an edit of the prompt leaves it.
void set_query(Searched& s, std::string_view query) {
    set_text(s.session.search_editor, query);
    refresh_search(s.session);
}

// Calls advance_search until it has no work left; returns the calls.
std::size_t settle(Searched& s, const SearchPace& pace) {
    std::size_t calls = 1;
    std::size_t count = 0;
    while (advance_search(s.session, s.view, s.steps, pace)) {
        // What is found so far only grows.
        EXPECT_GE(s.session.search.matches.size(), count);
        count = s.session.search.matches.size();
        EXPECT_TRUE(s.session.search.searching);
        ++calls;
        if (calls > 1'000'000) {
            ADD_FAILURE() << "the search never ends";
            break;
        }
    }
    EXPECT_FALSE(s.session.search.searching);
    return calls;
}

struct Paced {
    const char* name;
    std::size_t threads;
    SearchPace pace;
};

// One thread and many; parts of any size, down to a byte; slices of any
// size, down to a byte a call; and the loop's time-boxed slices.
std::vector<Paced> paces() {
    using std::chrono::nanoseconds;
    return {
        {"one thread, to the end", 1, {}},
        {"eight threads, to the end", 8, {}},
        {"parts of a byte", 4, {.task_size = 1}},
        {"parts of 7, slices of 13", 3, {.task_size = 7, .most = 13}},
        {"parts of 64, a byte a call", 8, {.task_size = 64, .most = 1}},
        {"one thread, slices of 5", 1, {.task_size = 100, .most = 5}},
        {"time-boxed", 4, {.time = nanoseconds(1)}},
    };
}

TEST(SearchScan, MatchesEqualTheNaiveSearchForAnyPaceAndThreads) {
    std::mt19937 rng(20240612);
    std::vector<std::unique_ptr<WorkPool>> pools;
    std::vector<Paced> all = paces();
    for (Paced& p : all) {
        pools.push_back(std::make_unique<WorkPool>(p.threads));
        p.pace.pool = pools.back().get();
    }
    for (int round = 0; round < 30; ++round) {
        const std::string text = round % 3 == 0 ? random_text(rng, k_ascii_pieces, 150)
                                                : random_text(rng, k_pieces, 120);
        for (const char* query : k_queries) {
            const Lines expected = reference_lines(text, query);
            for (const Paced& p : all) {
                Searched s = searched(text);
                set_query(s, query);
                settle(s, p.pace);
                ASSERT_EQ(lines_of(s.session.search.matches), expected)
                    << p.name << ": " << testing::PrintToString(text) << " / "
                    << testing::PrintToString(query);
            }
        }
    }
}

// Lines far longer than the parts they are cut into, with places where
// they may match spread all along them: whichever parts hold those places,
// each line is decided once and rightly, and the scan goes on after it.
TEST(SearchScan, LongLinesCutIntoManyPartsMatchAsTheNaiveSearch) {
    std::mt19937 rng(8080);
    WorkPool pool(4);
    const std::size_t part_sizes[] = {3, 17, 64, 400};
    std::uniform_int_distribution<std::size_t> part(0, std::size(part_sizes) - 1);
    for (int round = 0; round < 6; ++round) {
        std::string text;
        for (int line = 0; line < 6; ++line) {
            std::string long_line = random_text(rng, k_pieces, 400);
            std::erase(long_line, '\n');
            text += long_line + (line % 2 ? "\r\n" : "\nshort\n");
        }
        for (const char* query : k_queries) {
            const Lines expected = reference_lines(text, query);
            const std::size_t task = part_sizes[part(rng)];
            Searched s = searched(text);
            set_query(s, query);
            settle(s, {.pool = &pool, .task_size = task, .most = task * 3});
            ASSERT_EQ(lines_of(s.session.search.matches), expected)
                << testing::PrintToString(text) << " / " << testing::PrintToString(query)
                << ", parts of " << task;
        }
    }
}

// A line whose first place where it may match lies in a part after the one
// that holds its start is decided from its start, by the merge.
TEST(SearchScan, ALineDecidedByTheMergeIsReadFromItsStart) {
    const struct {
        const char* text;
        const char* query;
        Lines expected;
    } cases[] = {
        {"x\na\u00e9 b\n", "A\u00c9", {1}}, {"x\nb\u212A\n", "bk", {1}},
        {"x\nb\u212A\r\nyy", "bk", {1}},    {"x\nab\u0130\n", "abi", {1}},
        {"x\nab\u0130\n", "bi\u0307", {1}}, {"x\nb\u212A", "xb", {}},
    };
    WorkPool pool(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " / " + c.query);
        ASSERT_EQ(reference_lines(c.text, c.query), c.expected);
        for (const std::size_t task : {1, 2, 3}) {
            Searched s = searched(c.text);
            set_query(s, c.query);
            settle(s, {.pool = &pool, .task_size = task, .most = 3 * task});
            EXPECT_EQ(lines_of(s.session.search.matches), c.expected) << "parts of " << task;
        }
    }
}

// Each line start comes with the match: what a narrowed search reads.
TEST(SearchScan, MatchesKnowWhereTheirLinesStart) {
    std::mt19937 rng(99);
    WorkPool pool(4);
    for (int round = 0; round < 30; ++round) {
        const std::string text = random_text(rng, k_pieces, 150);
        const LineIndex index = build_line_index(text);
        Searched s = searched(text);
        set_query(s, "e");
        settle(s, {.pool = &pool, .task_size = 5});
        for (MatchList::Reader r(s.session.search.matches, 0); !r.done(); r.next()) {
            ASSERT_EQ(r.match().offset, index.line_start(text, r.match().line))
                << testing::PrintToString(text);
        }
    }
}

// The query typed a character at a time, each edit searched for a while
// (or to its end) before the next: every longer query narrows the search
// in whatever state the last one left it.
TEST(SearchScan, NarrowedSearchesEqualTheNaiveSearch) {
    std::mt19937 rng(777);
    WorkPool pool(5);
    const char* const typed[] = {"timeout", "ΟΔΟΣ ", "errors", "i\u0307k", "aaaa", "ßa", "ka\r"};
    std::uniform_int_distribution<int> calls(0, 4);
    std::uniform_int_distribution<std::size_t> slice(1, 40);
    for (int round = 0; round < 60; ++round) {
        const std::string text =
            round % 2 ? random_text(rng, k_pieces, 150) : random_text(rng, k_ascii_pieces, 150);
        for (const char* query : typed) {
            Searched s = searched(text);
            const std::u32string chars = decode_utf8(query);
            for (std::size_t n = 1; n <= chars.size(); ++n) {
                set_query(s, encode_utf8(chars.substr(0, n)));
                const SearchPace pace{.pool = &pool, .task_size = slice(rng), .most = slice(rng)};
                for (int k = calls(rng); k > 0; --k)
                    advance_search(s.session, s.view, s.steps, pace);
            }
            settle(s, {.pool = &pool, .task_size = slice(rng), .most = slice(rng)});
            ASSERT_EQ(lines_of(s.session.search.matches), reference_lines(text, query))
                << testing::PrintToString(text) << " / " << query;
        }
    }
}

// A longer query looks only at the lines the shorter one matched: with
// slices of as many candidates as there are, one call ends it, where a new
// scan of the text would take thousands.
TEST(SearchScan, ALongerQueryLooksOnlyAtTheLinesThatMatched) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += i % 1000 == 7 ? "an error here\n" : "all fine, nothing to see\n";
    text += "ERR no\n";
    Searched s = searched(text);
    WorkPool pool(2);
    set_query(s, "err");
    settle(s, {.pool = &pool});
    ASSERT_EQ(lines_of(s.session.search.matches), reference_lines(text, "err"));
    const std::size_t candidates = s.session.search.matches.size();
    ASSERT_EQ(candidates, 6u);

    set_query(s, "error");
    EXPECT_FALSE(advance_search(s.session, s.view, s.steps,
                                {.pool = &pool, .task_size = 1, .most = candidates}));
    EXPECT_EQ(lines_of(s.session.search.matches), reference_lines(text, "error"));

    // A query that does not hold the last one searches the whole text.
    set_query(s, "here");
    EXPECT_TRUE(advance_search(s.session, s.view, s.steps,
                               {.pool = &pool, .task_size = 1, .most = candidates}));
    settle(s, {.pool = &pool});
    EXPECT_EQ(lines_of(s.session.search.matches), reference_lines(text, "here"));
}

// Candidates are whole lines: with long lines, a time-boxed round of the
// narrowing takes no more bytes of them than a round of the scan takes of
// the text (rather than a thousand lines a task, all of them on the calling
// thread when there are fewer).
TEST(SearchScan, ARoundOfNarrowingTakesNoMoreBytesThanARoundOfScanning) {
    const std::size_t line_bytes = 64 << 10;
    std::string text;
    for (int i = 0; i < 64; ++i) text += "t" + std::string(line_bytes - 2, ' ') + "\n";
    WorkPool pool(2);
    const SearchPace one_round{.pool = &pool, .time = std::chrono::nanoseconds(1)};
    Searched s = searched(text);
    set_query(s, "t");
    ASSERT_TRUE(advance_search(s.session, s.view, s.steps, one_round));
    const std::size_t scanned = s.session.search.progress.frontier;
    settle(s, {.pool = &pool});
    ASSERT_EQ(s.session.search.matches.size(), 64u);

    set_query(s, "ti");
    ASSERT_TRUE(advance_search(s.session, s.view, s.steps, one_round));
    const std::size_t narrowed = s.session.search.progress.next_candidate * line_bytes;
    EXPECT_GT(narrowed, 0u);
    EXPECT_LE(narrowed, scanned);
    settle(s, {.pool = &pool, .time = std::chrono::nanoseconds(1)});
    EXPECT_TRUE(s.session.search.matches.empty());
}

// Bytes appended in pieces while the step runs: only complete lines are
// searched; once the run ends, the last line too.
TEST(SearchScan, TheMatchesFollowAGrowingStream) {
    std::mt19937 rng(4242);
    WorkPool pool(3);
    std::uniform_int_distribution<std::size_t> piece(1, 60);
    std::uniform_int_distribution<std::size_t> slice(1, 50);
    for (int round = 0; round < 40; ++round) {
        const std::string text = random_text(rng, k_pieces, 200);
        for (const char* query : {"e", "timeout", "οδος", "k"}) {
            Searched s = searched("");
            Step& step = s.steps[0];
            step.streaming = true;
            set_query(s, query);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t n = std::min(piece(rng), text.size() - at);
                step.out.append(std::string_view(text).substr(at, n));
                at += n;
                settle(s, {.pool = &pool, .task_size = slice(rng), .most = slice(rng)});
                const std::string_view so_far(text.data(), at);
                const std::size_t complete =
                    so_far.rfind('\n') == std::string_view::npos ? 0 : so_far.rfind('\n') + 1;
                ASSERT_EQ(lines_of(s.session.search.matches),
                          reference_lines(so_far.substr(0, complete), query))
                    << testing::PrintToString(so_far) << " / " << query;
            }
            step.streaming = false;
            settle(s, {.pool = &pool, .task_size = slice(rng)});
            ASSERT_EQ(lines_of(s.session.search.matches), reference_lines(text, query))
                << testing::PrintToString(text) << " / " << query;
        }
    }
}

// One line far longer than the parts it is cut into, and a query that only
// the whole line decides (a character outside ASCII, which the line holds
// without holding the query): the line is decided once, and the scan goes
// on after it, rather than every part of it deciding the whole line again.
// The same for a query that has each line lowered in full: what that took
// is let go of once the round is over.
TEST(SearchScan, ALongLineIsDecidedOnceNotOnceForEachPart) {
    std::string line;
    while (line.size() < 300'000) line += "caf\u00e9 au lait, ";
    const std::string text = "first\n" + line + "\nzz\u00e9 here\nlast caf\u00e9\n";
    WorkPool pool(4);
    const struct {
        const char* query;
        Lines expected;
    } cases[] = {{"zz\u00e9", {2}}, {"\U0001F642", {}}, {"caf\u00e9 au", {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_EQ(reference_lines(text, c.query), c.expected);
        Searched s = searched(text);
        set_query(s, c.query);
        // Slices of 4000 bytes: going through the line slice by slice would
        // take 75 calls.
        const std::size_t calls = settle(s, {.pool = &pool, .task_size = 1000, .most = 4000});
        EXPECT_EQ(lines_of(s.session.search.matches), c.expected);
        EXPECT_LE(calls, 4u);
        for (const ScanRoom& room : s.session.search.progress.rooms) {
            EXPECT_LT(room.scratch.decoded.capacity() + room.scratch.lowered.capacity(),
                      line.size() / 2);
        }
    }
}

// A line of megabytes that only the whole line decides: no call of the
// search takes much more of it than its slice allows, whether the scan
// comes to it or a longer query narrows to it, and what is found is what
// lowering each line whole finds. The room lowering takes stays far below
// the line's size.
TEST(SearchScan, ALineOfMegabytesIsDecidedInSlices) {
    std::string line;
    while (line.size() < 3'000'000) line += "Die Straße ist groß, ΣΑΣ ";
    const std::string text = "first straß\n" + line + "STRAßEN\nzz straße\nlast\n";
    const std::size_t slice = 64 << 10;
    WorkPool pool(3);
    for (const char* query : {"straßen", "zz straß", "σασ", "🙂"}) {
        SCOPED_TRACE(query);
        Searched s = searched(text);
        set_query(s, query);
        const std::size_t calls = settle(s, {.pool = &pool, .task_size = slice, .most = slice});
        EXPECT_EQ(lines_of(s.session.search.matches), reference_lines(text, query));
        EXPECT_GE(calls, line.size() / slice / 2);
        for (const ScanRoom& room : s.session.search.progress.rooms) {
            EXPECT_LT(room.scratch.decoded.capacity() + room.scratch.lowered.capacity(),
                      line.size() / 8);
        }
    }
    // Narrowing: the long line is among the candidates of "stra".
    Searched s = searched(text);
    set_query(s, "stra");
    settle(s, {.pool = &pool});
    ASSERT_EQ(lines_of(s.session.search.matches), reference_lines(text, "stra"));
    set_query(s, "straßen");
    std::size_t calls = 0;
    while (advance_search(s.session, s.view, s.steps,
                          {.pool = &pool, .task_size = slice, .most = slice})) {
        if (const auto& long_line = s.session.search.progress.long_line) {
            EXPECT_LT(long_line->lowered.capacity(), line.size() / 8);
        }
        ++calls;
    }
    EXPECT_EQ(lines_of(s.session.search.matches), reference_lines(text, "straßen"));
    EXPECT_GE(calls, line.size() / slice / 2);
}

// A call without bounds settles the search, a long line met by the scan
// included: the round that meets it counts only the bytes it looked at.
TEST(SearchScan, ACallWithoutBoundsDecidesALongLineToo) {
    const std::string text = "a\n" + std::string(3'000'000, 'x') + "é fin\nz\n";
    WorkPool pool(3);
    Searched s = searched(text);
    set_query(s, "é fin");
    EXPECT_EQ(settle(s, {.pool = &pool, .task_size = 64 << 10}), 1u);
    EXPECT_EQ(lines_of(s.session.search.matches), reference_lines(text, "é fin"));
}

// A long line while the step runs and again after an edit of the query:
// the search takes the edit in the middle of the line and starts it over.
TEST(SearchScan, AnEditWhileALongLineIsDecidedStartsItOver) {
    const std::string line = "été " + std::string(2'500'000, 'x');
    const std::string text = line + "\nété fini\n";
    Searched s = searched(text);
    WorkPool pool(2);
    set_query(s, "été fini");
    const SearchPace small{.pool = &pool, .task_size = 4096, .most = 4096};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(advance_search(s.session, s.view, s.steps, small));
    ASSERT_TRUE(s.session.search.progress.long_line);
    set_query(s, "ÉTÉ");
    settle(s, small);
    EXPECT_EQ(lines_of(s.session.search.matches), (Lines{0, 1}));
    set_query(s, "été f");
    settle(s, small);
    EXPECT_EQ(lines_of(s.session.search.matches), (Lines{1}));
}

// A part that starts inside a line leaves a place where the line may match,
// which only the whole line decides, to the merge of the parts: it lowers
// nothing of it. A hit that is a match by itself is taken at once.
TEST(SearchScan, APartInsideALineLeavesItsDecisionToTheMerge) {
    const std::string text =
        "\u00c9cole \u00e9t\u00e9 caf\u00e9 caf\u00e9 caf\u00e9\nnext caf\u00e9\n";
    const std::size_t from = text.find("caf");
    const std::size_t to = text.find('\n');
    for (const char* query : {"\U0001F642", "zz\u00e9"}) {
        SCOPED_TRACE(query);
        const QueryPlan plan = plan_query(make_query(query), text);
        PartMatches part;
        LowerScratch scratch;
        PartScanner(plan, text).scan(from, to + 1, part, scratch);
        EXPECT_TRUE(part.first_line_undecided);
        EXPECT_FALSE(part.first_line_matches);
        EXPECT_EQ(part.newlines, 1u);
        EXPECT_TRUE(scratch.lowered.empty());
    }
    const QueryPlan plain = plan_query(make_query("CAF"), text);
    PartMatches part;
    LowerScratch scratch;
    PartScanner(plain, text).scan(from, to + 1, part, scratch);
    EXPECT_TRUE(part.first_line_matches);
    EXPECT_FALSE(part.first_line_undecided);
}

// Lines of log text with accented words, as grep -i in a UTF-8 locale folds
// them too (no characters whose folding differs between the two: the Kelvin
// sign, dotted capital I, capital sharp s and Greek sigmas are left out).
std::string grep_text(std::mt19937& rng, std::size_t lines) {
    const char* const words[] = {"request", "served", "Timeout", "TIMEOUT", "timed",  "out",
                                 "Straße",  "STRAßE", "straße",  "Müller",  "MÜLLER", "café",
                                 "CAFÉ",    "Zürich", "ÉCOLE",   "Ærø",     "user",   "error",
                                 "ERROR",   "ms",     "42",      "\t"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> count(0, 12);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        for (int w = count(rng); w > 0; --w) text += std::string(words[pick(rng)]) + " ";
        text += "\n";
    }
    return text;
}

TEST(SearchScan, CountsEqualGrepInAUtf8Locale) {
    std::mt19937 rng(31337);
    const std::string text = grep_text(rng, 20000);
    char path[] = "/tmp/vurn-search-grep-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    WorkPool pool(4);
    for (const char* query :
         {"timeout", "straße", "STRASSE", "müller", "café", "e", "out t", "zz", "ÆRØ"}) {
        const ProcessResult grep =
            run_captured({"env", "LC_ALL=C.UTF-8", "grep", "-c", "-i", "--", query, path});
        ASSERT_EQ(grep.outcome, ProcessResult::Outcome::Exited);
        Searched s = searched(text);
        set_query(s, query);
        settle(s, {.pool = &pool, .time = std::chrono::milliseconds(1)});
        EXPECT_EQ(std::to_string(s.session.search.matches.size()) + "\n", grep.out.view()) << query;
    }
    ::unlink(path);
}

}  // namespace
}  // namespace vurn
