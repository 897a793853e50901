// press_key types a key on a program's own terminal after the lines it was told.
#include "hltest.h"

#include <gtest/gtest.h>

namespace {

TEST(PressKey, TypesTheKeyOnceTheProgramHasShownTheLines) {
  const auto outcome = hltest::run({HL_PRESS_KEY, "2", HL_TERMINAL_PROBE});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "terminal=1\nready\nkeys=q\n");
}

TEST(PressKey, GivesTheProgramsExitStatus) {
  const auto outcome = hltest::run({HL_PRESS_KEY, "0", "/nonexistent/program"});
  EXPECT_EQ(outcome.status, 127);
  EXPECT_NE(outcome.err.find("cannot run /nonexistent/program"), std::string::npos) << outcome.err;
}

}  // namespace
