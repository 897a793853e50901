// Every generator entry point against the features of the board it runs on: the
// silent 24 of the entry guards, the logged 24 of the channel check, and the
// answers while the API is down.
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What each entry point asks before the logic: the profile guard, or nothing (the
// logic's own feature test, or none).
enum class Guard { dac, load, dma, gain, temperature, dump };

// Values an entry point must not touch when it refuses.
struct Out {
  // Each start value is an unlikely answer, so a changed member shows that the call wrote to its
  // output. None of them is NaN, which would make two untouched objects compare unequal.
  float f = -7.5f;
  int i = -7;
  uint32_t u = 7777;
  bool b = true;
  double d = -7.25;
  // Differs from the 3 that the read-back calls pass as their buffer size, so it shows whether
  // that size was stored here.
  uint32_t length = 9;
  float samples[4] = {-1, -1, -1, -1};
  bool operator==(const Out&) const = default;
};

// One row per entry point, reduced to a common call shape so that the tests can loop over them and
// derive the expected answer from the other members.
struct Entry {
  const char* name;
  Guard guard;
  // When false, the call ignores the channel it is given, and tests of a bad channel have to skip
  // the row.
  bool takes_channel;
  bool cached;  // answers from the cache alone, also with the API down
  // A plain function pointer, so the lambdas in the table cannot capture anything; results go into
  // the Out passed in.
  int (*call)(hl_channel_t, Out&);
};

// Sits at namespace scope because the captureless lambdas below need to reach it. Its length has
// to match the count of 4 they pass.
float kSamples[4] = {0.1f, 0.2f, 0.3f, 0.4f};

// A new entry point needs a row here to be covered by the loops below. The flags describe
// behaviour, not names: hl_GenGetTriggerSource is a getter but is not marked as cached, so with
// the API down it is expected to fail like a setter.
const Entry kEntries[] = {
    {"hl_GenReset", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenReset(); }},
    {"hl_GenOutDisable", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOutDisable(c); }},
    {"hl_GenOutEnable", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOutEnable(c); }},
    {"hl_GenOutIsEnabled", Guard::dac, true, false, [](hl_channel_t c, Out& o) { return hl_GenOutIsEnabled(c, &o.b); }},
    {"hl_GenOutEnableSync", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenOutEnableSync(true); }},
    {"hl_GenAmp", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenAmp(c, 0.1f); }},
    {"hl_GenGetAmp", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetAmp(c, &o.f); }},
    {"hl_GenOffset", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOffset(c, 0); }},
    {"hl_GenGetOffset", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetOffset(c, &o.f); }},
    {"hl_GenSetAmplitudeAndOffsetOrigin", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenSetAmplitudeAndOffsetOrigin(c); }},
    {"hl_GenFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFreq(c, 1000); }},
    {"hl_GenFreqDirect", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFreqDirect(c, 1000); }},
    {"hl_GenGetFreq", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetFreq(c, &o.f); }},
    {"hl_GenSweepStartFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepStartFreq(c, 100); }},
    {"hl_GenGetSweepStartFreq", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetSweepStartFreq(c, &o.f); }},
    {"hl_GenSweepEndFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepEndFreq(c, 100); }},
    {"hl_GenGetSweepEndFreq", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetSweepEndFreq(c, &o.f); }},
    {"hl_GenPhase", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenPhase(c, 10); }},
    {"hl_GenGetPhase", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetPhase(c, &o.f); }},
    {"hl_GenWaveform", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenWaveform(c, 2); }},
    {"hl_GenGetWaveform", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetWaveform(c, &o.i); }},
    {"hl_GenSweepMode", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepMode(c, 1); }},
    {"hl_GenGetSweepMode", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetSweepMode(c, &o.i); }},
    {"hl_GenSweepDir", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepDir(c, 1); }},
    {"hl_GenGetSweepDir", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetSweepDir(c, &o.i); }},
    {"hl_GenArbWaveform", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenArbWaveform(c, kSamples, 4); }},
    {"hl_GenArbWaveformNP", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenArbWaveformNP(c, kSamples, 4); }},
    {"hl_GenGetArbWaveform", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetArbWaveform(c, o.samples, 3, &o.length); }},
    {"hl_GenGetArbWaveformNP", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetArbWaveformNP(c, o.samples, 3, &o.length); }},
    {"hl_GenDutyCycle", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenDutyCycle(c, 0.3f); }},
    {"hl_GenGetDutyCycle", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetDutyCycle(c, &o.f); }},
    {"hl_GenRiseTime", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenRiseTime(c, 2); }},
    {"hl_GenGetRiseTime", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetRiseTime(c, &o.f); }},
    {"hl_GenFallTime", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFallTime(c, 2); }},
    {"hl_GenGetFallTime", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetFallTime(c, &o.f); }},
    {"hl_GenBurstLastValue", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstLastValue(c, 0.1f); }},
    {"hl_GenGetBurstLastValue", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstLastValue(c, &o.f); }},
    {"hl_GenSetInitGenValue", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenSetInitGenValue(c, 0.1f); }},
    {"hl_GenGetInitGenValue", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetInitGenValue(c, &o.f); }},
    {"hl_GenMode", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenMode(c, 1); }},
    {"hl_GenGetMode", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetMode(c, &o.i); }},
    {"hl_GenBurstCount", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstCount(c, 2); }},
    {"hl_GenGetBurstCount", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetBurstCount(c, &o.i); }},
    {"hl_GenBurstRepetitions", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenBurstRepetitions(c, 2); }},
    {"hl_GenGetBurstRepetitions", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstRepetitions(c, &o.i); }},
    {"hl_GenBurstPeriod", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstPeriod(c, 0); }},
    {"hl_GenGetBurstPeriod", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstPeriod(c, &o.u); }},
    {"hl_GenTriggerSource", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenTriggerSource(c, 2); }},
    {"hl_GenGetTriggerSource", Guard::dac, true, false,
     [](hl_channel_t c, Out& o) { return hl_GenGetTriggerSource(c, &o.i); }},
    {"hl_GenTriggerOnly", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenTriggerOnly(HL_CH_1); }},
    {"hl_GenTriggerOnlyBoth", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenTriggerOnlyBoth(); }},
    {"hl_GenSynchronise", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenSynchronise(); }},
    {"hl_GenResetTrigger", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenResetTrigger(HL_CH_1); }},
    {"hl_GenResetChannelSM", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenResetChannelSM(HL_CH_1); }},
    {"hl_GenSetExtTriggerDebouncerUs", Guard::dac, false, false,
     [](hl_channel_t, Out&) { return hl_GenSetExtTriggerDebouncerUs(1); }},
    {"hl_GenGetExtTriggerDebouncerUs", Guard::dac, false, false,
     [](hl_channel_t, Out& o) { return hl_GenGetExtTriggerDebouncerUs(&o.d); }},
    {"hl_GenSetGainOut", Guard::gain, true, false, [](hl_channel_t c, Out&) { return hl_GenSetGainOut(c, 0); }},
    {"hl_GenGetGainOut", Guard::gain, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetGainOut(c, &o.i); }},
    {"hl_GenSetLoadMode", Guard::load, true, false, [](hl_channel_t c, Out&) { return hl_GenSetLoadMode(c, 0); }},
    {"hl_GenGetLoadMode", Guard::load, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetLoadMode(c, &o.i); }},
    {"hl_SetEnableTempProtection", Guard::temperature, true, false,
     [](hl_channel_t c, Out&) { return hl_SetEnableTempProtection(c, true); }},
    {"hl_GetEnableTempProtection", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetEnableTempProtection(c, &o.b); }},
    {"hl_SetLatchTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out&) { return hl_SetLatchTempAlarm(c, true); }},
    {"hl_GetLatchTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetLatchTempAlarm(c, &o.b); }},
    {"hl_GetRuntimeTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetRuntimeTempAlarm(c, &o.b); }},
    {"hl_GenAxiSetEnable", Guard::dma, true, false, [](hl_channel_t c, Out&) { return hl_GenAxiSetEnable(c, false); }},
    {"hl_GenAxiGetEnable", Guard::dma, true, false, [](hl_channel_t c, Out& o) { return hl_GenAxiGetEnable(c, &o.b); }},
    {"hl_GenAxiReserveMemory", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiReserveMemory(c, 0x1000000, 0x1000080); }},
    {"hl_GenAxiReleaseMemory", Guard::dma, true, false, [](hl_channel_t c, Out&) { return hl_GenAxiReleaseMemory(c); }},
    {"hl_GenAxiWriteWaveform", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiWriteWaveform(c, kSamples, 4); }},
    {"hl_GenAxiSetDecimationFactor", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiSetDecimationFactor(c, 2); }},
    {"hl_GenAxiGetDecimationFactor", Guard::dma, true, false,
     [](hl_channel_t c, Out& o) { return hl_GenAxiGetDecimationFactor(c, &o.u); }},
    {"hl_PrintAsgRegset", Guard::dump, false, false, [](hl_channel_t, Out&) { return hl_PrintAsgRegset(); }},
};

