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
};

LowerTable make_lower_table() {
    LowerTable table;
    table.bmp.resize(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) {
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

std::u32string lowered_line(std::string_view bytes) {
    LowerScratch scratch;
    lower_into(bytes, scratch);
    return std::move(scratch.lowered);
}

}  // namespace vurn
