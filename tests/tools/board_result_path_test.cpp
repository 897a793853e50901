// calib_check's result file in the board flavour: "/tmp/calib_test_result.txt"
// itself. Nothing here runs a board program or touches that file.
#include "hl_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kResultFile = "/tmp/calib_test_result.txt";

TEST(BoardFlavour, KeepsAFixedPathOfTheBoardAsItStandsWhateverTheEnvironmentSays) {
  // A simulated board named in the environment changes nothing on the board.
  ASSERT_EQ(::setenv("HL_SIM_DIR", "/nonexistent/simulated-board", 1), 0);
  for (const char* path : {kResultFile, "/var/lib/a file", "/"}) EXPECT_EQ(platform::board_file_path(path), path);
  ::unsetenv("HL_SIM_DIR");
}

TEST(BoardFlavour, CalibCheckNamesTheBoardsResultFile) {
  std::ifstream program(HL_BOARD_calib_check, std::ios::binary);
  ASSERT_TRUE(program) << HL_BOARD_calib_check;
  const std::string bytes{std::istreambuf_iterator<char>(program), std::istreambuf_iterator<char>()};
  // The whole text, as a string of its own.
  const std::string text = std::string(1, '\0') + kResultFile + std::string(1, '\0');
  EXPECT_NE(bytes.find(text), std::string::npos);
}

}  // namespace