// Searched for as part of the log text in check_refusals, and compared as the complete message in
// the test of operation names.
const std::string kChannelRefusal = "Channel is larger than allowed";

// One entry point on a board: its status, whether it logged the channel refusal,
// and the registers and outputs it must have left alone.
struct Expect {
  // A negative value tells check_refusals to skip the entry point.
  int status;
  // Separates two refusals with the same status 24: false for the silent guard, true for the
  // channel check.
  bool logged;
};

// Starts the API on the given model and runs the entry points one by one, asking expect what each
// should answer. A refusal must leave the outputs, the registers and the I2C bus as they were, and
// may log only what is expected.
void check_refusals(const char* model, hl_channel_t ch, Expect (*expect)(const Entry&)) {
  auto board = sim::board().model(model).build();
  genkit::in_child([&board, model, ch, expect] {
    board.log_registers({genkit::kMap});
    ASSERT_EQ(hl_InitReset(false), 0);
    hl_CalibInit();
    for (const auto& e : kEntries) {
      const Expect want = expect(e);
      if (want.status < 0) continue;
      // Start-up and earlier entry points have left traffic in these logs; without clearing them
      // it would be blamed on this call.
      board.clear_log("i2c");
      board.clear_log("reg");
      const auto before = genkit::registers(board);
      // Past its guard the read-back entry point hands its size to the logic in *length.
      Out untouched;
      // The two read-back calls store their size argument of 3 in length before the channel check
      // refuses them. If the guard stops them first, length keeps its 9, so the expected object
      // depends on which refusal is due.
      if (std::string(e.name).starts_with("hl_GenGetArbWaveform") && want.logged) untouched.length = 3;
      // A child for each call gives it a log of its own, so a message can be tied to one entry
      // point.
      const auto call = hltest::in_child([&e, ch, &untouched] {
        Out out;
        const int status = e.call(ch, out);
        // The 100 reports a changed output through the status. The callers expect 24, so it cannot
        // pass for a correct answer.
        return out == untouched ? status : 100;
      });
      EXPECT_EQ(call.status, want.status) << model << ", channel " << ch << ": " << e.name;
      EXPECT_EQ(call.err.find(kChannelRefusal) != std::string::npos, want.logged)
          << model << ", channel " << ch << ": " << e.name << "\n" << call.err;
      // Compares contents, which would miss a write that repeats the value already there; the
      // search for write lines below catches that case. Reads are allowed.
      EXPECT_EQ(genkit::registers(board), before) << model << ": " << e.name;
      EXPECT_TRUE(board.log("i2c").empty()) << model << ": " << e.name;
      for (const auto& line : board.log("reg")) EXPECT_FALSE(line.starts_with("write")) << e.name << ": " << line;
    }
  });
}

