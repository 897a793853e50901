// The test kit's program runner with a pseudo-terminal as standard input.
#include "hltest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(ProgramRunner, GivesTheProgramATerminalOfItsOwnToTypeOn) {
  hltest::RunOptions options;
  options.terminal = true;
  options.timeout = 20s;
  bool was_running = false;
  // A single key with no line end reaches a program out of canonical mode.
  options.on_terminal = [&](const hltest::Terminal& terminal) {
    was_running = terminal.running();
    terminal.type("k");
  };
  const auto outcome = hltest::run({HL_TERMINAL_PROBE}, options);
  ASSERT_TRUE(outcome.exited) << outcome.err;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "terminal=1\nready\nkeys=k\n");
  EXPECT_TRUE(was_running);
}

TEST(ProgramRunner, TypesTheGivenInputOnTheTerminalAtOnce) {
  hltest::RunOptions options;
  options.terminal = true;
  options.timeout = 20s;
  options.input = "ab";
  const auto outcome = hltest::run({HL_TERMINAL_PROBE}, options);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "terminal=1\nready\nkeys=ab\n");
}

TEST(ProgramRunner, WithoutATerminalStandardInputIsAPipe) {
  const auto outcome = hltest::run({HL_TERMINAL_PROBE});
  EXPECT_EQ(outcome.out, "terminal=0\n");
  EXPECT_EQ(outcome.status, 2) << "a pipe has no terminal attributes";
}

}  // namespace
