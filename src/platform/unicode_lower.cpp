#include "platform/unicode_lower.hpp"

#include <algorithm>

#include "platform/byte_scan.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;

struct LowerTable {
    std::vector<char32_t> bmp;
    // (x, c) for every BMP character c whose lower form may hold x, with
    // x != c, ordered by x: the characters a line must hold for x to appear
    // once it is lowered.
    std::vector<std::pair<char32_t, char32_t>> sources;
    // For each BMP character, what the final-sigma rule reads of it.
    std::vector<unsigned char> sigma_context;
};

constexpr unsigned char k_case_ignorable = 1;
constexpr unsigned char k_cased = 2;

LowerTable make_lower_table() {
    LowerTable table;
    table.bmp.resize(0x10000);
    table.sigma_context.resize(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) {
        table.sigma_context[c] = static_cast<unsigned char>(
            (is_case_ignorable(c) ? k_case_ignorable : 0) | (is_cased(c) ? k_cased : 0));
        std::u32string lower = to_lower(std::u32string_view(&c, 1));
        table.bmp[c] = lower.size() == 1 && c != capital_sigma ? lower[0] : k_no_single_lower;
        if (c == capital_sigma) lower = {small_sigma, final_sigma};
        for (const char32_t x : lower) {
            if (x != c) table.sources.emplace_back(x, c);
        }
    }
    std::sort(table.sources.begin(), table.sources.end());
    table.sources.erase(std::unique(table.sources.begin(), table.sources.end()),
                        table.sources.end());
    return table;
}

// Built once from the full mapping, on first use (thread-safe, as a local
// static).
const LowerTable& lower_table() {
    static const LowerTable table = make_lower_table();
    return table;
}

}  // namespace

char32_t single_lower(char32_t c) { return lower_table().bmp[c]; }

std::vector<char32_t> lower_sources(char32_t x) {
    const LowerTable& table = lower_table();
    std::vector<char32_t> out;
    if (table.bmp[x] == x) out.push_back(x);
    const auto by_x = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto [first, last] = std::equal_range(table.sources.begin(), table.sources.end(),
                                                std::pair<char32_t, char32_t>{x, 0}, by_x);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

// A capital sigma needs its neighbours on both sides, so it is lowered once
// the whole line is decoded; it lowers to exactly one character, which fills
// the place kept. Every other character lowers alone.
void lower_into(std::string_view bytes, LowerScratch& scratch) {
    const std::vector<char32_t>& table = lower_table().bmp;
    scratch.decoded.clear();
    scratch.lowered.clear();
    scratch.sigmas.clear();
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            scratch.decoded.push_back(b);
            scratch.lowered.push_back(fold_ascii(b));
            ++pos;
            continue;
        }
        const char32_t c = decode_next(bytes, pos);
        scratch.decoded.push_back(c);
        const char32_t lower = c < 0x10000 ? table[c] : k_no_single_lower;
        if (lower != k_no_single_lower) {
            scratch.lowered.push_back(lower);
        } else if (c == capital_sigma) {
            scratch.sigmas.emplace_back(scratch.decoded.size() - 1, scratch.lowered.size());
            scratch.lowered.push_back(c);
        } else {
            append_lower(std::u32string_view(&c, 1), 0, scratch.lowered);
        }
    }
    for (const auto& [index, place] : scratch.sigmas) {
        scratch.one.clear();
        append_lower(scratch.decoded, index, scratch.one);
        scratch.lowered[place] = scratch.one[0];
    }
}

namespace {

unsigned char sigma_context(const LowerTable& table, char32_t c) {
    if (c < 0x10000) return table.sigma_context[c];
    return static_cast<unsigned char>((is_case_ignorable(c) ? k_case_ignorable : 0) |
                                      (is_cased(c) ? k_cased : 0));
}

// After a capital sigma: whether a cased letter follows, case-ignorable
// characters aside, looking from `looked` up to `to` at most. Unknown when
// the look reached `to` before the end of the text.
enum class CasedAfter { No, Yes, Unknown };

CasedAfter cased_after(const LowerTable& table, std::string_view text, std::size_t& looked,
                       std::size_t to) {
    while (looked < text.size()) {
        if (looked >= to) return CasedAfter::Unknown;
        const unsigned char context = sigma_context(table, decode_next(text, looked));
        if (!(context & k_case_ignorable))
            return context & k_cased ? CasedAfter::Yes : CasedAfter::No;
    }
    return CasedAfter::No;
}

}  // namespace

// As in lower_into, ASCII first; the case-ignorable ASCII characters and
// the letters come from the same table as the others.
bool lower_some(std::string_view text, LowerPieces& state, std::size_t most, std::u32string& out) {
    const LowerTable& table = lower_table();
    const std::size_t from = std::min(std::max(state.pos, state.looked), text.size());
    const std::size_t to =
        most >= text.size() - from ? text.size() : from + std::max<std::size_t>(most, 1);
    while (state.pos < text.size()) {
        if (state.pos >= to) return false;
        std::size_t next = state.pos;
        const auto b = static_cast<unsigned char>(text[state.pos]);
        const char32_t c = b < 0x80 ? (++next, b) : decode_next(text, next);
        const unsigned char context = sigma_context(table, c);
        if (c == capital_sigma) {
            state.looked = std::max(state.looked, next);
            const CasedAfter after = cased_after(table, text, state.looked, to);
            if (after == CasedAfter::Unknown) return false;
            out.push_back(state.cased_before && after == CasedAfter::No ? final_sigma
                                                                        : small_sigma);
        } else if (b < 0x80) {
            out.push_back(fold_ascii(b));
        } else {
            const char32_t lower = c < 0x10000 ? table.bmp[c] : k_no_single_lower;
            if (lower != k_no_single_lower) {
                out.push_back(lower);
            } else {
                append_lower(std::u32string_view(&c, 1), 0, out);
            }
        }
        if (!(context & k_case_ignorable)) state.cased_before = (context & k_cased) != 0;
        state.pos = next;
        state.looked = 0;
    }
    return true;
}

std::u32string lowered_line(std::string_view bytes) {
    LowerScratch scratch;
    lower_into(bytes, scratch);
    return std::move(scratch.lowered);
}

}  // namespace vurn
