// Captures on the simulated board: the calibration check's sequence through the
// channel-1 entry points, re-arming, split trigger, DMA capture, sources that
// never trigger, and the trigger budget.
#include "acq_handler.h"
#include "acq_testing.h"
#include "hl_platform.h"
#include "sim/signal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <numeric>
#include <vector>

namespace {

using acqtest::expect_passed;
using acqtest::started;

// calib_check's 1 kHz square of 1 V on an input.
sim::Signal square() { return {sim::Shape::square, 1.0, 1000.0, 0.0, 0.0}; }

// A capture boiled down to two numbers that expose a wrong scale, edge or position, with the
// samples kept so that their number can be checked.
struct Capture {
  int positive = 0;
  float mean = 0;  // of the positive samples
  std::vector<float> volts;
};

// Samples at exactly 0 do not count as positive. The sum is kept in double, as thousands of floats
// added in float would lose digits that the 0.002 tolerance needs. With no positive sample the
// mean is 0 and not 0 / 0.
Capture summarise(std::vector<float> volts) {
  Capture c;
  double sum = 0;
  for (float v : volts) {
    if (v > 0) {
      ++c.positive;
      sum += v;
    }
  }
  c.mean = c.positive ? static_cast<float>(sum / c.positive) : 0;
  c.volts = std::move(volts);
  return c;
}

// Polls like the tool, without sleeping; the model has resolved the trigger already.
bool triggered_within(int polls) {
  for (int i = 0; i < polls; ++i) {
    // Set back to waiting on each turn, so a result from an earlier poll cannot be mistaken for
    // this one's.
    hl_acq_trig_state_t state = HL_TRIG_STATE_WAITING;
    if (hl_AcqGetTriggerState(&state) == 0 && state == HL_TRIG_STATE_TRIGGERED) return true;
  }
  return false;
}

// The count goes in as the room available and comes back as the number read; the vector is cut to
// it, so a short read shows up in the size checked by the caller.
Capture oldest(int channel) {
  std::vector<float> volts(16384);
  uint32_t count = 16384;
  EXPECT_EQ(hl_AcqGetOldestDataV(channel, &count, volts.data()), 0);
  volts.resize(count);
  return summarise(std::move(volts));
}

// The source code has to match the channel: 2 for the first input and 4 for the second, both
// rising edges. hv selects the 1:20 range.
struct CheckCase {
  const char* model;
  int channel;
  int source;
  bool hv;
};

// The calibration check's set-up and two passes of its loop; `before_start` runs
// after the reset.
void check_sequence(const CheckCase& c, sim::Board& board, void (*before_start)() = [] {}) {
  // An ASSERT returns from this helper and not from its caller, so a failure ends the sequence
  // while the test around it goes on.
  ASSERT_EQ(hl_AcqReset(), 0);
  // Placed after the reset, because the reset restores the defaults and would undo settings made
  // earlier.
  before_start();
  // The status is not checked here, since a board without switchable coupling such as kKa answers
  // 24 and the sequence still has to go on.
  hl_AcqSetAC_DC(c.channel, HL_AC);
  hl_AcqSetGain(c.channel, c.hv ? 1 : 0);
  ASSERT_EQ(hl_AcqSetDecimation(HL_DEC_8), 0);
  ASSERT_EQ(hl_AcqSetTriggerLevel(c.channel, 0.25f), 0);
  ASSERT_EQ(hl_AcqStart(), 0);
  platform::usleep(1000000);
  // Read just before the source is written, because that write is where the simulated board runs
  // the capture and moves its clock.
  const uint64_t before = board.clock_ns();
  ASSERT_EQ(hl_AcqSetTriggerSrc(c.source), 0);
  ASSERT_TRUE(triggered_within(3)) << c.model;
  float rate = 0;
  hl_AcqGetSamplingRateHz(&rate);
  // The trigger delay is 8192 samples, so at least 8192 / rate seconds of board time must have
  // passed, here turned into nanoseconds.
  EXPECT_GE(board.clock_ns(), before + static_cast<uint64_t>(8192 / rate * 1e9))
      << "the capture took its span after the trigger";
  ASSERT_EQ(hl_AcqStop(), 0);
  const Capture first = oldest(c.channel);
  ASSERT_EQ(first.volts.size(), 16384u);
  // The rising edge sits in the middle of the ring and a square wave is antisymmetric about it: a
  // positive sample after the edge has a negative partner before it. Half of 16384 is 8192, and
  // the margin absorbs the samples around the edges.
  EXPECT_NEAR(first.positive, 8190, 40) << c.model;
  // HV needs the wider margin because one count is 20 times larger. On a 12-bit converter that is
  // 20 / 2048, nearly 0.01 V, against about 0.0005 V in LV.
  EXPECT_NEAR(first.mean, 0.999f, c.hv ? 0.01f : 0.002f) << c.model;

  uint32_t first_trigger = 0;
  hl_AcqGetWritePointerAtTrig(&first_trigger);
  // Re-arming repeats the start and then the source, in that order. The first trigger position has
  // been read by now, so a stale capture would give itself away by showing the same one.
  ASSERT_EQ(hl_AcqStart(), 0);
  ASSERT_EQ(hl_AcqSetTriggerSrc(c.source), 0);
  ASSERT_TRUE(triggered_within(3)) << c.model << " after re-arming";
  hl_AcqStop();
  uint32_t second_trigger = 0;
  hl_AcqGetWritePointerAtTrig(&second_trigger);
  EXPECT_NE(second_trigger, first_trigger) << "a later capture, written after the first";
  const Capture second = oldest(c.channel);
  EXPECT_NEAR(second.positive, 8190, 40);
  EXPECT_NEAR(second.mean, first.mean, 0.002f);
}

TEST(AcqModel, TheCalibrationChecksSequenceCapturesTheSquareOnEachChannelAndRange) {
  // Source 2 goes with channel 0 and source 4 with channel 1. Each board appears in both ranges,
  // though HV is tried on one channel of each.
  const CheckCase cases[] = {
      {acqtest::kKa, 0, 2, false}, {acqtest::kKa, 1, 4, false}, {acqtest::kKa, 0, 2, true},
      {acqtest::kKd, 0, 2, false}, {acqtest::kKd, 1, 4, false}, {acqtest::kKd, 1, 4, true},
  };
  for (const auto& c : cases) {
    // The other input carries nothing: its generator output would cost every sample.
    auto builder = sim::board().model(c.model).input(c.channel, square()).input(1 - c.channel, {sim::Shape::none});
    // The first board has no attenuator relay: its range is a jumper.
    if (c.hv && c.model == acqtest::kKa) builder.jumper(c.channel, sim::Range::hv);
    auto board = builder.build();
    expect_passed(started([&] { check_sequence(c, board); }));
  }
}

TEST(AcqModel, TheGeneratorsSquareComesBackThroughTheCable) {
  struct Case {
    const char* model;
    int channel;
    int source;
  };
  const Case cases[] = {{acqtest::kKa, 0, 2}, {acqtest::kKd, 1, 4}};
  for (const auto& c : cases) {
    // The input fed by its generator output, the other one by nothing.
    auto board = sim::board().model(c.model).input(1 - c.channel, {sim::Shape::none}).build();
    expect_passed(started([&] {
      // calib_check's generator set-up, then its acquisition sequence.
      ASSERT_EQ(hl_GenReset(), 0);
      // 1 kHz at an amplitude of 1 V, the same wave as square(), so check_sequence can apply its
      // expectations unchanged to a signal that went through the generator.
      ASSERT_EQ(hl_GenFreq(c.channel, 1000.0f), 0);
      ASSERT_EQ(hl_GenAmp(c.channel, 1.0f), 0);
      ASSERT_EQ(hl_GenWaveform(c.channel, HL_GEN_WAVE_SQUARE), 0);
      ASSERT_EQ(hl_GenOutEnable(c.channel), 0);
      ASSERT_EQ(hl_GenSynchronise(), 0);
      // Without averaging: the generator's output is evaluated once per sample.
      check_sequence({c.model, c.channel, c.source, false}, board, [] {
        acq_SetAveraging(0, false);
        acq_SetAveraging(1, false);
      });
    }));
  }
}

TEST(AcqModel, APeriodicInputWithoutNoiseRepeatsExactlyFromTheTrigger) {
  auto board = sim::board().model(acqtest::kKa).input(0, square()).input(1, {sim::Shape::none}).noise(1, 0.0).build();
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    hl_AcqSetDecimation(HL_DEC_8);
    hl_AcqSetTriggerLevel(0, 0.25f);
    std::vector<std::vector<float>> captures;
    // Both captures are read from their own trigger position. They lie at different places in the
    // ring, so equal samples mean that the trigger found the same phase of the wave.
    for (int pass = 0; pass < 2; ++pass) {
      hl_AcqStart();
      hl_AcqSetTriggerSrc(2);
      ASSERT_TRUE(triggered_within(1));
      uint32_t trigger = 0;
      hl_AcqGetWritePointerAtTrig(&trigger);
      // 8000 stays below the 8192 samples taken after the trigger, so the window does not run into
      // older data.
      std::vector<float> volts(8000);
      uint32_t count = 8000;
      ASSERT_EQ(hl_AcqGetDataV(0, trigger, &count, volts.data()), 0);
      captures.push_back(volts);
    }
    // Comparing floats exactly is right here: without noise the same phase gives the same counts,
    // and these give the same volts.
    EXPECT_EQ(captures[0], captures[1]);
    EXPECT_GT(captures[0][0], 0.9f) << "the trigger sample is on the rising edge";
  }));
}

