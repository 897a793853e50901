// DMA capture: placing a channel's window in the reserved region, switching the
// mode on and off with the reservation it makes, and reading the window back.
#include "acq_handler.h"
#include "acq_testing.h"
#include "axi_manager.h"
#include "hl_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using acqtest::body_log;
using acqtest::expect_passed;
using acqtest::started;

// Byte addresses, while the window calls take lengths in samples of two bytes. With the size
// below, the region ends at 0x2000000, the limit quoted in the expected messages.
constexpr uint32_t kS = 0x1000000;  // the default board's region
// Size in bytes, equal to the start address only by the choice of region. kZ / 2 samples fill the
// region exactly.
constexpr uint32_t kZ = 0x1000000;
constexpr uint32_t kStartA = 0x50;
// Holds the address of the window's last 8-byte word, not the address after it, so a length
// computed from the two registers needs 8 added.
constexpr uint32_t kEndA = 0x54;
constexpr uint32_t kEnableA = 0x5C;
// Channel B's DMA registers lie 0x20 above those of channel A.
constexpr uint32_t kEnableB = 0x7C;

// Builds an expected log line after masking, with stars for the file and line fields. It adds one
// newline, so a message that carries its own newline leads to an empty line in the log.
std::string line(const char* function, const std::string& message) {
  return "[E] {*:" + std::string(function) + "}(*) " + message + "\n";
}

constexpr const char* kSamples = "int acq_axi_SetBufferSamples(hl_channel_t, uint32_t, uint32_t)";

// Every case runs in its own child, so its log holds the lines of one call and can be compared
// whole.
TEST(AcqDma, WindowsArePlacedInsideTheRegionInWholeWords) {
  auto board = sim::board().model(acqtest::kKa).build();
  struct Case {
    uint32_t address;
    uint32_t samples;
    int status;
    std::string log;
  };
  // The first case fits exactly: 0x800000 samples are 0x1000000 bytes, ending at 0x2000000 with
  // the end register at 0x1FFFFF8. Eight more samples add 16 bytes and are refused. An empty
  // window is accepted here, although its end register, 0xFFFFF8, then lies below its start;
  // switching on is what refuses it.
  const Case cases[] = {
      {kS, kZ / 2, 0, ""},
      {kS, kZ / 2 + 8, 6,
       line(kSamples, "The specified buffer size is greater than the reserved memory - 8 bytes. End address: "
                      "0x2000010 End reserved 0x2000000")},
      // Ending 8 bytes past the region would let the FPGA write there.
      {kS + 8, kZ / 2, 6,
       line(kSamples, "The specified buffer size is greater than the reserved memory - 8 bytes. End address: "
                      "0x2000008 End reserved 0x2000000")},
      // A 32-bit sum would wrap to S + 0x10 and pass.
      {kS, 0x80000008, 6,
       line(kSamples, "The specified buffer size is greater than the reserved memory - 8 bytes. End address: "
                      "0x1000010 End reserved 0x2000000")},
      {kS, 12, 6, line(kSamples, "Buffer samples must be a multiple of 8")},
      {4, 8, 6, line(kSamples, "The address must be greater than 8 bytes. Address: 0x4")},
      {kS - 1, 8, 6, line(kSamples, "Start address lower than reserved. Address: 0xFFFFFF reserved 0x1000000")},
      {kS, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const auto child = started([&] {
      // 0x77 is not a value an accepted case would write, so it shows both that accepted windows
      // are written and that refused ones are not.
      board.set_reg(1, kStartA, 0x77);
      board.set_reg(1, kEndA, 0x77);
      EXPECT_EQ(acq_axi_SetBufferSamples(0, c.address, c.samples), c.status);
      if (c.status == 0) {
        EXPECT_EQ(board.reg(1, kStartA), c.address);
        EXPECT_EQ(board.reg(1, kEndA), c.address + 2 * c.samples - 8) << "the window's last 8-byte word";
      } else {
        EXPECT_EQ(board.reg(1, kStartA), 0x77u) << "a refused window changes no register";
        EXPECT_EQ(board.reg(1, kEndA), 0x77u);
      }
    });
    expect_passed(child);
    EXPECT_EQ(body_log(child), c.log) << c.address << " " << c.samples;
  }
}

TEST(AcqDma, ByteCountsAreWholeSixteenByteUnitsCheckedFirst) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    // Both arguments are wrong, which reveals the order of the checks: the size answers 6 before
    // the missing channel can answer 24.
    EXPECT_EQ(acq_axi_SetBufferBytes(7, kS, 100), 6) << "before the channel is looked at";
    EXPECT_EQ(acq_axi_SetBufferBytes(0, kS, 32768), 0);
    // 32768 bytes are 16384 samples, and the last word starts at 0x1007FF8.
    EXPECT_EQ(board.reg(1, kEndA), kS + 32768 - 8);
  });
  expect_passed(child);
  EXPECT_EQ(body_log(child), line("int acq_axi_SetBufferBytes(hl_channel_t, uint32_t, uint32_t)",
                                  "Buffer size must be a multiple of 16"));
}

