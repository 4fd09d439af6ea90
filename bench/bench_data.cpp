/*
 * Builds log-like text line by line from a fixed seed and counts the lines that hold a known word.
 * The three public text functions each hand generate() a seed and a line maker; generate() decides
 * whether the next line is an error line, has the maker write it, and appends it while it still
 * fits. All draws come from one shared Random, so adding, dropping or reordering a draw changes
 * the text after it. The makers must keep the counted word out of ordinary lines, or the counts
 * stop matching the text. The other functions cut a text at a line end and move bytes to and from
 * files.
 */
#include "bench_data.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vurn::bench {

namespace {

// xorshift64*: fast, and the same sequence on every machine.
struct Random {
    // Must not start at zero: shifting and xoring zero gives zero, so next() would return 0 for
    // good.
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1 from the top 31 bits of next(), so n must not be 0. The remainder leans
    // towards small results by less than 0.05 percent even for the largest n used here, 1,000,000.
    unsigned below(unsigned n) { return static_cast<unsigned>((next() >> 33) % n); }
};

// One line in a hundred is an error line; the others never hold "error" in
// any case, so the count of matching lines is known.
bool error_line(Random& random) { return random.below(100) == 0; }

void append_timestamp(std::string& out, std::size_t line) {
    const std::size_t ms = line * 37;
    char text[32];
    const int n =
        std::snprintf(text, sizeof text, "2024-03-14 %02zu:%02zu:%02zu.%03zu ", (ms / 3600000) % 24,
                      (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
    out.append(text, static_cast<std::size_t>(n));
}

std::string log_line(Random& random, std::size_t line, bool error) {
    std::string out;
    out.reserve(96);
    append_timestamp(out, line);
    char text[96];
    int n = 0;
    // Both numbers are drawn before the branch, even for messages that print only one of them.
    const unsigned worker = random.below(32);
    const unsigned id = random.below(100000);
    if (error) {
        n = std::snprintf(
            text, sizeof text,
            "ERROR [worker-%02u] Error: connection reset by peer on shard %u (%05u)\n", worker,
            random.below(16), id);
    } else {
        static constexpr std::array<const char*, 4> levels = {"INFO ", "DEBUG", "WARN ", "TRACE"};
        // Six draws in ten give INFO; the rest pick evenly among the other three. A 7 followed by
        // a 2 gives index 3, TRACE.
        const char* level = levels[random.below(10) < 6 ? 0 : 1 + random.below(3)];
        switch (random.below(5)) {
            case 0:
            case 1:
                n = std::snprintf(text, sizeof text,
                                  "%s [worker-%02u] request %05u served in %u ms by shard %u\n",
                                  level, worker, id, random.below(1000), random.below(16));
                break;
            case 2:
                n = std::snprintf(text, sizeof text,
                                  "%s [worker-%02u] request %05u queued behind %u others\n", level,
                                  worker, id, random.below(1000));
                break;
            case 3:
                n = std::snprintf(text, sizeof text,
                                  "%s [worker-%02u] cache miss for user:%06u, fetching\n", level,
                                  worker, random.below(1000000));
                break;
            default:
                n = std::snprintf(text, sizeof text,
                                  "%s [worker-%02u] request %05u forwarded to node-%02u\n", level,
                                  worker, id, random.below(100));
                break;
        }
    }
    // n is the length snprintf wanted, not what it stored, so a longer message needs a larger
    // buffer or this would read past its end.
    out.append(text, static_cast<std::size_t>(n));
    return out;
}

// The size must match the list, since missing entries would become empty words. None may contain
// "error" in any case, or mixed_line() would write matches that generate() does not count.
constexpr std::array<std::string_view, 44> k_mixed_words = {
    // Greek, some in capitals (with a final sigma to fold)
    "αίτημα", "σύνδεση", "χρήστης", "αρχείο", "διακομιστής", "απάντηση", "μήνυμα", "δεδομένα",
    "ουρά", "Αθήνα", "ΚΑΤΆΣΤΑΣΗ", "ΧΡΉΣΤΗΣ", "Θεσσαλονίκη", "καθυστέρηση", "ΑΊΤΗΜΑ",
    // accented Latin
    "café", "über", "Straße", "naïve", "résumé", "Größe", "señor", "façade", "Ærø", "déjà",
    "MÜNCHEN", "ÉCOLE", "Łódź", "Dvořák", "crème", "brûlée", "Ångström", "ÇA",
    // ASCII
    "request", "cache", "shard", "worker", "served", "queue", "node", "user", "latency", "OK",
    "batch"};

std::string mixed_line(Random& random, std::size_t line, bool error) {
    std::string out;
    out.reserve(128);
    append_timestamp(out, line);
    out += error ? "ERROR " : "INFO  ";
    // Counted in bytes, not characters. Stamp and level take 30, and the longest word with its
    // space takes 23, so a finished line has 84 to 106 bytes.
    const std::size_t words_end = 84;
    // A line can fill up before word 5, so the extra error word may not appear; the leading "ERROR
    // " still makes the line match. For ordinary lines the index is far beyond the 18 words that
    // could fit.
    const unsigned error_at = error ? random.below(6) : ~0u;
    for (unsigned word = 0; out.size() < words_end; ++word) {
        if (word == error_at) {
            out += random.below(2) ? "ERROR " : "Error ";
            continue;
        }
        out += k_mixed_words[random.below(k_mixed_words.size())];
        out += ' ';
    }
    // Each piece ends in a space, so this swaps the last space for the newline without changing
    // the length.
    out.back() = '\n';
    return out;
}

constexpr std::array<std::string_view, 8> k_names = {"Jürgen", "Zoë",   "François", "Søren",
                                                     "ÆSA",    "Chloé", "MÜLLER",   "Noël"};
constexpr std::array<std::string_view, 8> k_places = {"Hauptstraße 5, München",
                                                      "Zürich",
                                                      "HAUPTSTRAßE 12, Köln",
                                                      "Besançon",
                                                      "Gartenstraße 7, Graz",
                                                      "Ærøskøbing",
                                                      "Kraków",
                                                      "Lindenstrasse 3, Bern"};

// The lines that generate() picks as error lines tell of a timeout.
std::string search_line(Random& random, std::size_t line, bool timeout) {
    std::string out;
    out.reserve(112);
    append_timestamp(out, line);
    char text[112];
    int n = 0;
    const unsigned worker = random.below(32);
    const unsigned id = random.below(100000);
    if (timeout) {
        static constexpr std::array<const char*, 3> spellings = {"timeout", "TIMEOUT", "Timeout"};
        n = std::snprintf(text, sizeof text,
                          "WARN  [worker-%02u] request %05u failed: upstream %s after %u ms\n",
                          worker, id, spellings[random.below(3)], random.below(30000));
    } else if (random.below(20) == 0) {
        const std::string_view name = k_names[random.below(k_names.size())];
        const std::string_view place = k_places[random.below(k_places.size())];
        // A string_view carries a length rather than a promised terminator, hence the precision.
        // It counts bytes, as size() does, so no accented letter is cut.
        n = std::snprintf(text, sizeof text, "INFO  [worker-%02u] user %.*s signed in from %.*s\n",
                          worker, static_cast<int>(name.size()), name.data(),
                          static_cast<int>(place.size()), place.data());
    } else {
        switch (random.below(6)) {
            case 0:
            case 1:
                n = std::snprintf(text, sizeof text,
                                  "INFO  [worker-%02u] request %05u served in %u ms by shard %u\n",
                                  worker, id, random.below(1000), random.below(16));
                break;
            case 2:
                n = std::snprintf(text, sizeof text,
                                  "DEBUG [worker-%02u] request %05u queued behind %u others\n",
                                  worker, id, random.below(1000));
                break;
            case 3:
                n = std::snprintf(text, sizeof text,
                                  "INFO  [worker-%02u] cache miss for user:%06u, fetching\n",
                                  worker, random.below(1000000));
                break;
            // A near miss: "timed out" does not contain "timeout", so these lines stay out of the
            // count.
            case 4:
                n = std::snprintf(text, sizeof text,
                                  "WARN  [worker-%02u] request %05u timed out once, retried\n",
                                  worker, id);
                break;
            default:
                n = std::snprintf(text, sizeof text,
                                  "INFO  [worker-%02u] request %05u forwarded to node-%02u\n",
                                  worker, id, random.below(100));
                break;
        }
    }
    out.append(text, static_cast<std::size_t>(n));
    return out;
}

// A line is made before it is known to fit, and the one that does not fit is dropped without being
// counted. With size 100 and lines of 85 bytes, the second would reach 170, so one line is kept. A
// size below the first line's length gives an empty text and zero counts.
template <class MakeLine>
GeneratedText generate(std::size_t size, std::uint64_t seed, MakeLine make_line) {
    GeneratedText text;
    text.bytes.reserve(size);
    Random random{seed};
    for (;;) {
        const bool error = error_line(random);
        const std::string line = make_line(random, text.lines, error);
        if (text.bytes.size() + line.size() > size) break;
        text.bytes += line;
        ++text.lines;
        if (error) ++text.error_lines;
    }
    return text;
}

}  // namespace

GeneratedText log_text(std::size_t size) { return generate(size, 0x9E3779B97F4A7C15ULL, log_line); }

GeneratedText mixed_text(std::size_t size) {
    return generate(size, 0xD1B54A32D192ED03ULL, mixed_line);
}

GeneratedText search_text(std::size_t size) {
    return generate(size, 0xA0761D6478BD642FULL, search_line);
}

// The result points into `text`, which must outlive it. A text that already fits comes back whole,
// even without a final newline; a longer one with no newline in range gives an empty view.
std::string_view leading_lines(std::string_view text, std::size_t size) {
    if (text.size() <= size) return text;
    // Searching back from size - 1 lets a newline be the last byte allowed. For "ab\ncd\n" and
    // size 5 the search starts at index 4 and finds index 2, giving "ab\n".
    const std::size_t last_newline = text.rfind('\n', size - 1);
    return last_newline == std::string_view::npos ? text.substr(0, 0)
                                                  : text.substr(0, last_newline + 1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through write(), so this check reports that case
    // too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vurn::bench
