#include "main/pipeline_file.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vurn {
namespace {

// The scan of a file that comes in the given pieces.
PipelineFile scan_pieces(const std::vector<std::string_view>& pieces) {
    PipelineFileScan scan;
    for (const std::string_view piece : pieces) scan_pipeline_file(scan, piece);
    return end_pipeline_file_scan(scan);
}

struct Expected {
    bool usable;
    std::optional<std::string> pipeline;
};

void expect_file(const PipelineFile& file, const Expected& expected) {
    EXPECT_EQ(file.usable, expected.usable);
    EXPECT_EQ(file.pipeline, expected.pipeline);
}

// Wherever the chunks of the file end, even inside a character or between
// the \r and the \n, the scan finds the same.
TEST(PipelineFileScan, FindsTheSameWhereverTheChunksEnd) {
    const std::pair<std::string, Expected> cases[] = {
        {"# comment\n\n  ls | wc  \nsecond\n", {true, "ls | wc"}},
        {"\r\n  \t\r\n#x\r\necho a\r\n", {true, "echo a"}},
        {"\u00a0\u3000sort\u00a0\r\n\u3000", {true, "sort"}},
        {"\u00a0\u3000sort\u00a0\n", {true, "sort"}},
        {"# only\n   # indented \u00e9\n\n", {true, std::nullopt}},
        {"", {true, std::nullopt}},
        {"last line without newline", {true, "last line without newline"}},
        {"echo \u00e9\u20ac\U0001F600 | wc\n# after \u3000\n",
         {true, "echo \u00e9\u20ac\U0001F600 | wc"}},
        {"# \xff\necho ok\n", {false, std::nullopt}},
        {"echo \xc3(\n", {false, std::nullopt}},
        {"echo ok\nmore \xed\xa0\x80\n", {false, std::nullopt}},
        {"echo ok\n# cut short \xe2\x82", {false, std::nullopt}},
        {"echo \xf0\x9f\x98", {false, std::nullopt}},
        {"# \xe2\x82\n", {false, std::nullopt}},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        expect_file(scan_pieces({content}), expected);
        const std::string_view all = content;
        for (std::size_t cut = 0; cut <= content.size(); ++cut) {
            SCOPED_TRACE(cut);
            expect_file(scan_pieces({all.substr(0, cut), all.substr(cut)}), expected);
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < content.size(); ++i) bytes.push_back(all.substr(i, 1));
        expect_file(scan_pieces(bytes), expected);
    }
}

// Skipped lines have no bound; the chosen line, leading white space
// included and the \r before its \n not, holds at most 1 MiB.
TEST(PipelineFileScan, BoundsOnlyTheChosenLine) {
    constexpr std::size_t bound = k_pipeline_line_bound;
    const std::pair<std::string, Expected> cases[] = {
        {std::string(bound, 'x') + "\n", {true, std::string(bound, 'x')}},
        {std::string(bound, 'x') + "\r\n", {true, std::string(bound, 'x')}},
        {std::string(bound, 'x'), {true, std::string(bound, 'x')}},
        {std::string(bound + 1, 'x') + "\n", {false, std::nullopt}},
        {std::string(bound + 1, 'x'), {false, std::nullopt}},
        {"  " + std::string(bound - 2, 'x') + "\n", {true, std::string(bound - 2, 'x')}},
        {"   " + std::string(bound - 2, 'x') + "\n", {false, std::nullopt}},
        {"#" + std::string(3 * bound, 'c') + "\nls\n", {true, "ls"}},
        {std::string(3 * bound, ' ') + "\n ls\n", {true, "ls"}},
        {std::string(2 * bound, '\n') + "ls", {true, "ls"}},
        {"ls\n" + std::string(3 * bound, 'z'), {true, "ls"}},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content.size());
        expect_file(scan_pieces({content}), expected);
        // In chunks as a file is read.
        std::vector<std::string_view> chunks;
        for (std::size_t at = 0; at < content.size(); at += 65536) {
            chunks.push_back(std::string_view(content).substr(at, 65536));
        }
        expect_file(scan_pieces(chunks), expected);
    }
}

// Zero bytes (a hole of a sparse file) change nothing inside a comment or
// after the chosen line, unless a character is still unfinished; anywhere
// else they are part of a line.
TEST(PipelineFileScan, SaysWhenZeroBytesMatter) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},           {"\n  ", true},
        {"# comment", false}, {"# comment\n", true},
        {"ls", true},         {"ls\n", false},
        {"ls\n# \xc3", true}, {"ls\nmore", false},
        {"# \xe2", true},     {"# \xe2\x82\xac", false},
    };
    for (const auto& [content, matter] : cases) {
        PipelineFileScan scan;
        scan_pipeline_file(scan, content);
        EXPECT_EQ(zeros_matter(scan), matter) << testing::PrintToString(content);
    }
}

}  // namespace
}  // namespace vurn
