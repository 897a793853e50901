// A fuzz target's seed corpus replays in the suite: every seed runs through the
// target, whose checks end the run on a finding.
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// Not every target needs an initialisation.
extern "C" int LLVMFuzzerInitialize(int*, char***) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzSeeds, ReplayThroughTheTarget) {
  ASSERT_FALSE(hltest::fuzz_seeds(HL_FUZZ_CORPUS).empty());
  std::function<void()> initialise;
  if (LLVMFuzzerInitialize) initialise = [] { LLVMFuzzerInitialize(nullptr, nullptr); };
  const auto child = hltest::replay_fuzz_seeds(HL_FUZZ_CORPUS, initialise, LLVMFuzzerTestOneInput);
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.err;
}

}  // namespace
