// board_model: a fresh board of another model in place of the simulated board.
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTool = HL_BOARD_MODEL;

hltest::Outcome run_in(const std::string& dir) {
  hltest::RunOptions options;
  options.env = {"HL_SIM_DIR=" + dir};
  return hltest::run({kTool, "BRISCA_KD_v1.2"}, options);
}

TEST(BoardModel, ReplacesTheBoardWithAFreshCalibratedOneOfThatModel) {
  auto board = sim::board().fault("uio open errno=5").build();
  board.set_reg(0, 0x30, 0x5);
  const auto outcome = run_in(board.dir());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "simulated board BRISCA_KD_v1.2 in " + board.dir() + "\n");

  EXPECT_EQ(board.reg(0, 0x30), 0u) << "nothing of the old board stays";
  const auto replaced = board.eeprom();
  // The same board as the test kit builds for that model.
  auto same = sim::board().model("BRISCA_KD_v1.2").nominal_calibration().build();
  EXPECT_EQ(replaced, same.eeprom());
}

TEST(BoardModel, LeavesADirectoryAloneThatHoldsNoBoard) {
  hltest::TempDir dir;
  dir.write("notes.txt", "mine");
  const auto outcome = run_in(dir.path());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("holds files but no simulated board"), std::string::npos) << outcome.err;
  EXPECT_EQ(hltest::read_file(dir.file("notes.txt")), "mine");
}

}  // namespace
