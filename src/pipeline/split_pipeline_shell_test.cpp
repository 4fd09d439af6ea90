// split_pipeline judged by the shell itself. For pipelines built from the
// nesting constructs and for real-world ones, every text the engine runs (the
// steps up to one, joined with " | ") must be valid shell whenever the whole
// text is, under bash and, for POSIX text, under dash; and the steps must
// join back to the text but for the blanks around the bars.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/pipeline_text.hpp"
#include "pipeline/step.hpp"
#include "pipeline/test_pipelines.hpp"

namespace vurn {
namespace {

namespace fs = std::filesystem;

const fs::path k_source_dir = VURN_PIPELINE_SOURCE_DIR;

struct Sample {
    std::string text;
    std::vector<std::string> commands;  // the expected split; empty when not known
    bool bash_only = false;
};

std::vector<Sample> read_corpus(const fs::path& file, bool bash_only) {
    std::ifstream in(file);
    std::vector<Sample> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') out.push_back({line, {}, bash_only});
    }
    return out;
}

std::vector<Sample> corpus() {
    std::vector<Sample> out = read_corpus(k_source_dir / "split_corpus.sh", false);
    const std::vector<Sample> bash = read_corpus(k_source_dir / "split_corpus.bash", true);
    out.insert(out.end(), bash.begin(), bash.end());
    std::mt19937 random(20);
    PipelineBuilder builder([&](std::size_t n) { return random() % n; });
    for (int i = 0; i < 400; ++i) {
        BuiltPipeline built = builder.pipeline();
        out.push_back({built.text, built.commands, built.bash_only});
    }
    return out;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The files of `dir` that the shell command rejects.
std::set<std::string> rejected(const fs::path& dir, const std::string& shell) {
    const std::string command =
        "sh " + quoted(k_source_dir / "shell_syntax_check.sh") + " " + quoted(dir) + " " + shell;
    std::set<std::string> names;
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        ADD_FAILURE() << "cannot run " << command;
        return names;
    }
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        std::string name(line);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.insert(name);
    }
    EXPECT_EQ(pclose(out), 0) << command;
    return names;
}

void write_file(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text << '\n';
}

class TempDir {
  public:
    TempDir() {
        std::string name = (fs::temp_directory_path() / "vurn-split.XXXXXX").string();
        if (mkdtemp(name.data())) path_ = name;
    }
    ~TempDir() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(SplitPipelineShell, EveryStepTextIsValidWhereTheWholeTextIs) {
    if (!on_path("bash")) GTEST_SKIP() << "no bash";
    const bool with_dash = on_path("dash");
    const TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    const fs::path bash_dir = temp.path() / "bash";
    const fs::path dash_dir = temp.path() / "dash";
    fs::create_directories(bash_dir);
    fs::create_directories(dash_dir);

    // File k.sh holds sample k; k-j.sh the text that runs step j.
    const std::vector<Sample> samples = corpus();
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Sample& sample = samples[k];
        const std::vector<Step> steps = build_steps(sample.text);
        const std::string whole = std::to_string(k) + ".sh";
        std::vector<std::pair<std::string, std::string>> mine = {{whole, sample.text}};
        for (std::size_t j = 0; j < steps.size(); ++j)
            mine.push_back(
                {std::to_string(k) + "-" + std::to_string(j) + ".sh", pipeline_text(steps, 0, j)});
        for (const auto& [name, text] : mine) {
            write_file(bash_dir / name, text);
            if (!sample.bash_only) write_file(dash_dir / name, text);
        }

        std::vector<std::string> commands;
        for (const Step& step : steps) commands.push_back(step.command);
        if (!sample.commands.empty()) {
            EXPECT_EQ(commands, sample.commands) << "text: " << sample.text;
        }
        // Written with " | " between the steps, the text joins back to itself.
        const std::string joined = pipeline_text(steps, 0, steps.size() - 1);
        std::string expected;
        if (sample.commands.empty()) {
            expected = sample.text;
        } else {
            for (const std::string& c : sample.commands)
                expected += (expected.empty() ? "" : " | ") + c;
        }
        EXPECT_EQ(joined, expected) << "text: " << sample.text;
    }

    const auto check = [&](const fs::path& dir, const std::string& shell) {
        const std::set<std::string> bad = rejected(dir, shell);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::string whole = std::to_string(k) + ".sh";
            if (!fs::exists(dir / whole)) continue;
            // The corpus itself must be valid, or it checks nothing.
            EXPECT_FALSE(bad.count(whole)) << shell << " rejects the sample: " << samples[k].text;
            const std::vector<Step> steps = build_steps(samples[k].text);
            for (std::size_t j = 0; j < steps.size(); ++j) {
                const std::string name = std::to_string(k) + "-" + std::to_string(j) + ".sh";
                EXPECT_FALSE(bad.count(name))
                    << shell << " rejects the text of step " << j + 1 << ": "
                    << pipeline_text(steps, 0, j) << "\n  split from: " << samples[k].text;
            }
        }
    };
    check(bash_dir, "bash -O extglob");
    if (with_dash) check(dash_dir, "dash");
}

// The judge itself: a construct cut in two is rejected, the whole one is not,
// so the check above fails for a split inside a construct.
TEST(SplitPipelineShell, TheShellRejectsAConstructCutInTwo) {
    if (!on_path("bash")) GTEST_SKIP() << "no bash";
    const TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    write_file(temp.path() / "cut.sh", "echo $(ls");
    write_file(temp.path() / "whole.sh", "echo $(ls | wc -l)");
    EXPECT_EQ(rejected(temp.path(), "bash"), std::set<std::string>{"cut.sh"});
}

}  // namespace
}  // namespace vurn