TEST(AcqDma, SwitchingOnReservesTheWholeWindowAndTouchingWindowsAreRefused) {
  auto board = sim::board().model(acqtest::kKa).build();
  // 4096 samples are 0x2000 bytes, so A's window covers 0x1000000 up to 0x1002000 and B's first
  // attempt starts right at that end.
  const uint32_t n = 4096;
  const auto child = started([&] {
    // A failing ASSERT leaves only this lambda. The helper around it still releases the API and
    // reports the failure through the exit status.
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, n), 0);
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    EXPECT_EQ(board.reg(1, kEnableA), 1u);
    uint16_t* mapped = nullptr;
    uint32_t size = 0;
    // Reservations are looked up by index, and the first one made in a process gets 1.
    ASSERT_EQ(axi_getMapped(1, &mapped, &size), 0);
    EXPECT_EQ(size, 2 * n) << "start up to the end register + 8";
    // Channel B's window starts where A's ends: touching counts as overlapping.
    ASSERT_EQ(acq_axi_SetBufferSamples(1, kS + 2 * n, n), 0);
    // Splits the log, so that only lines written after this point are compared.
    std::fputs("--- touching\n", stderr);
    // The -1 of the failed reservation is passed on unchanged. It has no text of its own, which is
    // why the log calls it an unknown error.
    EXPECT_EQ(acq_axi_Enable(1, true), -1);
    EXPECT_EQ(board.reg(1, kEnableB), 0u);
    // Asked of the platform because the page size depends on the system. With pages of 4096 bytes,
    // B's window moves to 0x1003000, a full page clear of A's.
    const uint32_t page = static_cast<uint32_t>(platform::page_size());
    ASSERT_EQ(acq_axi_SetBufferSamples(1, kS + 2 * n + page, n), 0);
    EXPECT_EQ(acq_axi_Enable(1, true), 0);
    EXPECT_EQ(board.reg(1, kEnableB), 1u);
  });
  expect_passed(child);
  const std::string log = body_log(child);
  // 13 is the length of the marker line including its newline.
  EXPECT_EQ(log.substr(log.find("--- touching\n") + 13),
            line("int axi_reserveMemory(uint32_t, uint32_t, uint64_t*)", "Memory overlapped") +
                line("int osc_axi_EnableChB(bool)",
                     "axi_reserveMemory(ch_addr_start, ch_addr_end - ch_addr_start, &index) returned \"Unknown "
                     "error\"\n"));
}

TEST(AcqDma, ASwitchOnWithoutAReservedRegionNamesTheChannelsEntryPoint) {
  auto board = sim::board().model(acqtest::kKa).reserved_memory_node(std::nullopt).build();
  // A child for each channel makes the manager's start-up fail anew both times, so each log
  // carries the complete chain: the open error, the manager, then the channel's own switch.
  for (const hl_channel_t channel : {0, 1}) {
    const auto child = started([&] {
      // The manager is asked before the window's registers are looked at.
      EXPECT_EQ(acq_axi_Enable(channel, true), 2);
    });
    expect_passed(child);
    // Each failed step's message ends in a newline of its own: an empty line follows.
    EXPECT_EQ(body_log(child),
              "[FATAL ERROR] Error open: /sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg\n" +
                  line("int axi_initManager()", "axi_getOSReservedRegion(&g_startRegion, &g_sizeRegion) returned "
                                                "\"Failed to open memory device.\"\n") +
                  line(channel == 0 ? "int osc_axi_EnableChA(bool)" : "int osc_axi_EnableChB(bool)",
                       "axi_initManager() returned \"Failed to open memory device.\"\n"));
  }
}

