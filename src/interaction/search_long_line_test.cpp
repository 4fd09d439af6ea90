#include "interaction/search_long_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "interaction/test_reference_search.hpp"

namespace vurn {
namespace {

struct Decided {
    bool matched = false;
    std::size_t newline = 0;
    std::size_t calls = 0;
    std::size_t most_lowered = 0;  // the room the lowered characters took, at most
};

Decided decide_in_slices(std::string_view bytes, std::size_t start, std::string_view query,
                         std::size_t most) {
    const QueryPlan plan = plan_query(make_query(query), bytes);
    LongLine line = long_line(7, start);
    Decided d;
    while (!line.decided) {
        const std::size_t looked = advance(line, plan, bytes, most);
        EXPECT_GE(looked, 1u);
        EXPECT_LE(looked, most + 8);
        d.most_lowered = std::max(d.most_lowered, line.lowered.capacity());
        if (++d.calls > bytes.size() + 10) {
            ADD_FAILURE() << "never decided";
            break;
        }
    }
    d.matched = line.matched;
    d.newline = line.newline;
    return d;
}

// The answer is the one lowering the whole line gives, wherever the query
// falls against the slices, its "\n" found first; the line before it and
// after it are not read.
TEST(SearchLongLine, DecidesAsTheWholeLineWouldBeDecided) {
    std::string body;
    while (body.size() < 200'000) body += "Die Stra\u00dfe ist gro\u00df, \u03a3\u0391\u03a3 ";
    const struct {
        const char* name;
        std::string line;
        const char* query;
    } cases[] = {
        {"no occurrence", body, "stra\u00dfen"},
        {"at the end", body + "STRA\u00dfEN", "stra\u00dfen"},
        {"at the start", "STRA\u00dfEN" + body, "stra\u00dfen"},
        {"a final sigma at the end", body + "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
        {"a sigma that is not final", body + "\u039f\u0394\u039f\u03a3A",
         "\u03bf\u03b4\u03bf\u03c2"},
        {"the Kelvin sign", body + "\u212Aelvin", "kelvin"},
        {"a carriage return is not the line's", body + "x\r", "x\r"},
        {"invalid bytes",
         body + "a\xff"
                "b",
         "a\ufffd"},
    };
    for (const auto& c : cases) {
        const std::string bytes = "before STRA\u00dfEN\n" + c.line + "\nafter stra\u00dfen\n";
        const std::size_t start = bytes.find('\n') + 1;
        const std::size_t newline = bytes.find('\n', start);
        const bool expected = reference_contains(
            std::string_view(bytes).substr(start, line_text_end(bytes, start, newline) - start),
            make_query(c.query).lowered);
        for (std::size_t most : {1, 7, 1000, 65536, 1 << 22}) {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(most));
            const Decided d = decide_in_slices(bytes, start, c.query, most);
            EXPECT_EQ(d.matched, expected);
            EXPECT_EQ(d.newline, newline);
        }
    }
}

// A line of megabytes is decided in slices of about the bytes given, and
// the lowered characters it keeps take a small room, not one the size of
// the line.
TEST(SearchLongLine, SlicesAreBoundedAndTheRoomStaysSmall) {
    std::string line;
    while (line.size() < 8'000'000) line += "caf\u00e9 au lait \u03a3 ";
    const std::string bytes = line + "CAF\u00c9 NOIR\n";
    const std::size_t most = 256 << 10;
    const Decided d = decide_in_slices(bytes, 0, "caf\u00e9 noir", most);
    EXPECT_TRUE(d.matched);
    EXPECT_GE(d.calls, bytes.size() / most);
    EXPECT_LE(d.most_lowered * sizeof(char32_t), bytes.size() / 8);
}

}  // namespace
}  // namespace vurn
