// Start-up, reset and release of the board API on the simulated board. Every
// scenario runs in a fresh child process: the API state, the descriptor and the
// detected board model are process-wide.
#include "common.h"
#include "generate.h"
#include "housekeeping.h"
#include "oscilloscope.h"
#include "hl_api.h"
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "sim/board.h"
#include "uio_traffic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using uio::closed;
using uio::mapped;
using uio::opened;
using uio::unmapped;

// These are the expected trace lines of a board's first descriptor. kMapOsc4 and kMapGen hold the
// same text, because map 2 serves the acquisition's second block on four-input boards and the
// generator on the others; only its place in the trace tells which is meant.
const std::string kMapHk = mapped(0, 0x2000);
const std::string kMapOsc = mapped(1, 0x30000);
const std::string kMapOsc4 = mapped(2, 0x30000);
const std::string kUnmapOsc = unmapped(1, 0x30000);
const std::string kUnmapOsc4 = unmapped(2, 0x30000);
const std::string kMapAms = mapped(4, 0x30);
const std::string kMapDaisy = mapped(5, 0x20);
const std::string kMapGen = mapped(2, 0x30000);
const std::string kUnmapHk = unmapped(0, 0x2000);
const std::string kUnmapAms = unmapped(4, 0x30);
const std::string kUnmapDaisy = unmapped(5, 0x20);
const std::string kUnmapGen = unmapped(2, 0x30000);
const std::string kClosed = closed();

// Start-up and release of a board without a failure, through descriptor fd; the
// generator block belongs to boards with a fast DAC, which the four-input boards
// lack; they map the acquisition's second block in its place.
std::vector<std::string> full_cycle(char fd = 'A', bool four_inputs = false) {
  std::vector<std::string> cycle{opened(fd), mapped(0, 0x2000, fd), mapped(4, 0x30, fd), mapped(5, 0x20, fd)};
  // Map 2 comes last on a four-input board, after the acquisition's first block, but before map 1
  // on a board with a generator, so swapping these two lines breaks the comparison.
  cycle.push_back(four_inputs ? mapped(1, 0x30000, fd) : mapped(2, 0x30000, fd));
  cycle.push_back(four_inputs ? mapped(2, 0x30000, fd) : mapped(1, 0x30000, fd));
  // The unmap lines name no descriptor, so the same constants serve the cycle through 'A' and the
  // one through 'B'; only the open, map and close lines take fd.
  cycle.push_back(kUnmapOsc);
  if (four_inputs) cycle.push_back(kUnmapOsc4);
  if (!four_inputs) cycle.push_back(kUnmapGen);
  // Release does not mirror start-up: map 0 was mapped first but is unmapped before map 5, and the
  // close comes last.
  cycle.insert(cycle.end(), {kUnmapAms, kUnmapHk, kUnmapDaisy, closed(fd)});
  return cycle;
}