TEST(AcqDma, ASecondSwitchOnRenewsTheWindowUnderANewIndex) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 64), 0);
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    // The old window has to be released before the new reservation is made. Both cover the same
    // addresses, and a window that overlaps a reserved one is refused.
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    uint16_t* mapped = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(axi_getMapped(1, &mapped, &size), -1) << "the first window is gone";
    // The index is not reused, so a holder of the old one gets an error and not the renewed
    // window.
    EXPECT_EQ(axi_getMapped(2, &mapped, &size), 0);
    EXPECT_EQ(acq_axi_Enable(0, false), 0);
    // Switching off releases the reservation as well as clearing the enable register.
    EXPECT_EQ(axi_getMapped(2, &mapped, &size), -1);
    EXPECT_EQ(board.reg(1, kEnableA), 0u);
    EXPECT_EQ(acq_axi_Enable(0, false), 0) << "off again is still 0";
  }));
}

TEST(AcqDma, ASwitchOnRefusedAfterTheOldWindowWentLeavesTheChannelOff) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    // B's window starts at 0x1010000 and is switched on first, so it already stands in the way
    // when A grows.
    ASSERT_EQ(acq_axi_SetBufferSamples(1, kS + 0x10000, 64), 0);
    ASSERT_EQ(acq_axi_Enable(1, true), 0);
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 64), 0);
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    // A's new window runs into B's: the renewal fails after A's old window was released.
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 0x10000), 0);
    // 0x10000 samples are 0x20000 bytes, so A would reach 0x1020000, well past B's start. Placing
    // that window succeeded because placement looks at the region only; the clash with another
    // channel comes out at the reservation.
    EXPECT_EQ(acq_axi_Enable(0, true), -1);
    EXPECT_EQ(board.reg(1, kEnableA), 0u) << "nobody owns the memory the FPGA would write";
    int16_t out[8];
    uint32_t count = 8;
    // With the old window released and no new one made, there is nothing mapped to read from.
    EXPECT_EQ(acq_axi_GetDataRaw(0, 0, &count, out), 6);
    // The empty window of the reset cannot be switched on, and never reaches the
    // mapper; placed while on, its refused renewal switches the channel off too.
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 64), 0);
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    ASSERT_EQ(board.reg(1, kEnableA), 1u);
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 0), 0);
    std::fputs("--- empty\n", stderr);
    // Status 6 in place of -1 shows that the empty window was turned down before a reservation was
    // tried.
    EXPECT_EQ(acq_axi_Enable(0, true), 6);
    EXPECT_EQ(board.reg(1, kEnableA), 0u);
  });
  expect_passed(child);
  const std::string log = body_log(child);
  EXPECT_EQ(log.substr(log.find("--- empty\n") + 10), "") << "no line for an empty window";
}

