// calib_check's result file, written in a scratch directory.
#include "hltest.h"
#include "result_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Sorted because `readdir` promises no order. A directory that cannot be opened gives an empty
// list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ResultFile, HoldsTheNumberInGeneralNotationWithoutALineEnd) {
  // Six significant digits are expected: 123.456789 becomes 123.457, and 1234567 needs an exponent
  // because its power of ten, 6, reaches that precision.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0"},           {0.5f, "0.5"},       {2.25f, "2.25"},        {123.456789f, "123.457"},
               {1234567.0f, "1.23457e+06"}, {1e-7f, "1e-07"}, {-0.125f, "-0.125"}};
  hltest::TempDir dir;
  const std::string path = dir.file("result.txt");
  // One path serves all the values, so a short text also has to replace a longer one: 1e-07
  // follows 1.23457e+06 and must show none of its tail.
  for (const auto& c : cases) {
    ASSERT_EQ(write_result_file(path.c_str(), c.value), 0);
    EXPECT_EQ(hltest::read_file(path), c.text) << c.value;
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.txt"}) << "nothing left beside it";
}

TEST(ResultFile, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
  hltest::TempDir dir;
  dir.write("victim", "precious");
  const std::string path = dir.file("result.txt");
  // The second round starts with the regular file the first one left, so the name is freed before
  // the next link is made. In the first round there is nothing to remove, and that result is
  // ignored.
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    ::unlink(path.c_str());
    ASSERT_EQ(symbolic ? ::symlink(dir.file("victim").c_str(), path.c_str())
                       : ::link(dir.file("victim").c_str(), path.c_str()),
              0);
    ASSERT_EQ(write_result_file(path.c_str(), 0.5f), 0);
    EXPECT_EQ(hltest::read_file(dir.file("victim")), "precious");
    struct stat st {};
    // `lstat` looks at the name itself; `stat` would follow a symbolic link and report the
    // victim's type.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A name still tied to the victim by a hard link would count 2 here.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(hltest::read_file(path), "0.5");
  }
}

TEST(ResultFile, GetsTheModeACreatingOpenWouldGive) {
  hltest::TempDir dir;
  const std::string path = dir.file("result.txt");
  // The mask belongs to the whole process and can be read only by setting it, hence this call to
  // learn the value to restore.
  const mode_t saved = ::umask(0);
  // The expected modes are 0644, 0666 and 0600. From the second round on the file already exists
  // with another mode, so a mode carried over from the old file would show.
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    ::umask(mask);
    ASSERT_EQ(write_result_file(path.c_str(), 1.0f), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
  ::umask(saved);
}

TEST(ResultFile, AFailureGivesItsErrnoAndLeavesNothingBehind) {
  hltest::TempDir dir;
  // No folder to make the new file in.
  EXPECT_EQ(write_result_file(dir.file("missing/result.txt").c_str(), 1.0f), ENOENT);
  // The name is a folder with something in it: the rename is refused.
  ASSERT_EQ(::mkdir(dir.file("result.txt").c_str(), 0755), 0);
  dir.write("result.txt/inside", "x");
  const int error = write_result_file(dir.file("result.txt").c_str(), 1.0f);
  // Systems differ in which of these errors a rename onto a filled directory gives.
  EXPECT_TRUE(error == EISDIR || error == ENOTEMPTY || error == EEXIST) << error;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.txt"});
  EXPECT_EQ(hltest::read_file(dir.file("result.txt/inside")), "x");
}

TEST(ResultFile, AWriteThatFailsKeepsTheEarlierFile) {
  hltest::TempDir dir;
  dir.write("result.txt", "1.5");
  const std::string path = dir.file("result.txt");
  // No byte may be written: the write fails as on a full file system.
  const auto outcome = hltest::in_child([&] {
    // By default SIGXFSZ ends the process; once it is ignored, the write returns EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    // 100 tells a failed setup apart from the EFBIG expected below.
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return 100;
    return write_result_file(path.c_str(), 0.25f);
  });
  EXPECT_EQ(outcome.status, EFBIG);
  // The old number survives only if the new text is not written into the existing file directly.
  EXPECT_EQ(hltest::read_file(path), "1.5");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.txt"});
}

}  // namespace