TEST(AcqModel, PointersShowTheTriggerHalfTheRingBeforeTheEnd) {
  auto board = sim::board().model(acqtest::kKa).input(0, square()).input(1, {sim::Shape::none}).build();
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    hl_AcqSetTriggerLevel(0, 0.25f);
    hl_AcqStart();
    hl_AcqSetTriggerSrc(1);  // at once
    ASSERT_TRUE(triggered_within(1));
    uint32_t wp = 0, trigger = 0, pre = 0;
    hl_AcqGetWritePointer(&wp);
    hl_AcqGetWritePointerAtTrig(&trigger);
    hl_AcqGetPreTriggerCounter(&pre);
    // The sum has to wrap with the ring. A trigger at 12000, for example, puts the write pointer
    // at 20192 - 16384 = 3808.
    EXPECT_EQ((trigger + 8192) % 16384, wp) << "the delay register's 8192 samples after the trigger";
    EXPECT_EQ(pre, 0u);
    bool filled = false;
    hl_AcqGetBufferFillState(&filled);
    EXPECT_TRUE(filled);
    bool locked = false;
    hl_AcqGetUnlockTrigger(&locked);
    EXPECT_TRUE(locked);
    // Another source write does not capture the triggered lane again.
    const uint64_t clock = board.clock_ns();
    hl_AcqSetTriggerSrc(1);
    EXPECT_EQ(board.clock_ns(), clock);
  }));
}