// All rows are expected to give 24 here, also those that take no channel, because the board has no
// generator at all. Only the place of the refusal differs.
TEST(GenEntryPoints, ABoardWithoutAGeneratorRefusesAtTheGuardOrTheChannelCheck) {
  check_refusals("BRISCA_KA_Z7020_4CH_v1.0", HL_CH_1, [](const Entry& e) {
    // The DMA, gain and temperature calls reach a channel check that finds no channel.
    const bool logic = e.guard == Guard::dma || e.guard == Guard::gain || e.guard == Guard::temperature;
    return Expect{24, logic};
  });
}

// Channel 3 is tried on one board with the 50 Ohm switch and one without it, since the load pair
// is refused in a different place on each.
TEST(GenEntryPoints, AChannelBeyondTheTwoIsRefusedByTheChannelCheck) {
  for (const char* model : {"BRISCA_KA_v1.0", "BRISCA_KD_v1.0"}) {
    const bool full = std::string(model) == "BRISCA_KD_v1.0";
    // The unary plus turns each lambda into a function pointer. Without it the two branches would
    // have unrelated closure types and the conditional would not compile.
    check_refusals(model, HL_CH_3, full ? +[](const Entry& e) { return Expect{e.takes_channel ? 24 : -1, true}; }
                                        : +[](const Entry& e) {
                                            // No 50 Ohm switch: the load pair stops at its guard.
                                            if (e.guard == Guard::load) return Expect{24, false};
                                            // Gain and temperature calls are expected to log the
                                            // channel refusal on this board too, although it lacks
                                            // both features. The channel is therefore checked
                                            // before the feature.
                                            return Expect{e.takes_channel ? 24 : -1, true};
                                          });
  }
}