// Little-endian 16-bit words.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
  // The low byte goes first: 0x3FFF becomes 0xFF, 0x3F.
  std::vector<uint8_t> bytes;
  for (uint16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

TEST(AcqDma, EveryDmaEntryPointReachesTheChannelItNamesWithThatChannelsCalibration) {
  // The same pair of indices that selects a table in distinct_calibration: range 1 is the 1:20
  // input.
  struct Front {
    int range;
    bool ac;
  };
  struct BoardCase {
    const char* model;
    int channels;
    uint8_t bits;
    // Volts at full scale in range 0; range 1 multiplies them by 20.
    double full_scale;
    // Only the first entries, as many as the board has channels, are used. Neighbouring channels
    // differ in range, so taking the wrong channel's setting changes the result.
    Front fronts[4];
  };
  const BoardCase boards[] = {
      {acqtest::k4Ch, 4, 14, 2.0, {{0, false}, {1, false}, {1, false}, {0, false}}},
      {acqtest::kKd, 2, 12, 1.0, {{1, true}, {0, true}}},
  };
  constexpr uint32_t kSamples = 64;
  // Windows are 0x10000 bytes apart and 128 bytes long, so they never touch and all can be
  // reserved together.
  const auto start = [](int c) { return kS + 0x10000 * static_cast<uint32_t>(c); };
  // Sample i of channel c's window: a code of both signs of its own.
  const auto code = [](int c, uint32_t i) { return static_cast<int32_t>(37 * c + 5 * static_cast<int>(i)) - 100; };
  for (const auto& b : boards) {
    auto board = sim::board().model(b.model).build();
    const uint32_t mask = (1u << b.bits) - 1;
    for (int c = 0; c < b.channels; ++c) {
      std::vector<uint8_t> bytes;
      // With 12 bits the code 215, 0x0D7, is stored as 0xF0D7. A reader that took all 16 bits
      // would get a negative number, so the sign has to come from the code's own top bit.
      for (uint32_t i = 0; i < kSamples; ++i) {
        // The bits above the code are set.
        const auto word = static_cast<uint16_t>((static_cast<uint32_t>(code(c, i)) & mask) | (0xFFFF & ~mask));
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
      }
      board.set_physical_memory(start(c), bytes);
    }
    expect_passed(started([&] {
      // Must run inside the body, since the helper has just set gain 1 and offset 0 for every
      // table.
      acqtest::set_distinct_adc_calibration();
      for (int c = 0; c < b.channels; ++c) {
        ASSERT_EQ(hl_AcqSetGain(c, b.fronts[c].range), 0) << c;
        // Coupling is set only where AC is wanted: the four-input board lacks the feature and
        // would refuse the call.
        if (b.fronts[c].ac) {
          ASSERT_EQ(hl_AcqSetAC_DC(c, HL_AC), 0) << c;
        }
        ASSERT_EQ(hl_AcqAxiSetBufferSamples(c, start(c), kSamples), 0) << c;
        ASSERT_EQ(hl_AcqAxiEnable(c, true), 0) << c;
        ASSERT_EQ(hl_AcqAxiSetOffset(c, 0.01f * static_cast<float>(c + 1)), 0) << c;
        ASSERT_EQ(hl_AcqAxiSetTriggerDelay(c, 100 + c), 0) << c;
      }
      // What the FPGA would have written: pointers into each window, and the
      // fill bits of channels A and D only.
      for (int c = 0; c < b.channels; ++c) {
        const int map = c < 2 ? 1 : 2;
        const uint32_t second = c % 2 ? 0x20 : 0;
        // The pointer registers hold byte addresses, while the getters answer in samples from the
        // window's start. For channel 0, start + 10 bytes reads back as 5.
        board.set_reg(map, 0x64 + second, start(c) + 2 * (5 + static_cast<uint32_t>(c)));
        board.set_reg(map, 0x60 + second, start(c) + 2 * (20 + 3 * static_cast<uint32_t>(c)));
      }
      // Bit 4 belongs to the first channel of a block and bit 20 to the second, so map 2 reports
      // channel D.
      board.set_reg(1, 0x88, 0x10);
      if (b.channels == 4) board.set_reg(2, 0x88, 0x100000);
      for (int c = 0; c < b.channels; ++c) {
        const int map = c < 2 ? 1 : 2;
        const uint32_t second = c % 2 ? 0x20 : 0;
        EXPECT_EQ(board.reg(map, 0x50 + second), start(c)) << b.model << " " << c;
        EXPECT_EQ(board.reg(map, 0x54 + second), start(c) + 2 * kSamples - 8) << b.model << " " << c;
        EXPECT_EQ(board.reg(map, 0x5C + second), 1u) << b.model << " " << c;
        EXPECT_EQ(board.reg(map, 0x58 + second), 100u + static_cast<uint32_t>(c)) << b.model << " " << c;
        uint32_t pos = 0;
        EXPECT_EQ(hl_AcqAxiGetWritePointer(c, &pos), 0);
        EXPECT_EQ(pos, 5u + static_cast<uint32_t>(c)) << b.model << " " << c;
        EXPECT_EQ(hl_AcqAxiGetWritePointerAtTrig(c, &pos), 0);
        EXPECT_EQ(pos, 20u + 3 * static_cast<uint32_t>(c)) << b.model << " " << c;
        int32_t delay = 0;
        EXPECT_EQ(hl_AcqAxiGetTriggerDelay(c, &delay), 0);
        EXPECT_EQ(delay, 100 + c) << b.model << " " << c;
        bool filled = false;
        EXPECT_EQ(hl_AcqAxiGetBufferFillState(c, &filled), 0);
        EXPECT_EQ(filled, c == 0 || c == 3) << b.model << " " << c;
        float offset = 0;
        EXPECT_EQ(hl_AcqAxiGetOffset(c, &offset), 0);
        EXPECT_FLOAT_EQ(offset, 0.01f * static_cast<float>(c + 1)) << b.model << " " << c;

        // Eight samples from 60 on, around the window's end, asked for one
        // window's length further on.
        const uint32_t from = 60 + kSamples;
        int16_t counts[8] = {}, counts_np[8] = {};
        float volts[8] = {}, volts_np[8] = {};
        uint32_t n = 8;
        ASSERT_EQ(hl_AcqAxiGetDataRaw(c, from, &n, counts), 0);
        ASSERT_EQ(hl_AcqAxiGetDataRawNP(c, from, counts_np, 8), 0);
        ASSERT_EQ(hl_AcqAxiGetDataV(c, from, &n, volts), 0);
        ASSERT_EQ(hl_AcqAxiGetDataVNP(c, from, volts_np, 8), 0);
        const Front f = b.fronts[c];
        const auto cal = acqtest::distinct_calibration(f.range, f.ac, c);
        for (uint32_t i = 0; i < 8; ++i) {
          const int32_t k = code(c, (from + i) % kSamples);
          const double volts_per_count = b.full_scale / (1 << (b.bits - 1)) * (f.range ? 20 : 1);
          // For channel 0 of the four-input board the first code is 5 x 60 - 100 = 200. Gain 0.75
          // and offset 4 give 147 counts of 2 / 8192 V, and with the 0.01 V offset the result is
          // about 0.0459 V.
          const double expected = 0.01 * (c + 1) + acqtest::calibrated(k, cal) * volts_per_count;
          EXPECT_EQ(counts[i], k) << b.model << " " << c << " " << i;
          EXPECT_EQ(counts_np[i], k) << b.model << " " << c << " " << i;
          EXPECT_NEAR(volts[i], expected, 1e-5) << b.model << " " << c << " " << i;
          EXPECT_NEAR(volts_np[i], expected, 1e-5) << b.model << " " << c << " " << i;
        }
      }
    }));
  }
}

TEST(AcqDma, TheWindowIsReadBackAroundItsLength) {
  auto board = sim::board().model(acqtest::kKa).build();
  // The window set below is eight samples long, so the ninth word, 99, lies outside it and must
  // not be read. 0x3FFF is -1 in 14 bits.
  board.set_physical_memory(kS, words({0, 1, 2, 3, 4, 5, 6, 0x3FFF, 99}));
  const auto child = started([&] {
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 8), 0);
    int16_t out[10] = {};
    uint32_t count = 10;
    EXPECT_EQ(acq_axi_GetDataRaw(0, 6, &count, out), 6) << "not switched on: not reserved";
    ASSERT_EQ(acq_axi_Enable(0, true), 0);
    ASSERT_EQ(acq_axi_GetDataRaw(0, 6, &count, out), 0);
    EXPECT_EQ(count, 10u) << "neither limited nor written back";
    // Ten samples from position 6 pass the end twice, so positions 6 and 7 appear at both ends of
    // the result.
    EXPECT_EQ((std::vector<int16_t>(out, out + 10)), (std::vector<int16_t>{6, -1, 0, 1, 2, 3, 4, 5, 6, -1}));
    float volts[2] = {};
    count = 2;
    ASSERT_EQ(acq_axi_SetOffset(0, 0.05f), 0);
    // A decoy: if the DMA read took the ring's offset, the voltage would be wrong by almost a
    // volt.
    ASSERT_EQ(acq_SetOffset(0, 1.0f), 0);
    ASSERT_EQ(acq_axi_GetDataV(0, 7, &count, volts), 0);
    EXPECT_FLOAT_EQ(volts[0], 0.05f - 1.0f / 8192) << "the DMA offset, not the ring's";
    // Counts come raw whatever the calibration; volts carry it.
    acqtest::set_adc_calibration(0.5, 2);
    ASSERT_EQ(acq_axi_GetDataRaw(0, 7, &count, out), 0);
    EXPECT_EQ(out[0], -1);
    ASSERT_EQ(acq_axi_GetDataV(0, 6, &count, volts), 0);
    EXPECT_FLOAT_EQ(volts[0], 0.05f + 2.0f / 8192) << "(6 - 2) x 0.5 counts";
    // A longer window placed while on is not what was reserved.
    ASSERT_EQ(acq_axi_SetBufferSamples(0, kS, 16), 0);
    // The start has not moved, but 16 samples need 32 bytes and only 16 were reserved.
    EXPECT_EQ(acq_axi_GetDataRaw(0, 0, &count, out), 6);
    EXPECT_EQ(acq_axi_GetDataV(0, 0, &count, volts), 6);
  });
  expect_passed(child);
  // A single line, from the read before switching on. The refusals of the longer window write
  // nothing.
  EXPECT_EQ(body_log(child), line("const volatile uint16_t* osc_axi_GetDataBufferCh(hl_channel_t, uint32_t*)",
                                  "Buffer for channel 1 not mapped"));
}

}  // namespace
