// Two runs of one test on fresh boards, in one process or two, give the same
// samples, with the board's default noise and after the same sleeps.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "fpga/signal_path.h"
#include "state/sim_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Capture {
  std::uint64_t clock_ns;
  std::vector<std::int32_t> codes;
  bool operator==(const Capture&) const = default;
};

// A fresh board with nothing set but the input: default seed and noise.
Capture run_once() {
  auto board = sim::board().input(0, {sim::Shape::sine, 0.3, 1e6, 0.1, 0}).build();
  platform::usleep(1500);
  Capture capture{sim::now_ns(), std::vector<std::int32_t>(2048)};
  sim::InputPath(0).batch(sim::sample_index(capture.clock_ns, 125000000), 8, true, capture.codes);
  return capture;
}

TEST(Determinism, TwoRunsOnFreshBoardsGiveTheSameSamples) {
  const Capture first = run_once();
  EXPECT_EQ(first.clock_ns, 1500000u);
  EXPECT_EQ(run_once(), first);
  EXPECT_EQ(hltest::in_child([&] { return run_once() == first ? 0 : 1; }).status, 0) << "a run in another process";

  // The default noise is there, not off: without it the run differs.
  auto quiet = sim::board().input(0, {sim::Shape::sine, 0.3, 1e6, 0.1, 0}).noise(1, 0).build();
  std::vector<std::int32_t> clean(2048);
  sim::InputPath(0).batch(sim::sample_index(first.clock_ns, 125000000), 8, true, clean);
  EXPECT_NE(clean, first.codes);
}

}  // namespace