// The lane is started once and stays armed through the sources that do not fire. The last step
// uses that: with the level back inside the 0.5 V signal, the falling edge triggers without
// another start.
TEST(AcqModel, SourcesThatNeverFireLeaveTheCaptureWaiting) {
  auto board = sim::board().model(acqtest::kKa).input(0, {sim::Shape::square, 0.5, 1000.0, 0.0, 0.0}).input(1, {sim::Shape::none}).build();
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    hl_AcqStart();
    EXPECT_FALSE(triggered_within(2)) << "source 0, the reset's";
    hl_AcqSetTriggerLevel(0, 0.75f);  // above the signal
    hl_AcqSetTriggerSrc(2);
    EXPECT_FALSE(triggered_within(2));
    hl_AcqSetTriggerSrc(8);
    EXPECT_FALSE(triggered_within(2)) << "a code without a source";
    hl_AcqSetTriggerLevel(0, 0.25f);
    hl_AcqSetTriggerSrc(3);  // falling through the level
    EXPECT_TRUE(triggered_within(1));
  }));
}

TEST(AcqModel, TheTriggerBudgetCountsCapturesAcrossProcesses) {
  auto board = sim::board().model(acqtest::kKa).input(0, square()).input(1, {sim::Shape::none}).config("acq.trigger_budget", "2").build();
  // Returns whether this arming fired. A spent budget shows as a trigger that does not come, not
  // as an error status.
  const auto pass = [] {
    hl_AcqStart();
    hl_AcqSetTriggerSrc(2);
    const bool fired = triggered_within(1);
    hl_AcqStop();
    return fired;
  };
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    hl_AcqSetTriggerLevel(0, 0.25f);
    EXPECT_TRUE(pass());
  }));
  // A second child process on the same board. The count has to live with the board and not in the
  // library's memory, or this child would begin with a fresh budget of two.
  expect_passed(started([&] {
    EXPECT_TRUE(pass()) << "the second of two";
    EXPECT_FALSE(pass()) << "the budget is spent";
  }));
}