// Uses a valid channel, so the channel check passes and the answer comes from the missing feature.
// The status is the same 24, but nothing is logged.
TEST(GenEntryPoints, FeaturesTheBoardLacksAreRefusedSilently) {
  auto board = sim::board().model("BRISCA_KA_v1.0").build();
  const auto child = genkit::in_child([] {
    ASSERT_EQ(hl_InitReset(false), 0);
    for (const auto& e : kEntries) {
      if (e.guard != Guard::gain && e.guard != Guard::temperature && e.guard != Guard::load) continue;
      Out out;
      // Reading the gain is the one exception: it succeeds even without the switchable stage,
      // while setting it is refused.
      EXPECT_EQ(e.call(HL_CH_1, out), e.name == std::string("hl_GenGetGainOut") ? 0 : 24) << e.name;
    }
    // The missing stage is asked before the gain value.
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_1, 2), 24);
  });
  // Covers the complete child, so start-up must be silent on this board as well.
  EXPECT_EQ(child.err, "");
}

// The channel check names the operation that asks, also where a shared step of
// several operations makes the check; a board whose profile cannot be read fails
// the same check at its first step.
TEST(GenEntryPoints, TheChannelRefusalNamesTheOperation) {
  // Pairs a public call with the internal function whose signature the log should show. The two
  // names differ: hl_GenFreq is reported as gen_setFrequency.
  struct Case {
    int (*call)(hl_channel_t);
    const char* signature;
  };
  // Mixes setters, getters, a temperature call and a DMA call. The getters write into a local
  // variable whose value is ignored, as only the refusal matters.
  const Case cases[] = {
      {[](hl_channel_t c) { return hl_GenFreq(c, 1000); }, "int gen_setFrequency(hl_channel_t, float)"},
      {[](hl_channel_t c) { return hl_GenSweepEndFreq(c, 1000); }, "int gen_setSweepEndFrequency(hl_channel_t, float)"},
      {[](hl_channel_t c) { return hl_GenFallTime(c, 1); }, "int gen_setFallTime(hl_channel_t, float)"},
      {[](hl_channel_t c) {
         float v = 0;
         return hl_GenGetOffset(c, &v);
       },
       "int gen_getOffset(hl_channel_t, float*)"},
      {[](hl_channel_t c) {
         bool v = false;
         return hl_GetLatchTempAlarm(c, &v);
       },
       "int gen_getLatchTempAlarm(hl_channel_t, bool*)"},
      {[](hl_channel_t c) { return hl_GenAxiWriteWaveform(c, kSamples, 4); },
       "int gen_axi_WriteWaveform(hl_channel_t, const float*, uint32_t)"},
  };
  // A way to make the channel check fail, with the message it then logs. The board is built inside
  // the loop through a function pointer, so each round starts from a fresh one.
  struct Board {
    sim::Board (*build)();
    hl_channel_t ch;
    std::string message;
  };
  // The first board is readable but is asked for channel 3. The second has no EEPROM, so even
  // channel 1 is refused, because the number of channels to compare it with cannot be found out.
  const Board boards[] = {
      {[] { return sim::board().model("BRISCA_KD_v1.0").build(); }, HL_CH_3, kChannelRefusal},
      {[] { return sim::board().no_eeprom().build(); }, HL_CH_1, "Can't get fast DAC channels count"}};
  for (const auto& b : boards) {
    auto board = b.build();
    for (const auto& c : cases) {
      // The API is not started here. The answer is still 24 and not the 27 of an unmapped block,
      // so the channel check comes before any access to the block.
      const auto child = genkit::in_child([&c, &b] { EXPECT_EQ(c.call(b.ch), 24); });
      // Compares the complete generator output, so a second message from a shared step, or one
      // that names the step instead of the operation, fails the test.
      EXPECT_EQ(genkit::generator_lines(child.err), std::string("[E] {*:") + c.signature + "}(*) " + b.message + "\n")
          << b.message;
    }
  }
}

