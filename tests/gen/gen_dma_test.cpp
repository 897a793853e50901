// DMA playback: the channel's window in the reserved region, its bounds in the
// block, the samples as 16-bit codes, and the burst length it makes.
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using genkit::kMap;

constexpr uint32_t kS = 0x1000000;  // the start of the reserved region, page-aligned

// A failed ASSERT_EQ returns from this helper alone, skipping the calibration, and the calling
// body goes on. The macro also needs the helper to return void.
void start() {
  ASSERT_EQ(hl_InitReset(false), 0);
  hl_CalibInit();
}

// Joins two bytes per sample, low byte first, so stored bytes 9A 09 come back as 0x099A whatever
// the host's byte order.
std::vector<uint16_t> window(const sim::Board& board, uint32_t address, std::size_t samples) {
  const auto bytes = board.physical_memory(address, samples * 2);
  std::vector<uint16_t> words(samples);
  for (std::size_t i = 0; i < samples; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return words;
}

TEST(GenDma, AWindowIsAMultipleOf128BytesAndItsEndWordGoesToTheBlock) {
  auto board = sim::board().nominal_calibration().build();
  const auto child = genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 8), 6);
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x104), 6);
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0);
    EXPECT_EQ(board.reg(kMap, 0x108), kS);
    // The end register holds the address of the window's last 8-byte word, not the end itself:
    // 0x80 - 8 = 0x78.
    EXPECT_EQ(board.reg(kMap, 0x10C), kS + 0x78);
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0) << "the channel's own window is given up first";
  });
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_axi_ReserveMemory(hl_channel_t, uint32_t, uint32_t)}(*) The start address may be greater "
            "than the end address.\n"
            "[E] {*:int gen_axi_ReserveMemory(hl_channel_t, uint32_t, uint32_t)}(*) Memory size must be a multiple of "
            "0x80.\n");
}

// Two windows of different sizes at two decimations: each channel's bounds, switch
// and decimation in its own registers, each burst a pass over its own window.
TEST(GenDma, EachChannelHasItsOwnWindowRegistersAndBurstLength) {
  auto board = sim::board().nominal_calibration().build();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0);              // 64 samples
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_2, kS + 0x10000, kS + 0x20000), 0);  // 32768 samples
    EXPECT_EQ(board.reg(kMap, 0x108), kS);
    EXPECT_EQ(board.reg(kMap, 0x10C), kS + 0x78);
    EXPECT_EQ(board.reg(kMap, 0x118), kS + 0x10000);
    EXPECT_EQ(board.reg(kMap, 0x11C), kS + 0x1FFF8);
    ASSERT_EQ(hl_GenAxiSetEnable(HL_CH_2, true), 0);
    EXPECT_EQ(board.reg(kMap, 0x104), 0u);
    EXPECT_EQ(board.reg(kMap, 0x114), 1u);
    // The start values are the opposite of the expected ones, so a getter that returns 0 without
    // writing still fails. The channel constants double as indexes 0 and 1.
    bool enabled[2] = {true, false};
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) EXPECT_EQ(hl_GenAxiGetEnable(ch, &enabled[ch]), 0);
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    ASSERT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 0);
    ASSERT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_1, 125), 0);  // 1 MHz: 64 µs per pass
    ASSERT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_2, 250), 0);  // 500 kHz: 65536 µs per pass
    EXPECT_EQ(board.reg(kMap, 0x130), 125u);
    EXPECT_EQ(board.reg(kMap, 0x134), 250u);
    // The requested period of 1 is shorter than a pass and is raised to the pass plus 1 µs. 64
    // samples at 1 MHz give 64 + 1 = 65, and 32768 samples at 500 kHz give 65536 + 1 = 65537.
    const uint32_t stored[2] = {65, 65537};
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      ASSERT_EQ(hl_GenBurstPeriod(ch, 1), 0);
      uint32_t period = 0;
      hl_GenGetBurstPeriod(ch, &period);
      EXPECT_EQ(period, stored[ch]) << "channel " << ch;
    }
    std::vector<float> high(64, 0.5f);
    std::vector<float> low(64, -0.5f);
    ASSERT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, high.data(), 64), 0);
    ASSERT_EQ(hl_GenAxiWriteWaveform(HL_CH_2, low.data(), 64), 0);
    // Codes are 14-bit two's complement with 8192 steps per unit: 0.5 is 4096, or 0x1000, and -0.5
    // is 16384 - 4096 = 12288, or 0x3000.
    EXPECT_EQ(window(board, kS, 64), std::vector<uint16_t>(64, 0x1000));
    EXPECT_EQ(window(board, kS + 0x10000, 64), std::vector<uint16_t>(64, 0x3000));
  });
}