TEST(AcqModel, WithSplitTriggerEachLaneCapturesItsOwnChannel) {
  auto board = sim::board().model(acqtest::k4Ch).input(1, square()).input(3, square()).build();
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    ASSERT_EQ(hl_AcqSetSplitTrigger(true), 0);
    hl_AcqSetTriggerLevel(1, 0.25f);
    hl_AcqSetTriggerLevel(3, 0.25f);
    hl_AcqSetDecimationCh(1, HL_DEC_8);
    // Starts one lane. Without the split mode switched on above, the channels would share the
    // first lane's trigger and pointers, and the checks on lane 0 below could not tell them apart.
    hl_AcqStartCh(1);
    hl_AcqSetTriggerSrcCh(1, 4);
    hl_acq_trig_state_t state = HL_TRIG_STATE_WAITING;
    hl_AcqGetTriggerStateCh(1, &state);
    EXPECT_EQ(state, HL_TRIG_STATE_TRIGGERED);
    hl_AcqGetTriggerStateCh(0, &state);
    EXPECT_EQ(state, HL_TRIG_STATE_WAITING) << "lane 0 was never armed";
    uint32_t wp_a = 0, wp_b = 0;
    hl_AcqGetWritePointerCh(0, &wp_a);
    hl_AcqGetWritePointerCh(1, &wp_b);
    // A lane that was not started has not moved its pointer from 0, while lane 1 has written a
    // capture.
    EXPECT_EQ(wp_a, 0u);
    EXPECT_NE(wp_b, 0u);
    EXPECT_NEAR(oldest(1).positive, 8190, 40);

    // Channel D in block 2, triggered on its own level.
    hl_AcqSetDecimationCh(3, HL_DEC_8);
    hl_AcqStartCh(3);
    hl_AcqSetTriggerSrcCh(3, 12);
    hl_AcqGetTriggerStateCh(3, &state);
    EXPECT_EQ(state, HL_TRIG_STATE_TRIGGERED);
    EXPECT_NEAR(oldest(3).mean, 0.999f, 0.002f);
  }));
}

// The DMA window read from the sample after its write pointer, as the oldest data.
Capture dma_oldest(int channel) {
  // The sample at the write pointer is the newest, so the one after it is the oldest. With the
  // pointer at 16383 this asks for position 16384, which the read has to wrap to 0.
  uint32_t wp = 0;
  EXPECT_EQ(hl_AcqAxiGetWritePointer(channel, &wp), 0);
  std::vector<float> volts(16384);
  uint32_t count = 16384;
  EXPECT_EQ(hl_AcqAxiGetDataV(channel, wp + 1, &count, volts.data()), 0);
  return summarise(std::move(volts));
}

