// Where a path lands decides whether it is the board's, whichever way it gets
// there: a relative name from the working directory, or a symlink whose target
// does not exist yet (an open that creates would make the target).
#include "hltest.h"
#include "os/board_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(BoardPath, ADanglingSymlinkIsJudgedByItsTarget) {
  hltest::TempDir tmp;
  ASSERT_EQ(::symlink("/dev/hl-sim-no-such-node", tmp.file("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("../../../../../../../../../../sys/hl-sim-no-such-file", tmp.file("dangling-relative").c_str()),
            0);
  ASSERT_EQ(::symlink(tmp.file("dangling").c_str(), tmp.file("to-dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/tmp/hl-sim-no-such-file", tmp.file("dangling-elsewhere").c_str()), 0);
  ASSERT_EQ(::symlink(tmp.file("loop-b").c_str(), tmp.file("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink(tmp.file("loop-a").c_str(), tmp.file("loop-b").c_str()), 0);
  for (const char* name : {"dangling", "dangling-relative", "to-dangling", "dangling/below"}) {
    EXPECT_TRUE(sim::board_path(tmp.file(name))) << name;
  }
  EXPECT_FALSE(sim::board_path(tmp.file("dangling-elsewhere"))) << "an ordinary file, not made yet";
  EXPECT_FALSE(sim::board_path(tmp.file("loop-a"))) << "a loop lands nowhere; its open fails by itself";
}

TEST(BoardPath, ARelativeNameIsTakenFromTheWorkingDirectory) {
  hltest::TempDir tmp;
  ASSERT_EQ(::mkdir(tmp.file("dev").c_str(), 0700), 0);
  tmp.write("dev/null", "");
  const auto child = hltest::in_child([&] {
    if (::chdir(tmp.path().c_str()) != 0) return 10;
    if (sim::board_path("dev/null")) return 1;  // an ordinary file of the working directory
    if (::chdir("/dev") != 0) return 11;
    if (!sim::board_path("hl-sim-no-such-node")) return 2;  // a new node of the machine's /dev
    if (!sim::board_path("./null")) return 3;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
}

}  // namespace