TEST(GenDma, AnOverlappingWindowIsRefusedWithMinusOneAndLeavesTheChannelWithout) {
  auto board = sim::board().nominal_calibration().build();
  const auto child = genkit::in_child([] {
    start();
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_2, kS + 0x1000, kS + 0x2000), 0);
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x800), 0);
    // The request lies within channel 2's window, 0x1000 to 0x2000. Channel 1's own window is
    // given up before the new one is tried, so the refusal leaves it with none.
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS + 0x1000, kS + 0x1080), -1) << "touching ends overlap";
    EXPECT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 6) << "the old window went with the refused request";
    // Switching off needs no window, unlike switching on.
    EXPECT_EQ(hl_GenAxiSetEnable(HL_CH_1, false), 0);
    EXPECT_EQ(hl_GenAxiSetEnable(HL_CH_2, true), 0);
    EXPECT_EQ(hl_GenAxiReleaseMemory(HL_CH_2), 0);
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS + 0x1000, kS + 0x1080), 0) << "released windows free their memory";
  });
  // The failed step's message ends in a newline of its own: an empty line follows.
  EXPECT_NE(hltest::mask_log(child.err)
                .find("[E] {*:int gen_axi_ReserveMemory(hl_channel_t, uint32_t, uint32_t)}(*) "
                      "axi_reserveMemory(start, end - start, &index) returned \"" +
                      std::string(hl_GetError(-1)) + "\"\n\n"),
            std::string::npos)
      << child.err;
}

TEST(GenDma, WithoutAReservedRegionTheManagerDoesNotStart) {
  // With nullopt the board has no reserved memory node. Initialisation must still pass; the
  // reservation is what fails, with 2, and playback then finds no window.
  auto board = sim::board().nominal_calibration().reserved_memory_node(std::nullopt).build();
  const auto child = genkit::in_child([] {
    start();
    EXPECT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 2);
    EXPECT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 6);
  });
  EXPECT_NE(hltest::mask_log(child.err)
                .find("[E] {*:int gen_axi_ReserveMemory(hl_channel_t, uint32_t, uint32_t)}(*) axi_initManager() "
                      "returned \"" +
                      std::string(hl_GetError(2)) + "\"\n\n"),
            std::string::npos)
      << child.err;
}

TEST(GenDma, DecimationRunsFromOneTo65535) {
  auto board = sim::board().nominal_calibration().build();
  genkit::in_child([&board] {
    start();
    // These are the values just outside each end of the range. No window is reserved in this test,
    // so the factor can be set without one.
    for (uint32_t refused : {0u, 65536u}) EXPECT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_2, refused), 6);
    for (uint32_t accepted : {1u, 65535u}) {
      EXPECT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_2, accepted), 0);
      // Starts at 0, a value the setter refuses, so a getter that writes nothing is caught.
      uint32_t back = 0;
      EXPECT_EQ(hl_GenAxiGetDecimationFactor(HL_CH_2, &back), 0);
      EXPECT_EQ(back, accepted);
    }
    EXPECT_EQ(board.reg(kMap, 0x134), 65535u);
  });
}

