// Every generator entry point against the features of the board it runs on: the
// silent 24 of the entry guards, the logged 24 of the channel check, and the
// answers while the API is down.
#include "gen_entry_table.h"
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using genentries::Entry;
using genentries::Guard;
using genentries::kEntries;
using genentries::kSamples;
using genentries::Out;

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

TEST(GenEntryPoints, AChannelBeyondTheTwoOrBelowTheFirstIsRefusedByTheChannelCheck) {
  for (const char* model : {"BRISCA_KA_v1.0", "BRISCA_KD_v1.0"}) {
    const bool full = std::string(model) == "BRISCA_KD_v1.0";
    for (const hl_channel_t ch : {hl_channel_t{HL_CH_3}, hl_channel_t{-1}}) {
      check_refusals(model, ch, full ? +[](const Entry& e) { return Expect{e.takes_channel ? 24 : -1, true}; }
                                     : +[](const Entry& e) {
                                         // No 50 Ohm switch: the load pair stops at its guard.
                                         if (e.guard == Guard::load) return Expect{24, false};
                                         return Expect{e.takes_channel ? 24 : -1, true};
                                       });
    }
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