// Before start-up and after release the block is not mapped: what would reach it
// answers 27, the cache still answers, and the dump maps a view of its own.
TEST(GenEntryPoints, WithTheApiDownNothingReachesTheBlock) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  genkit::in_child([] {
    // The calibration comes first: the calibration origin asks it before the block.
    hl_CalibInit();
    // What the cache answers, before and after the refused calls.
    const auto cache = [] {
      // Collects the outputs of the cached getters in table order, each starting from a fresh Out,
      // so two snapshots can be compared element by element. The statuses are ignored here because
      // the loop further down checks them.
      std::vector<Out> values;
      for (const auto& e : kEntries) {
        if (!e.cached) continue;
        Out out;
        e.call(HL_CH_1, out);
        values.push_back(out);
      }
      return values;
    };
    // Round 0 runs before the API has ever started and round 1 after a start and a release, so
    // both ways of having no mapped block are covered.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        ASSERT_EQ(hl_InitReset(false), 0);
        hl_Release();
      }
      // Taken anew in each round, after the start and release, so that a value changed by start-up
      // is not mistaken for one stored by a refused call.
      const auto cached = cache();
      for (const auto& e : kEntries) {
        Out out;
        // The default expectation, which the two special cases below override: cached getters and
        // the register dump succeed, and other calls fail with 27.
        int want = e.cached || e.guard == Guard::dump ? 0 : 27;
        // The arbitrary table of program load holds 16384 samples, more than 3.
        if (std::string(e.name).starts_with("hl_GenGetArbWaveform")) want = 14;
        // Without a window the samples are refused before the block is asked.
        if (std::string(e.name) == "hl_GenAxiWriteWaveform") want = 6;
        // Setters run here with real values, for instance hl_GenAmp with 0.1. Each must fail
        // before it stores its argument, or the matching getter would report a setting the
        // hardware never received.
        EXPECT_EQ(e.call(HL_CH_1, out), want) << e.name << (round == 0 ? " before start-up" : " after release");
      }
      // Comes after the whole table has run, so it shows that some call changed the cache but not
      // which one.
      EXPECT_TRUE(cache() == cached) << "a refused call stored its value";
    }
  });
}

}  // namespace
