// Editing a command that holds a byte that is not UTF-8, through the real
// binary: the byte shows as U+FFFD, never reaches the terminal as itself,
// and goes back into the command unchanged; only what is typed changes.
#include <gtest/gtest.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

// Byte E9 is "é" in Latin-1 and no UTF-8 on its own.
const std::string k_pipeline =
    "printf '%s\\n' A\xE9"
    "B | od -c";
const std::string k_od_of_the_byte = "0000000   A 351   B  \\n";

class EditBytes : public Vurn {};

TEST_F(EditBytes, AnEditKeepsTheBytesItDidNotTouch) {
    PtySession& s = launch(options_for({k_pipeline}));
    expect_text("┌ step 1/2");
    press("\x1b[C", k_od_of_the_byte);
    press("\x1b[D", "┌ step 1/2");

    press("e", "┌ EDIT step 1 / 2");
    EXPECT_TRUE(s.row(1).starts_with("│printf '%s\\n' A\uFFFDB ")) << shown(s);
    // Appending a space changes nothing else of what runs.
    press(" \r", "┌ step 1/2 — stdout, 1 lines");
    press("\x1b[C", k_od_of_the_byte);
    EXPECT_EQ(s.screen_text().find("357"), std::string::npos) << shown(s);
    press("x", "exported to vurn-export.sh");
    EXPECT_EQ(read("vurn-export.sh"), "#!/bin/sh\n" + k_pipeline + "\n");

    // The cursor steps over the byte as over one character, and Backspace
    // takes it away whole.
    press("\x1b[D", "┌ step 1/2");
    press("e", "┌ EDIT step 1 / 2");
    EXPECT_EQ(s.cell(1, 19).bg, 6) << "the cursor cell, after the appended space\n" << shown(s);
    press("\x1b[D\x1b[D", "┌ EDIT step 1 / 2");
    ASSERT_TRUE(eventually(s, [&s] { return s.cell(1, 17).bg == 6; })) << "the cursor on B\n"
                                                                       << shown(s);
    EXPECT_EQ(s.cell(1, 16).text, "\uFFFD") << shown(s);
    s.send("\x7f");
    ASSERT_TRUE(eventually(s, [&s] { return s.row(1).starts_with("│printf '%s\\n' AB "); }))
        << shown(s);
    EXPECT_EQ(s.cell(1, 16).bg, 6) << "the cursor on B\n" << shown(s);
    press("\r", "┌ step 1/2 — stdout, 1 lines");
    press("\x1b[C", "0000000   A   B  \\n");
    press("x", "exported to vurn-export.sh");
    EXPECT_EQ(read("vurn-export.sh"), "#!/bin/sh\nprintf '%s\\n' AB | od -c\n");

    EXPECT_EQ(s.output().find("A\xE9"), std::string::npos) << "the raw byte reached the terminal";
    quit();
}

}  // namespace
}  // namespace vurn
