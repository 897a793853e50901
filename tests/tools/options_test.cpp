// The option helpers compare whole arguments over the whole argument vector.
#include "options.h"

#include "hltest.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An argument vector the helpers can take, kept alive by the object. An element
// stands past its end, so that a helper reading there shows it.
class Args {
 public:
  // The pointers lead into the strings held by texts_ and beyond_, so neither may change once they
  // are collected. The one to beyond_ goes in last; for an empty list it is the sole element.
  Args(std::initializer_list<std::string> texts) : texts_(texts) {
    for (auto& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(beyond_.data());
  }
  char** begin() { return pointers_.data(); }
  // Stops one short of the vector's end, which keeps the beyond_ pointer outside the range:
  // {"prog", "-f"} stores three pointers and end() stands at index 2. With an empty list begin()
  // equals end().
  char** end() { return pointers_.data() + pointers_.size() - 1; }
  char* at(int i) { return pointers_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<std::string> texts_;
  std::string beyond_ = "past the end";
  std::vector<char*> pointers_;
};

struct OptionCase {
  const char* what;
  Args args;
  std::string option;
  int skip;
  bool exists;
  int found;  // index of the element getCmdOption returns, -1 for null
};

TEST(OptionHelpers, FindWholeArgumentsAndTheElementAfterThem) {
  // The expected index is that of the first match, plus one, plus the skip, where a negative skip
  // counts as 0; reaching end() gives null. With -o at index 1 of four elements, skip 1 gives 3,
  // while skip 2 gives 4, which is the end. INT_MAX is tried because adding it to a position in
  // int arithmetic would overflow.
  OptionCase cases[] = {
      {"the file name after -f", {"prog", "-f", "name"}, "-f", 0, true, 2},
      {"skip 1 steps past the end", {"prog", "-f", "name"}, "-f", 1, true, -1},
      {"-f as the last argument", {"prog", "-f"}, "-f", 0, true, -1},
      {"the first of two -f wins", {"prog", "-f", "first", "-f", "second"}, "-f", 0, true, 2},
      {"letter case differs", {"prog", "-F", "name"}, "-f", 0, false, -1},
      {"an equals sign and a value", {"prog", "-f=name"}, "-f", 0, false, -1},
      {"a second dash in front", {"prog", "--f", "name"}, "-f", 0, false, -1},
      {"more letters after it", {"prog", "-fx", "name"}, "-f", 0, false, -1},
      {"a prefix of the argument", {"prog", "-", "name"}, "-f", 0, false, -1},
      {"skip 1 takes the second element after", {"prog", "-o", "a", "b"}, "-o", 1, true, 3},
      {"skip 2 lands on the end", {"prog", "-o", "a", "b"}, "-o", 2, true, -1},
      {"a negative skip reads right after", {"prog", "-o", "a", "b"}, "-o", -7, true, 2},
      {"the largest skip stays inside", {"prog", "-o", "a", "b"}, "-o", INT_MAX, true, -1},
      {"the smallest skip reads right after", {"prog", "-o", "a"}, "-o", INT_MIN, true, 2},
      {"stepped-over elements are not examined", {"prog", "-o", "-o", "x"}, "-o", 0, true, 2},
      {"the program path takes part", {"-f", "name"}, "-f", 0, true, 1},
      {"an empty option matches an empty argument", {"prog", "", "x"}, "", 0, true, 2},
      {"an empty vector", {}, "-f", 0, false, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Existence is independent of the value: a trailing -f exists although getCmdOption has
    // nothing to return for it.
    EXPECT_EQ(cmdOptionExists(c.args.begin(), c.args.end(), c.option), c.exists);
    char* const got = getCmdOption(c.args.begin(), c.args.end(), c.option, c.skip);
    if (c.found < 0) {
      EXPECT_EQ(got, nullptr);
    } else {
      // Both sides are char pointers, so EXPECT_EQ compares addresses and equal text stored
      // elsewhere would not pass.
      EXPECT_EQ(got, c.args.at(c.found)) << "the element itself, not a copy";
    }
  }
}

TEST(OptionHelpers, CheckMissingReportsOnlyANullValue) {
  // The result of CheckMissing becomes the child's status, so a present value has to give 0 and
  // print nothing.
  const auto present = hltest::in_child([] { return CheckMissing("value", "-f"); });
  EXPECT_EQ(present.status, 0);
  EXPECT_EQ(present.out, "");

  // The child leaves without flushing anything itself: the text must already be out.
  const auto missing = hltest::in_child([] { ::_exit(CheckMissing(nullptr, "-f")); return 0; });
  ASSERT_TRUE(missing.exited);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Missing parameters: -f\n");
  EXPECT_EQ(missing.err, "");
}

}  // namespace