TEST(GenDma, SamplesBecomeCodesRelativeToOneAndARefusedWriteChangesNothing) {
  auto board = sim::board().nominal_calibration().build();
  // A known pattern over the whole window makes an untouched sample read back as 0xABAB.
  board.set_physical_memory(kS, std::vector<uint8_t>(0x80, 0xAB));
  const auto child = genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0);
    std::vector<float> samples(64, 0);
    samples[0] = 0.5f;
    samples[1] = -1.0f;
    samples[2] = 1.0f;
    samples[3] = -0.25f;
    samples[4] = 0.3f;
    // The bad sample sits behind valid ones. A writer that stored samples while still checking
    // them would already have replaced sample 0, which the check after the call would catch.
    samples[10] = 1.2f;
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 64), 17);
    EXPECT_EQ(window(board, kS, 1)[0], 0xABABu) << "nothing written";
    // NaN compares false with both limits, so a plain test for above 1 or below -1 would let it
    // through.
    samples[10] = std::nanf("");
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 64), 17);
    samples[10] = 0;
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 64), 0);
    // 1.0 would be code 8192, past the 14-bit maximum, and is held to 8191, or 0x1FFF. -1.0
    // becomes 16384 - 8192 = 0x2000 and -0.25 becomes 16384 - 2048 = 0x3800.
    const auto words = window(board, kS, 5);
    // 0.3 is 2457.6 codes, rounded.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x1000, 0x2000, 0x1FFF, 0x3800, 0x099A}));
  });
  const std::string refusal =
      "[E] {*:int gen_axi_WriteWaveform(hl_channel_t, const float*, uint32_t)}(*) The signal is greater than "
      "acceptable. Min -1.000000 Max 1.000000\n";
  EXPECT_EQ(genkit::generator_lines(child.err), refusal + refusal);
}

TEST(GenDma, ACountOtherThanTheWindowsIsWarnedAndALargerOneRefused) {
  auto board = sim::board().nominal_calibration().build();
  // Covers twice the window's 128 bytes, so the sample just past its end has a known value.
  board.set_physical_memory(kS, std::vector<uint8_t>(0x100, 0xAB));
  const auto child = genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0);
    std::vector<float> samples(65, 0.5f);
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 64), 0);
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 65), 6);
    samples[0] = 0;
    // Replaces sample 0 and is accepted with a warning; the others keep 0.5 from the first write.
    EXPECT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, samples.data(), 1), 0);
    const auto words = window(board, kS, 65);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0x1000u) << "a shorter write leaves the rest";
    EXPECT_EQ(words[64], 0xABABu) << "past the window";
  });
  const std::string warning =
      "[W] {*:int gen_axi_WriteWaveform(hl_channel_t, const float*, uint32_t)}(*) Input buffer size does not match "
      "memory size\n";
  // The exact fit logs nothing. The 65 samples give the warning and then the error, and the single
  // sample gives the warning alone.
  EXPECT_EQ(genkit::generator_lines(child.err),
            warning +
                "[E] {*:int gen_axi_WriteWaveform(hl_channel_t, const float*, uint32_t)}(*) The input buffer is "
                "larger than the reserved memory.\n" +
                warning);
}

TEST(GenDma, PlaybackNeedsAWindowAndMakesTheBurstAPassOverIt) {
  auto board = sim::board().nominal_calibration().build();
  const auto child = genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 6);
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x10000), 0);  // 32768 samples
    ASSERT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 0);
    EXPECT_EQ(board.reg(kMap, 0x104), 1u);
    // The setter refuses 0, so the zero goes straight into the register. Without a decimation a
    // pass has no length, and the period request below is refused.
    board.set_reg(kMap, 0x130, 0);
    uint32_t kept = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &kept);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 5000), 6);
    // Inside a frequency change the period is re-applied and refused unreported.
    EXPECT_EQ(hl_GenFreq(HL_CH_1, 2000), 0);
    uint32_t now = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &now);
    EXPECT_EQ(now, kept) << "the old period stays";
    ASSERT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_1, 125), 0);  // 1 MHz: 32768 µs per pass
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 2), 0);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 70000), 0);
    // Two passes of 32768 µs take 65536 µs, so the register gets the remaining 4464 of the
    // requested 70000.
    EXPECT_EQ(board.reg(kMap, 0x20), 70000u - 65536u);
    // 1000 is shorter than the two passes, so the stored period becomes 65536 + 1.
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 1000), 0);
    uint32_t period = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 65537u);
  });
  // The refusal inside hl_GenFreq adds no line, so the decimation message appears once.
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_axi_SetEnable(hl_channel_t, bool)}(*) Memory not reserved.\n"
            "[E] {*:int gen_setBurstPeriod(hl_channel_t, uint32_t)}(*) Decimation is not set for AXI mode\n");
}

}  // namespace
