#include "interaction/text_match.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char32_t replacement = 0xFFFD;

std::vector<char32_t> distinct_chars(std::u32string_view text) {
    std::vector<char32_t> chars(text.begin(), text.end());
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
}

// Hits of the needles in 16 slices of 4 KiB spread over the text: a cheap
// guess at how many lines a list of needles picks.
std::size_t sampled_hits(std::string_view bytes, const std::vector<FoldedNeedle>& needles) {
    constexpr std::size_t slices = 16;
    constexpr std::size_t slice = 4096;
    const std::size_t stride = std::max(bytes.size() / slices, slice);
    std::size_t hits = 0;
    for (std::size_t start = 0; start < bytes.size(); start += stride) {
        const std::string_view part = bytes.substr(start, slice);
        for (const FoldedNeedle& n : needles) {
            for (std::size_t at = find_folded(part, 0, n); at != npos;
                 at = find_folded(part, at + 1, n)) {
                ++hits;
            }
        }
    }
    return hits;
}

// For an ASCII query: the query, then the non-ASCII characters that can
// lower to one of its characters. Only a line holding one of them can match
// without the query's bytes appearing in it.
std::vector<FoldedNeedle> ascii_needles(const Query& query) {
    std::vector<FoldedNeedle> needles{folded_needle(query.lowered_utf8)};
    for (const char32_t x : distinct_chars(query.lowered)) {
        std::vector<char32_t> others;
        for (const char32_t c : lower_sources(x)) {
            if (c >= 0x80) others.push_back(c);
        }
        for (FoldedNeedle& n : needles_of(others)) needles.push_back(std::move(n));
    }
    return needles;
}

// For any other query, one list per non-ASCII query character of the
// characters that lower to it; a matching line holds one of each list.
// U+FFFD also stands for invalid bytes and characters above the BMP have no
// sources listed, so neither gives a list. The list that seems to pick the
// fewest lines comes first.
std::vector<std::vector<FoldedNeedle>> required_lists(std::string_view sample, const Query& query) {
    std::vector<std::pair<std::size_t, std::vector<FoldedNeedle>>> lists;
    for (const char32_t c : distinct_chars(query.lowered)) {
        if (c < 0x80 || c >= 0x10000 || c == replacement) continue;
        std::vector<FoldedNeedle> needles = needles_of(lower_sources(c));
        lists.emplace_back(sampled_hits(sample, needles), std::move(needles));
    }
    std::stable_sort(lists.begin(), lists.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<FoldedNeedle>> ordered;
    for (auto& list : lists) ordered.push_back(std::move(list.second));
    return ordered;
}

bool lowered_contains(std::string_view line, const Query& query, LowerScratch& scratch) {
    lower_into(line, scratch);
    return std::u32string_view(scratch.lowered).find(query.lowered) != npos;
}

// A folded hit of an ASCII query inside a line is a match: ASCII bytes
// decode to themselves and lower alone, every other character to non-ASCII.
// The converse fails only for lines with a non-ASCII character that lowers
// to a query character; those are lowered in full.
bool ascii_line_matches(const QueryPlan& plan, std::string_view line, LowerScratch& scratch) {
    if (find_folded(line, 0, plan.needles.front()) != npos) return true;
    const std::span<const FoldedNeedle> sources = std::span(plan.needles).subspan(1);
    return !sources.empty() && holds_any(line, sources) &&
           lowered_contains(line, plan.query, scratch);
}

// A line that lacks a source of one of the query's non-ASCII characters
// cannot match; an ASCII line lowers to ASCII. The rest are matched against
// the byte pattern where that is exact for them, else lowered in full.
bool other_line_matches(const QueryPlan& plan, std::string_view line, LowerScratch& scratch) {
    if (plan.needles.empty() ? !holds_non_ascii(line) : !holds_any(line, plan.needles))
        return false;
    const bool holds_all =
        std::all_of(plan.also_required.begin(), plan.also_required.end(),
                    [&](const std::vector<FoldedNeedle>& list) { return holds_any(line, list); });
    if (!holds_all) return false;
    if (plan.pattern.usable && !holds_any(line, plan.pattern.inexact))
        return holds_pattern(line, plan.pattern);
    return lowered_contains(line, plan.query, scratch);
}

}  // namespace

Query make_query(std::u32string_view text) {
    Query query;
    query.lowered = to_lower(text);
    query.lowered_utf8 = encode_utf8(query.lowered);
    query.ascii = std::all_of(query.lowered.begin(), query.lowered.end(),
                              [](char32_t c) { return c < 0x80; });
    return query;
}

Query make_query(std::string_view text) { return make_query(decode_utf8(text)); }

bool narrows(const Query& longer, const Query& shorter) {
    return std::u32string_view(longer.lowered).find(shorter.lowered) != npos;
}

QueryPlan plan_query(const Query& query, std::string_view sample) {
    QueryPlan plan;
    plan.query = query;
    if (query.lowered.empty()) {
        plan.kind = QueryPlan::Kind::Every;
    } else if (query.lowered.find(U'\n') != std::u32string::npos) {
        plan.kind = QueryPlan::Kind::Never;
    } else if (query.ascii) {
        plan.kind = QueryPlan::Kind::Ascii;
        plan.needles = ascii_needles(query);
    } else {
        plan.kind = QueryPlan::Kind::Other;
        std::vector<std::vector<FoldedNeedle>> lists = required_lists(sample, query);
        if (!lists.empty()) {
            plan.needles = std::move(lists.front());
            plan.also_required.assign(std::make_move_iterator(lists.begin() + 1),
                                      std::make_move_iterator(lists.end()));
        }
        plan.pattern = make_pattern(query.lowered);
    }
    return plan;
}

bool line_matches(const QueryPlan& plan, std::string_view line, LowerScratch& scratch) {
    switch (plan.kind) {
        case QueryPlan::Kind::Every:
            return true;
        case QueryPlan::Kind::Never:
            return false;
        case QueryPlan::Kind::Ascii:
            return ascii_line_matches(plan, line, scratch);
        case QueryPlan::Kind::Other:
            return other_line_matches(plan, line, scratch);
    }
    return false;
}

bool line_contains(std::string_view line_bytes, const Query& query) {
    LowerScratch scratch;
    return line_matches(plan_query(query, line_bytes), line_bytes, scratch);
}

}  // namespace vurn