// Two of them, the second through a descriptor opened anew.
std::vector<std::string> two_cycles() {
  // The letter stands for the descriptor in trace order: a second start that reused the first
  // descriptor would show 'A' again and fail the comparison.
  auto both = full_cycle('A');
  const auto second = full_cycle('B');
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

// Release logs this line both when map 4 was never mapped and when its unmap fails. The asterisks
// match only text that has gone through hltest::mask_log, so raw child output cannot be compared
// with it.
const std::string kAmsReleaseLine =
    "[E] {*:int hl_Release()}(*) ams_Release() returned \"Failed to unmap memory device.\"\n";

using hltest::open_descriptors;

TEST(ApiLifeCycle, StartsWithoutResetAndReleasesEveryBlockItMapped) {
  // With and without a fast DAC, with two and four fast ADC channels.
  struct Case {
    const char* hw_rev;
    bool four_inputs;
  };
  const Case cases[] = {{"BRISCA_KA_v1.1", false},
                        {"BRISCA_KD_v1.2", false},
                        {"BRISCA_KA_Z7020_4CH_v1.0", true},
                        {"BRISCA_KA_Z7020_4CH_v1.3", true}};
  for (const auto& [hw_rev, four_inputs] : cases) {
    auto board = sim::board().model(hw_rev).build();
    // The child answers with an exit status, since a failed expectation inside it would not be
    // counted in the parent. Each non-zero number names the check that failed, and 0 means they
    // held.
    const auto child = hltest::in_child([&board, four_inputs] {
      if (hl_IsApiInit() != 0) return 1;
      if (hl_InitReset(false) != 0 || hl_IsApiInit() != 1) return 2;
      std::vector<std::string> maps{opened(), kMapHk, kMapAms, kMapDaisy};
      if (!four_inputs) maps.push_back(kMapGen);
      maps.push_back(kMapOsc);
      if (four_inputs) maps.push_back(kMapOsc4);
      // Comparing before the release proves that start-up only opens and maps; the comparison
      // after the child has ended then covers the whole cycle, including the order of the unmaps.
      if (uio::traffic(board) != maps) return 3;
      if (hl_Release() != 0 || hl_IsApiInit() != 0) return 4;
      return 0;
    });
    EXPECT_EQ(child.status, 0) << hw_rev;
    EXPECT_EQ(child.err, "") << hw_rev << ": the model is recognised and nothing fails";
    EXPECT_EQ(uio::traffic(board), full_cycle('A', four_inputs)) << hw_rev;
  }
}

TEST(ApiLifeCycle, LeaksNoDescriptorAcrossStartsAndReleases) {
  // hl_Init loads the calibration, so this board needs a nominal one; on erased zones each start
  // would answer 1 and the loop would stop at its first round.
  auto board = sim::board().nominal_calibration().build();
  const auto child = hltest::in_child([] {
    // One cycle runs before the count is taken, so a descriptor opened once and kept for the life
    // of the process is part of the baseline and not taken for a leak.
    hl_InitReset(true);
    hl_Release();
    const int before = open_descriptors();
    for (int i = 0; i < 3; ++i) {
      if (hl_Init() != 0) return 1;
      hl_Release();
    }
    // A descriptor lost in each cycle would leave the count three higher than before, and a single
    // lost one already fails the equality.
    return open_descriptors() == before ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

TEST(ApiLifeCycle, StartsWithResetThroughEitherEntryPoint) {
  struct Case {
    const char* what;
    int (*start)();
  };
  const Case cases[] = {{"hl_Init", hl_Init}, {"hl_InitReset(true)", [] { return hl_InitReset(true); }}};
  for (const auto& c : cases) {
    auto board = sim::board().nominal_calibration().build();
    // The LEDs and a slow output, which the reset puts back to 0.
    board.set_reg(0, 0x30, 0xFF);
    board.set_reg(4, 0x24, 0x00800000);
    const auto child = hltest::in_child([&c] {
      if (c.start() != 0 || hl_IsApiInit() != 1) return 1;
      return hl_Release();
    });
    EXPECT_EQ(child.status, 0) << c.what;
    EXPECT_EQ(child.err, "") << c.what;
    EXPECT_EQ(uio::traffic(board), full_cycle()) << c.what;
    EXPECT_EQ(board.reg(0, 0x30), 0u) << c.what;
    EXPECT_EQ(board.reg(4, 0x24), 0u) << c.what;
  }
}

TEST(ApiLifeCycle, AStartedApiIsNotMappedAgain) {
  auto board = sim::board().nominal_calibration().build();
  const auto child = hltest::in_child([&board] {
    if (hl_InitReset(false) != 0) return 1;
    // Only the length of the trace is kept. Entries are appended, so an equal length later proves
    // that none of the four repeated calls opened, mapped or unmapped a block.
    const auto traffic = board.log("uio").size();
    // The low-level mapping call refuses a second run with 6, while the three start calls below
    // treat an API that is already up as success and answer 0.
    if (hl_InitAdresses() != 6) return 2;
    if (hl_InitReset(false) != 0 || hl_InitReset(true) != 0 || hl_Init() != 0) return 3;
    if (board.log("uio").size() != traffic || hl_IsApiInit() != 1) return 4;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "") << "a second mapping is refused without a log line";
}

TEST(ApiLifeCycle, ReleaseWhileDownReportsOnlyTheSlowAnalogBlock) {
  auto board = sim::board().build();
  // The second release runs only if the first answered 0. Releasing an API that is down is
  // therefore allowed any number of times in this test's sense: it succeeds, and each call logs
  // its own line.
  const auto child = hltest::in_child([] { return hl_Release() == 0 && hl_Release() == 0 ? 0 : 1; });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err), kAmsReleaseLine + kAmsReleaseLine);
  // Without a start there is no descriptor and no mapping, so release must not even attempt a
  // close that would show in the trace.
  EXPECT_TRUE(board.log("uio").empty());
}

// One start that is made to fail: the fault to inject, the status hl_InitReset(false) must return,
// and the masked log and device trace of that failed attempt alone. The clean start that follows
// it is added by the test.
struct StartFailure {
  const char* fault;
  int status;
  std::string log;
  // Empty only where the open itself fails. The test relies on this to tell whether the failed
  // start used up the letter 'A'.
  std::vector<std::string> traffic;
};

TEST(ApiLifeCycle, AFailedStartUpStepIsLoggedAndUndone) {
  // This prefix belongs to the last line of each expected log: the failing step reports first,
  // then the release that undoes it, then the caller.
  const std::string started_by = "[E] {*:int hl_InitReset(bool)}(*) hl_InitAdresses() returned ";
  // The cases follow the start-up order: open, then maps 0, 4, 5, 2 and 1. Each trace therefore
  // holds one more mapping than the case before, and the undo unmaps just those. The first three
  // logs contain the slow analog release line because map 4 is not yet mapped when the undo runs;
  // from the map 5 fault on it is mapped, and the line is gone.
  const StartFailure cases[] = {
      {"uio open errno=13", 2,
       "[E] {*:int hl_InitAdresses()}(*) Error open /dev/uio/api. Code:  2\n" + kAmsReleaseLine + started_by +
           "\"Failed to open memory device.\"\n\n",
       {}},
      {"uio mmap map=0 errno=12", 4,
       "[E] {*:int hl_InitAdresses()}(*) Error init HK. Code: 4\n" + kAmsReleaseLine + started_by +
           "\"Failed to map memory device.\"\n\n",
       {opened(), kClosed}},
      {"uio mmap map=4 errno=12", 4,
       "[E] {*:int hl_InitAdresses()}(*) Error init ams regset. Code:  4\n" + kAmsReleaseLine + started_by +
           "\"Failed to map memory device.\"\n\n",
       {opened(), kMapHk, kUnmapHk, kClosed}},
      {"uio mmap map=5 errno=12", 4,
       "[E] {*:int hl_InitAdresses()}(*) Error init daisy regset. Code:  4\n" + started_by +
           "\"Failed to map memory device.\"\n\n",
       {opened(), kMapHk, kMapAms, kUnmapAms, kUnmapHk, kClosed}},
      // The generator's release has nothing to unmap after a failed mapping, and says nothing.
      {"uio mmap map=2 errno=12", 4,
       "[E] {*:int hl_InitAdresses()}(*) Error init generator regset. Code:  4\n" + started_by +
           "\"Failed to map memory device.\"\n\n",
       {opened(), kMapHk, kMapAms, kMapDaisy, kUnmapAms, kUnmapHk, kUnmapDaisy, kClosed}},
      {"uio mmap map=1 errno=12", 4,
       "[E] {*:int osc_Init(int)}(*) cmn_Map(OSC_BASE_SIZE, OSC_BASE_ADDR, (void**)&osc_reg) returned \"Failed to "
       "map memory device.\"\n\n"
       "[E] {*:int hl_InitAdresses()}(*) Error init osc regset. Code:  4\n" +
           started_by + "\"Failed to map memory device.\"\n\n",
       {opened(), kMapHk, kMapAms, kMapDaisy, kMapGen, kUnmapGen, kUnmapAms, kUnmapHk, kUnmapDaisy, kClosed}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().fault(c.fault).build();
    const auto child = hltest::in_child([&board] {
      const int status = hl_InitReset(false);
      // 100 and 101 lie outside the expected statuses 2 and 4, so a broken check in the child
      // cannot pass for the status of the failed start.
      if (hl_IsApiInit() != 0) return 100;
      // Nothing of the failed start is left over: the next one starts cleanly.
      board.clear_faults();
      if (hl_InitReset(false) != 0 || hl_Release() != 0) return 101;
      // The status of the first start is handed out only after the second start and release have
      // succeeded, so one number reports on both.
      return status;
    });
    EXPECT_EQ(child.status, c.status) << c.fault;
    // The log must match in full, which also proves that the second start and its release wrote
    // nothing.
    EXPECT_EQ(hltest::mask_log(child.err), c.log) << c.fault;
    auto traffic = c.traffic;
    // The second start gets the next letter only if the first one opened a descriptor. For the map
    // 0 fault the trace is open and close of 'A' and then a full cycle of 'B'; for the open fault
    // it is a full cycle of 'A' alone.
    const auto again = full_cycle(c.traffic.empty() ? 'A' : 'B');
    traffic.insert(traffic.end(), again.begin(), again.end());
    EXPECT_EQ(uio::traffic(board), traffic) << c.fault;
  }
}

TEST(ApiLifeCycle, AFailedStartOfHlInitIsLoggedUnderItsName) {
  auto board = sim::board().fault("uio open errno=13").build();
  // The open fails before the calibration is reached, so this board does without a nominal one.
  // The inner lines match those of hl_InitReset, and only the caller's signature in the last line
  // differs.
  const auto child = hltest::in_child([] { return hl_Init(); });
  EXPECT_EQ(child.status, 2);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int hl_InitAdresses()}(*) Error open /dev/uio/api. Code:  2\n" + kAmsReleaseLine +
                "[E] {*:int hl_Init()}(*) hl_InitAdresses() returned \"Failed to open memory device.\"\n\n");
}

TEST(ApiLifeCycle, ReleaseGoesOnPastFailingStepsAndEndsDown) {
  struct Case {
    const char* fault;
    std::string log;
    std::vector<std::string> traffic;
  };
  // Each trace starts after the mappings. A failed unmap leaves no entry, so the faulty block is
  // missing from its list while the later steps still appear; a failed close is traced all the
  // same, which is why the last case lists every step.
  const Case cases[] = {
      {"uio munmap map=4 errno=22", kAmsReleaseLine, {kUnmapOsc, kUnmapGen, kUnmapHk, kUnmapDaisy, kClosed}},
      // The acquisition, housekeeping and daisy-chain release steps ignore a failed unmap.
      {"uio munmap map=1 errno=22", "", {kUnmapGen, kUnmapAms, kUnmapHk, kUnmapDaisy, kClosed}},
      {"uio munmap map=0 errno=22", "", {kUnmapOsc, kUnmapGen, kUnmapAms, kUnmapDaisy, kClosed}},
      {"uio munmap map=5 errno=22", "", {kUnmapOsc, kUnmapGen, kUnmapAms, kUnmapHk, kClosed}},
      {"uio munmap map=2 errno=22",
       "[E] {*:int hl_Release()}(*) generate_Release() returned \"Failed to unmap memory device.\"\n",
       {kUnmapOsc, kUnmapAms, kUnmapHk, kUnmapDaisy, kClosed}},
      {"uio close errno=5",
       "[E] {*:int hl_Release()}(*) cmn_Release() returned \"Failed to close memory device.\"\n",
       {kUnmapOsc, kUnmapGen, kUnmapAms, kUnmapHk, kUnmapDaisy, kClosed}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = hltest::in_child([&board, &c] {
      if (hl_InitReset(false) != 0) return 1;
      // The fault is added once the API is up and applies a single time, so it can strike only the
      // release under test.
      board.add_fault(std::string(c.fault) + " times=1");
      // Release answers 0 and takes the API down even when a step failed; the log is the only sign
      // of the failure.
      return hl_Release() == 0 && hl_IsApiInit() == 0 ? 0 : 2;
    });
    EXPECT_EQ(child.status, 0) << c.fault;
    EXPECT_EQ(hltest::mask_log(child.err), c.log) << c.fault;
    std::vector<std::string> traffic{opened(), kMapHk, kMapAms, kMapDaisy, kMapGen, kMapOsc};
    traffic.insert(traffic.end(), c.traffic.begin(), c.traffic.end());
    EXPECT_EQ(uio::traffic(board), traffic) << c.fault;
  }
}

TEST(ApiLifeCycle, StartsAfreshAfterAFailedClose) {
  // The close fails once only, so the second release closes normally. The failed close still
  // counts as done: the API forgets the descriptor and does not reuse it.
  auto board = sim::board().fault("uio close errno=5 times=1").build();
  const auto child = hltest::in_child([] {
    if (hl_InitReset(false) != 0) return 1;
    hl_Release();
    if (hl_InitReset(false) != 0) return 2;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(uio::traffic(board), two_cycles()) << "the second start opens the device again";
}

// A board whose EEPROM cannot be opened repeats detection, and its message, on
// every profile question: one line shows each question where it is asked.
const std::string kQuestion = "[hp_cmn_Init] Error open eeprom: 13\n";

TEST(ApiLifeCycle, AsksTheProfileWhereStartUpDecides) {
  // The fast DAC, then the fast ADC channel count.
  auto board = sim::board().fault("eeprom open errno=13").build();
  // Both questions go unanswered, yet the start succeeds; start-up itself does not treat an
  // unknown profile as an error.
  const auto child = hltest::in_child([] {
    if (hl_InitReset(false) != 0) return 1;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0);
  // Exactly two lines means the profile is asked twice and that release does not ask at all. A
  // further profile question in either path would add a line here.
  EXPECT_EQ(child.err, kQuestion + kQuestion);
}

TEST(ApiLifeCycle, AResetThatFailsIsLoggedAndLeavesTheApiDown) {
  // The reset asks for the PLL control, then for the slow DAC's bits, which
  // cannot be answered: the slow outputs' reset fails and ends the start.
  auto board = sim::board().fault("eeprom open errno=13").build();
  board.log_registers({0, 4, 5});
  const auto child = hltest::in_child([] {
    // The status is taken before the API state is checked, and 100 replaces it if the failed start
    // left the API up.
    const int status = hl_InitReset(true);
    return hl_IsApiInit() == 0 ? status : 100;
  });
  EXPECT_EQ(child.status, 6);
  // The first two questions come from the mapping, the third from the PLL control and the fourth
  // from the slow DAC's bits. The error lines then climb from the innermost call to hl_InitReset,
  // each naming the call below it.
  EXPECT_EQ(hltest::mask_log(child.err),
            kQuestion + kQuestion + kQuestion + kQuestion +
                "[E] {*:int hl_AOpinSetValueRaw(uint32_t, uint32_t)}(*) Can't get slow DAC bits\n"
                "[E] {*:int hl_AOpinReset()}(*) hl_AOpinSetValueRaw(pin, 0) returned \"Value out of range.\"\n\n"
                "[E] {*:int hl_Reset()}(*) hl_AOpinReset() returned \"Value out of range.\"\n\n"
                "[E] {*:int hl_InitReset(bool)}(*) Error reset regset. Code:  6\n");
  // A board that cannot name its model is mapped like one with a generator and two inputs, and a
  // failed reset undoes these mappings through the normal release.
  EXPECT_EQ(uio::traffic(board), full_cycle());
  // The digital pins were reset before; no slow output was written.
  for (const auto& line : board.log("reg")) EXPECT_FALSE(line.starts_with("write map=4")) << line;
  EXPECT_EQ(board.log("reg").size(), 6u);
}

TEST(ApiLifeCycle, AFailingResetStepIsNamedOnTheResetsLine) {
  // A block taken away after start-up makes the step that reaches it fail.
  struct Case {
    const char* what;
    const char* hw_rev;
    int (*take_away)();
    int status;
    std::string log;
  };
  const std::string api_down = " returned \"Api not initialized\"\n\n";
  const Case cases[] = {
      {"the PLL's block", "BRISCA_KD_v1.2", hk_Release, 27,
       "[E] {*:int hl_Reset()}(*) hk_Reset()" + api_down},
      {"the generator's block", "BRISCA_KA_v1.1", generate_Release, 27,
       "[E] {*:int hl_Reset()}(*) hl_GenReset()" + api_down},
      {"the acquisition's blocks", "BRISCA_KA_v1.1", osc_Release, 27,
       "[E] {*:int acq_SetDefaultAll()}(*) acq_SetDefault((hl_channel_t)i)" + api_down +
           "[E] {*:int hl_AcqReset()}(*) acq_SetDefaultAll()" + api_down +
           "[E] {*:int hl_Reset()}(*) hl_AcqReset()" + api_down},
      // The digital pins' reset is not waited for: without the housekeeping block
      // a board without PLL control resets everything else.
      {"the digital pins' block", "BRISCA_KA_v1.1", hk_Release, 0, ""},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.hw_rev).nominal_calibration().build();
    const auto child = hltest::in_child([&c] {
      if (hl_InitReset(false) != 0) return 100;
      c.take_away();
      std::fflush(stderr);
      std::fprintf(stderr, "--\n");
      return hl_Reset();
    });
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(hltest::mask_log(child.err), "--\n" + c.log) << c.what;
  }
}

TEST(ApiLifeCycle, TheFullStartAsksTheCalibrationStoreAfterTheMapping) {
  // The store asks the model itself; without it the stored calibration cannot be
  // chosen, so defaults are installed (1) and the start ends released.
  auto board = sim::board().fault("eeprom open errno=13").build();
  const auto child = hltest::in_child([] {
    const int status = hl_Init();
    // The expected status is 1, which is also this child's failure number, so it is turned into 0
    // here together with the check that the API is down.
    return status == 1 && hl_IsApiInit() == 0 ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  // Two questions belong to the mapping and the third to the calibration store. No PLL or slow DAC
  // question follows, so the start ends before a reset would have asked for them.
  EXPECT_EQ(hltest::mask_log(child.err),
            "[hp_cmn_Init] Error open eeprom: 13\n"
            "[hp_cmn_Init] Error open eeprom: 13\n"
            "[hp_cmn_Init] Error open eeprom: 13\n"
            "[E] {*:hl_calib_error calib_Init(bool)}(*) Can't load HL model version. Err: 3\n"
            "[E] {*:uint8_t* readHeader(uint16_t*, bool)}(*) Error opening eeprom file.\n"
            "[E] {*:hl_calib_error calib_InitModelEx(hl_HPeModels_t, bool, hl_calib_params_t*, bool)}(*) "
            "Can't read calibration header. Set by default.\n");
}

TEST(ApiLifeCycle, FullStartEndsWithTheCalibrationStatusWhenTheCalibrationCannotBeRead) {
  // Erased zones: the store installs its defaults and answers 1, which ends hl_Init
  // with the API released; hl_InitReset does not load the calibration at all.
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    if (hl_Init() != 1) return 1;
    if (hl_IsApiInit() != 0) return 2;
    // The same erased board starts with a reset through hl_InitReset, which shows that the status
    // 1 came from the calibration and not from the mapping or the reset.
    if (hl_InitReset(true) != 0 || hl_IsApiInit() != 1) return 3;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(uio::traffic(board), two_cycles()) << "the failed start released its descriptor before the next start";
}

TEST(ApiLifeCycle, AnUnknownModelIsReportedDuringStartUp) {
  auto board = sim::board().model("BRISCA_ZZ_v9").build();
  const auto child = hltest::in_child([] {
    if (hl_InitReset(false) != 0) return 1;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0);
  // Detection is repeated for each of the two profile questions, so the message appears twice. It
  // ends without a line break and shows the model in lower case.
  EXPECT_EQ(child.err, "[Fatal error] Unknown model \"brisca_zz_v9\"[Fatal error] Unknown model \"brisca_zz_v9\"");
}

TEST(ApiLifeCycle, StartUpStopsAskingOnceAMappingFails) {
  // Map 5 is mapped before the first profile question. With the EEPROM fault set as well, any
  // question asked after the failed mapping would leave a line in the log.
  auto board = sim::board().fault("eeprom open errno=13").fault("uio mmap map=5 errno=12").build();
  const auto child = hltest::in_child([] { return hl_InitReset(true); });
  EXPECT_EQ(child.status, 4);
  EXPECT_EQ(child.err.find("[hp_cmn_Init]"), std::string::npos) << child.err;
}

TEST(ApiLifeCycle, TheRegisterTraceStaysOnAcrossReleaseAndStart) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    // The trace is switched on while the API is down, and a second call is accepted too. The flag
    // must then survive a release and two kinds of start.
    if (hl_EnableDebugReg() != 0 || hl_EnableDebugReg() != 0) return 1;
    hl_InitReset(false);
    hl_Release();
    hl_InitReset(true);
    return cmn_isEnableDebugReg() ? hl_Release() : 2;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(StatusTexts, GiveEachCodeItsTextAndUnknownErrorForTheRest) {
  struct Case {
    int code;
    const char* text;
  };
  // 28 is the last code with a text of its own, and 25 carries the fallback text as its own. 29,
  // -1 and the two int limits check that a code outside the range never reaches past the known
  // texts.
  const Case cases[] = {
      {0, "OK"},
      {1, "Failed to Open EEPROM Device."},
      {2, "Failed to open memory device."},
      {3, "Failed to close memory device."},
      {4, "Failed to map memory device."},
      {5, "Failed to unmap memory device."},
      {6, "Value out of range."},
      {7, "LED input direction is not valid."},
      {8, "Modifying read only filed is not allowed."},
      {9, "Writing to input pin is not valid."},
      {10, "Invalid Pin number."},
      {11, "Uninitialized Input Argument."},
      {12, "Failed to Find Calibration Parameters."},
      {13, "Failed to Read Calibration Parameters."},
      {14, "Buffer too small"},
      {15, "Invalid parameter value"},
      {16, "Unsupported Feature"},
      {17, "Data not normalized"},
      {18, "Failed to open bus"},
      {19, "Failed to close bus"},
      {20, "Failed to acquire bus access"},
      {21, "Failed to read from the bus"},
      {22, "Failed to write to the bus"},
      {23, "Extension module not connected"},
      {24, "Command not supported"},
      {25, "Unknown error"},
      {26, "Error allocate memory"},
      {27, "Api not initialized"},
      {28, "Execution error"},
      {29, "Unknown error"},
      {-1, "Unknown error"},
      {INT_MIN, "Unknown error"},
      {INT_MAX, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(hl_GetError(c.code), c.text) << c.code;
}

TEST(Version, IsTheReleaseVersionFollowedByTheBuildTag) {
  EXPECT_STREQ(hl_GetVersion(), HL_RELEASE_VERSION " (" HL_BUILD_TAG ")");
  // On two char pointers EXPECT_EQ compares addresses, not characters, so this fails if a call
  // builds its text anew.
  EXPECT_EQ(hl_GetVersion(), hl_GetVersion()) << "one static text";
}

}  // namespace

namespace {

// Every used entry of a record: gain 1.0 and offset 0; the counts as the model's defaults have them.
int nominal_record(const hl_calib_params_t& record, const hl_calib_params_t& defaults) {
  struct Table {
    uint8_t count, expected;
    const channel_calib_t* entries;
  };
  const Table tables[] = {
      {record.fast_adc_count_1_1, defaults.fast_adc_count_1_1, record.fast_adc_1_1},
      {record.fast_adc_count_1_20, defaults.fast_adc_count_1_20, record.fast_adc_1_20},
      {record.fast_adc_count_1_1_ac, defaults.fast_adc_count_1_1_ac, record.fast_adc_1_1_ac},
      {record.fast_adc_count_1_20_ac, defaults.fast_adc_count_1_20_ac, record.fast_adc_1_20_ac},
      {record.fast_dac_count_x1_HiZ, defaults.fast_dac_count_x1_HiZ, record.fast_dac_x1_HiZ},
      {record.fast_dac_count_x1_50Ohm, defaults.fast_dac_count_x1_50Ohm, record.fast_dac_x1_50Ohm},
      {record.fast_dac_count_x5_HiZ, defaults.fast_dac_count_x5_HiZ, record.fast_dac_x5_HiZ},
      {record.fast_dac_count_x5_50Ohm, defaults.fast_dac_count_x5_50Ohm, record.fast_dac_x5_50Ohm},
  };
  int table = 0;
  for (const auto& t : tables) {
    ++table;
    // The count is checked before the entries, so the loop runs only over as many as the defaults
    // name. A table whose count is 0 in both passes without a look at its entries.
    if (t.count != t.expected) return table;
    for (uint8_t i = 0; i < t.count; ++i) {
      // The gain is a floating-point value and gets a tolerance of one millionth; the offset must
      // be exactly 0.
      if (std::fabs(t.entries[i].gainCalc - 1.0) > 1e-6 || t.entries[i].offset != 0) return 10 + table;
    }
  }
  return 0;
}

TEST(ApiLifeCycle, EveryModelStartsCleanlyOnItsNominalCalibration) {
  const char* models[] = {
      "BRISCA_KB_v1.0",          "BRISCA_KA_v1.0",          "BRISCA_KF_v1.0",          "BRISCA_KA_v1.1",
      "BRISCA_KC_v1.0",          "BRISCA_KC_v1.1",          "BRISCA_KA_LX_v1.1",       "BRISCA_KA_Z7020_v1.0",
      "BRISCA_KA_Z7020_LX_v1.1", "BRISCA_KA_Z7020_4CH_v1.0", "BRISCA_KA_Z7020_4CH_v1.2", "BRISCA_KA_Z7020_4CH_v1.3",
      "BRISCA_KD_v1.0",          "BRISCA_KD_v1.1",          "BRISCA_KD_v1.2",          "BRISCA_KD_v1.2a",
      "BRISCA_KD_v1.2b",         "BRISCA_KD_FX",            "BRISCA_KA_LX_BX_v1.1",    "BRISCA_KA_LX_CX1_v1.1",
      "BRISCA_KA_LX_CX2_v1.1",   "BRISCA_KA_v2.0",          "BRISCA_KA_PX_v2.0",       "BRISCA_KA_Z7020_PX_v1.0",
      "BRISCA_KA_Z7020_PX_v2.0", "BRISCA_KA_IX_v2.0",       "BRISCA_KA_Z7020_LY_v1.1", "BRISCA_KE_LY_v1.1",
  };
  for (const char* model : models) {
    auto board = sim::board().model(model).nominal_calibration().build();
    const auto child = hltest::in_child([] {
      // 100 stays clear of the 1 to 18 that nominal_record can return, so the exit status tells a
      // failed start from a wrong table.
      if (hl_Init() != 0) return 100;
      const int judged = nominal_record(hl_GetCalibrationSettings(), hl_GetDefaultCalibrationSettings());
      hl_Release();
      return judged;
    });
    EXPECT_EQ(child.status, 0) << model;
    EXPECT_EQ(child.err, "") << model;
  }
}

}  // namespace
