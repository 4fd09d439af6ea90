// Pasted text through the real binary: the terminal marks it (bracketed
// paste), so it arrives as one piece of text for the prompt being edited and
// never as keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

class Paste : public Vurn {
protected:
    PtySession& start(const std::string& pipeline) {
        PtySession& s = launch(options_for({pipeline}, 20, 100));
        expect_text("┌ step 1/1");
        return s;
    }
    void quit() {
        Vurn::quit();
        EXPECT_FALSE(paste_mode_left_on(session_->output()));
    }
};

TEST_F(Paste, TheModeIsOnWithTheScreen) {
    start("echo hi");
    EXPECT_TRUE(paste_mode_left_on(session_->output()));
    quit();
}

// Each of these letters is a command in navigation, and a line break would
// be Enter: none of them may act.
TEST_F(Paste, IsIgnoredInNavigation) {
    PtySession& s = start("echo hi");
    s.send("u");
    expect_text("output wrapping: ON");
    s.send(pasted("x\nq\nd\ne\n"));
    s.send("o");  // a key after the paste is still a key
    expect_text("step 1: viewing stderr");
    EXPECT_TRUE(s.row(1).starts_with("│echo hi")) << shown(s);
    EXPECT_FALSE(std::filesystem::exists(file("vurn-export.sh")));
    quit();
}

TEST_F(Paste, InsertsItsTextInTheEditPrompt) {
    PtySession& s = start("echo");
    s.send("e");
    expect_text("┌ EDIT step 1 / 1");
    s.send(pasted(" one\r\ntwo\tthree\x07x"));
    expect_text("│echo one two threex ");
    EXPECT_TRUE(s.row(0).starts_with("┌ EDIT step 1 / 1")) << "the line breaks did not commit\n" << shown(s);
    s.send("\r");
    expect_text("│one two threex");
    EXPECT_FALSE(std::filesystem::exists(file("vurn-export.sh")));
    quit();
}

TEST_F(Paste, SearchesForItsTextOnce) {
    PtySession& s = start("printf 'alpha\\nbeta gamma\\n'");
    s.send("/");
    expect_text("┌ SEARCH — type to search");
    s.send(pasted("ta\nga"));
    expect_text("┌ SEARCH ta ga — 1/1 — Enter to accept");
    s.send("\r");
    expect_text("1 match(es) for ta ga");
    quit();
}

TEST_F(Paste, NamesTheFileToSave) {
    PtySession& s = start("echo saved");
    expect_text("│saved ");
    s.send("s");
    expect_text("┌ SAVE step 1 stdout");
    s.send(std::string(9, '\x7f') + pasted("out\n.txt"));
    expect_text("│out .txt ");
    s.send("\r");
    expect_text("saved 6 bytes of stdout from step 1 to out .txt");
    EXPECT_EQ(read("out .txt"), "saved\n");
    quit();
}

// One insertion and one frame for the whole paste: typed in character by
// character, this takes minutes.
TEST_F(Paste, ALargePasteArrivesWhole) {
    PtySession& s = start("");
    s.send("e");
    expect_text("┌ EDIT step 1 / 1");
    s.send(pasted("printf %s " + std::string(100000, 'x') + " | wc -c") + "\r");
    expect_text("│100000");
    quit();
}

}  // namespace
}  // namespace vurn