TEST(AcqModel, DmaCapturesTheSquareThroughTheCalibrationChecksSequence) {
  const CheckCase cases[] = {{acqtest::kKa, 0, 2, false}, {acqtest::kKd, 1, 4, true}};
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).input(c.channel, square()).input(1 - c.channel, {sim::Shape::none}).build();
    expect_passed(started([&] {
      ASSERT_EQ(hl_AcqReset(), 0);
      hl_AcqSetAC_DC(c.channel, HL_AC);
      hl_AcqSetGain(c.channel, c.hv ? 1 : 0);
      uint32_t start = 0, size = 0;
      ASSERT_EQ(hl_AcqAxiGetMemoryRegion(&start, &size), 0);
      // The window is made as long as the ring, 16384 samples, and the delay of 8192 puts the
      // trigger in its middle. That is why the ring's expectations of 8190 positive samples and a
      // mean of 0.999 hold here too.
      ASSERT_EQ(hl_AcqAxiSetBufferSamples(c.channel, start, 16384), 0);
      ASSERT_EQ(hl_AcqAxiSetTriggerDelay(c.channel, 8192), 0);
      // Address, length and delay are in place before the window is enabled, and it is enabled
      // before the start that arms it.
      ASSERT_EQ(hl_AcqAxiEnable(c.channel, true), 0);
      ASSERT_EQ(hl_AcqSetDecimation(HL_DEC_8), 0);
      ASSERT_EQ(hl_AcqSetTriggerLevel(c.channel, 0.25f), 0);
      ASSERT_EQ(hl_AcqStart(), 0);
      // No position in a window of 16384 samples can equal this, so the first pass meets the
      // "fresh capture" check without a special case.
      uint32_t previous = 0xFFFFFFFF;
      for (int pass = 0; pass < 2; ++pass) {
        // The first pass uses the start made before the loop; later ones have to arm again.
        if (pass > 0) {
          ASSERT_EQ(hl_AcqStart(), 0);
        }
        ASSERT_EQ(hl_AcqSetTriggerSrc(c.source), 0);
        ASSERT_TRUE(triggered_within(3)) << c.model << " pass " << pass;
        ASSERT_EQ(hl_AcqStop(), 0);
        bool filled = false;
        EXPECT_EQ(hl_AcqAxiGetBufferFillState(c.channel, &filled), 0);
        EXPECT_TRUE(filled) << c.model;
        uint32_t wp = 0, trigger = 0;
        hl_AcqAxiGetWritePointer(c.channel, &wp);
        hl_AcqAxiGetWritePointerAtTrig(c.channel, &trigger);
        EXPECT_EQ((trigger + 8192) % 16384, wp) << c.model;
        EXPECT_NE(trigger, previous) << c.model << ": a fresh capture after re-arming";
        previous = trigger;
        const Capture dma = dma_oldest(c.channel);
        EXPECT_NEAR(dma.positive, 8190, 40) << c.model << " pass " << pass;
        EXPECT_NEAR(dma.mean, 0.999f, c.hv ? 0.01f : 0.002f) << c.model << " pass " << pass;
      }
      // Armed again with no source: nothing is captured, and nothing shows as filled.
      ASSERT_EQ(hl_AcqSetTriggerSrc(0), 0);
      ASSERT_EQ(hl_AcqStart(), 0);
      EXPECT_FALSE(triggered_within(2));
      // Begins as true, so the check below passes if the call really writes false.
      bool filled = true;
      EXPECT_EQ(hl_AcqAxiGetBufferFillState(c.channel, &filled), 0);
      EXPECT_FALSE(filled) << c.model << ": re-arming clears the DMA state";
    }));
  }
}

TEST(AcqModel, DmaNeverWritesOutsideTheReservedRegion) {
  auto board = sim::board().model(acqtest::kKa).input(0, square()).input(1, {sim::Shape::none}).build();
  struct stat before {};
  // The size of the memory file is the witness: a write beyond the end of a file makes it grow.
  // The last 16 bytes are kept as well, to prove later that the capture did run.
  ASSERT_EQ(::stat((board.dir() + "/devmem.bin").c_str(), &before), 0);
  const auto last = board.physical_memory(0x2000000 - 16, 16);
  expect_passed(started([&] {
    ASSERT_EQ(hl_AcqReset(), 0);
    // Registers that run past the region's end, set behind the library's back.
    board.set_reg(1, 0x50, 0x2000000 - 16);
    board.set_reg(1, 0x54, 0x2000000 + 0x10000);
    board.set_reg(1, 0x5C, 1);
    hl_AcqStart();
    hl_AcqSetTriggerSrc(1);
    ASSERT_TRUE(triggered_within(1));
  }));
  struct stat after {};
  ASSERT_EQ(::stat((board.dir() + "/devmem.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size) << "nothing written past the region";
  EXPECT_NE(board.physical_memory(0x2000000 - 16, 16), last) << "the part inside was written";
}

}  // namespace
