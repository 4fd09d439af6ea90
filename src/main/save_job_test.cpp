/*
 * Drives a save through start_save and advance_save against a real file in a temporary directory,
 * one call at a time, so that a rerun of the step can fall between two parts. The fixture's step
 * holds 300000 bytes and the tests pass a budget of 100000, so a save takes several calls. Once
 * save_waits says that nothing is left to write, the tests block in wait_placed rather than spin
 * on advance_save.
 */
#include "main/save_job.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vurn {
namespace {

namespace fs = std::filesystem;

class SaveJobs : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / "vurn-save-job-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so dir_ holds the real directory name from here on.
        ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
        Step step = new_step("seq 100000");
        // The id is 7 while the position is 0: the save names the step by position, and the
        // messages count from one, as "step 1".
        step.id = 7;
        step.capture = 1;
        step.out = Bytes(content());
        steps_.push_back(std::move(step));
    }
    void TearDown() override { fs::remove_all(dir_); }

    SaveJob started() {
        std::optional<SaveJob> job = start_save(steps_, {0, Stream::Stdout, path()}, status_);
        EXPECT_TRUE(job) << *status_;
        // EXPECT_TRUE does not leave the function, so a start that failed still needs a job to
        // return.
        return job ? std::move(*job) : SaveJob{};
    }
    static std::string content() { return std::string(300000, 'x'); }
    std::string path() const { return dir_ + "/out.txt"; }
    std::string saved() const {
        std::ifstream in(path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // What a rerun leaves behind: other bytes and another capture number, 2 instead of 1, under
    // the same step id.
    void rerun_the_step() {
        store_streams(steps_[0], Bytes("new\n"), Bytes());
        steps_[0].capture = 2;
    }

    std::string dir_;
    std::vector<Step> steps_;
    std::optional<StatusMessage> status_;
};

TEST_F(SaveJobs, WritesInPartsAndSaysHowFarItIs) {
    SaveJob job = started();
    ASSERT_TRUE(advance_save(job, steps_, status_, 100000));
    // The amounts are in whole MiB: 300000 bytes are less than 1048576, so both show as 0.
    EXPECT_EQ(status_, "saving to " + path() + " — 0 of 0 MiB written");
    while (advance_save(job, steps_, status_, 100000)) {
        if (save_waits(job)) job.writer.wait_placed();
    }
    EXPECT_EQ(status_, "saved 300000 bytes of stdout from step 1 to " + path());
    // Compared as a bool, so a mismatch prints a size and not 300000 characters.
    EXPECT_TRUE(saved() == content()) << saved().size() << " bytes saved";
}

// The bytes were replaced before all of them were written: nothing may
// take the file's place.
TEST_F(SaveJobs, ARerunBeforeTheBytesAreWrittenFailsIt) {
    std::ofstream(path()) << "old\n";
    SaveJob job = started();
    ASSERT_TRUE(advance_save(job, steps_, status_, 100000));
    rerun_the_step();
    EXPECT_FALSE(advance_save(job, steps_, status_, 100000));
    EXPECT_EQ(status_, "save failed: the step was run again or removed before its output was written");
    EXPECT_EQ(saved(), "old\n");
}

// Once every byte is written only the disk is waited for: a rerun then
// changes nothing about the file, which is saved whole.
TEST_F(SaveJobs, ARerunWhileTheFileIsPutInPlaceLeavesItSaved) {
    SaveJob job = started();
    while (!save_waits(job)) ASSERT_TRUE(advance_save(job, steps_, status_, 100000));
    rerun_the_step();
    while (advance_save(job, steps_, status_, 100000)) job.writer.wait_placed();
    EXPECT_EQ(status_, "saved 300000 bytes of stdout from step 1 to " + path());
    EXPECT_TRUE(saved() == content()) << saved().size() << " bytes saved";
}

// A target with another hard link is written in place, in parts like any
// save: both names end up holding the saved bytes.
TEST_F(SaveJobs, ASaveOverAFileWithAnotherNameKeepsTheLink) {
    std::ofstream(path()) << "old\n";
    const std::string other = dir_ + "/other-name.txt";
    fs::create_hard_link(path(), other);
    SaveJob job = started();
    int parts = 0;
    while (advance_save(job, steps_, status_, 100000)) {
        ++parts;
        if (save_waits(job)) job.writer.wait_placed();
    }
    // Counts the calls that left the save unfinished, so a write done in one go fails here.
    EXPECT_GE(parts, 2);
    EXPECT_EQ(status_, "saved 300000 bytes of stdout from step 1 to " + path());
    EXPECT_TRUE(saved() == content()) << saved().size() << " bytes saved";
    std::ifstream in(other, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}) == content())
        << "the other name kept old bytes";
    EXPECT_EQ(fs::hard_link_count(path()), 2u);
}

}  // namespace
}  // namespace vurn
