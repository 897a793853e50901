// Read-out of the rings in counts and volts, by position, window, oldest and
// latest data, and into buffer sets, with rings preset on the simulated board.
#include "acq_handler.h"
#include "acq_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using acqtest::expect_passed;
using acqtest::kRingA;
using acqtest::kRingB;
using acqtest::started;

// Checks what a caller gets back when the sample rings are read: counts or volts, taken from a
// position, over a window or on either side of the write pointer, directly or through a buffer
// set. A test builds a simulated board, presets ring words and pointers, and makes its read-out
// calls in a lambda given to started. An ASSERT that fails leaves only that lambda, so the outcome
// has to pass through expect_passed. One wide test drives a table of entry points and recomputes
// the expected values from the formula that filled the rings.
constexpr uint32_t kWritePointerA = 0x18;
constexpr uint32_t kWritePointerB = 0x118;

// Ring words at the given positions.
void preset(sim::Board& board, uint32_t ring, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  // Positions count 32-bit words while set_reg takes byte offsets, hence the factor 4: position 11
  // lies 44 bytes into the ring.
  for (const auto& [pos, word] : words) board.set_reg(1, ring + 4 * pos, word);
}

// The whole ring counting up: position p holds p + base.
void count_up(sim::Board& board, uint32_t ring, uint32_t base = 0) {
  std::vector<uint32_t> words(16384);
  for (uint32_t p = 0; p < 16384; ++p) words[p] = p + base;
  board.write_block(1, ring, words);
}

TEST(AcqReadout, PositionsWrapAndCountsAreLimitedToTheRing) {
  // 16-bit converter, so that every position's count is its own.
  auto board = sim::board().model(acqtest::kKc).build();
  count_up(board, kRingA);
  expect_passed(started([&] {
    std::vector<int16_t> out(16384 + 8, -1);
    uint32_t count = 20000;
    ASSERT_EQ(acq_GetDataRaw(0, 5, &count, out.data(), false), 0);
    EXPECT_EQ(count, 16384u) << "the limit is written back";
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[16383], 4);
    EXPECT_EQ(out[16384], -1) << "nothing written past the limit";

    count = 3;
    ASSERT_EQ(acq_GetDataRaw(0, 16383, &count, out.data(), false), 0);
    EXPECT_EQ((std::vector<int16_t>(out.begin(), out.begin() + 3)), (std::vector<int16_t>{16383, 0, 1}));

    count = 8;
    // Both ends belong to the window: 16380 to 16383 are four samples and 0 to 3 four more, so it
    // needs room for 8.
    ASSERT_EQ(acq_GetDataPosRaw(0, 16380, 3, out.data(), &count), 0);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ((std::vector<int16_t>(out.begin(), out.begin() + 8)),
              (std::vector<int16_t>{16380, 16381, 16382, 16383, 0, 1, 2, 3}));
    count = 7;
    // One element short of the window gives 14 and leaves count at 7, instead of a success with
    // fewer samples.
    EXPECT_EQ(acq_GetDataPosRaw(0, 16380, 3, out.data(), &count), 14);
    EXPECT_EQ(count, 7u);
    // The window has (99 - 100) mod 16384 + 1 = 16384 samples, so room for 16383 is one too few.
    count = 16383;
    EXPECT_EQ(acq_GetDataPosRaw(0, 100, 99, out.data(), &count), 14) << "end = start - 1 is the whole ring";
    count = 16384;
    // A start beyond the ring is reduced modulo 16384: 16484 becomes 100, and the window again
    // covers the whole ring.
    EXPECT_EQ(acq_GetDataPosRaw(0, 100 + 16384, 99, out.data(), &count), 0);
    EXPECT_EQ(out[0], 100);
    count = 1;
    EXPECT_EQ(acq_GetDataPosRaw(0, 42, 42, out.data(), &count), 0);
    EXPECT_EQ(out[0], 42);
    EXPECT_EQ(acq_GetNormalizedDataPos(16384 + 7), 7u);
  }));
}

// The sample at the write pointer counts as the newest and the one after it as the oldest, so both
// kinds of read hang on position 10 here.
TEST(AcqReadout, OldestAndLatestDataSitEitherSideOfTheWritePointer) {
  auto board = sim::board().model(acqtest::kKc).build();
  count_up(board, kRingA);
  board.set_reg(1, kWritePointerA, 10);
  expect_passed(started([&] {
    std::vector<int16_t> out(16384);
    uint32_t count = 16;
    // The first position is 10 + 1 - 16 = -5, which wraps to 16379.
    ASSERT_EQ(acq_GetLatestDataRaw(0, &count, out.data()), 0);
    EXPECT_EQ((std::vector<int16_t>(out.begin(), out.begin() + 16)),
              (std::vector<int16_t>{16379, 16380, 16381, 16382, 16383, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    count = 16384;
    ASSERT_EQ(acq_GetOldestDataRaw(0, &count, out.data()), 0);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[16383], 10) << "the last sample is the one at the write pointer";
    // The start has to be worked out from the limited count: 10 + 1 - 16384 wraps to 11. Worked
    // out from 20000 it would be 12779, and the buffer of 16384 would be overrun as well.
    count = 20000;
    ASSERT_EQ(acq_GetLatestDataRaw(0, &count, out.data()), 0);
    EXPECT_EQ(count, 16384u);
    EXPECT_EQ(out[0], 11) << "the whole ring, ending at the write pointer";
    EXPECT_EQ(out[16383], 10);
    std::vector<float> volts(16384);
    count = 2;
    ASSERT_EQ(acq_GetLatestDataV(0, &count, volts.data()), 0);
    EXPECT_FLOAT_EQ(volts[1], 10.0f / 32768 * 0.5f) << "16-bit, full scale 1 V, gain factor 0.5";
    count = 20000;
    ASSERT_EQ(acq_GetLatestDataV(0, &count, volts.data()), 0);
    EXPECT_EQ(count, 16384u);
    EXPECT_FLOAT_EQ(volts[0], 11.0f / 32768 * 0.5f);
  }));
}

// Both candidates for B's oldest sample hold a telling value: A's pointer 10 leads to position 11
// and 111, while B's own pointer 500 would lead to position 501 and 501.
TEST(AcqReadout, WithoutSplitTriggerChannelBFollowsChannelAsWritePointer) {
  auto board = sim::board().model(acqtest::kKc).build();
  preset(board, kRingB, {{11, 111}, {501, 501}});
  board.set_reg(1, kWritePointerA, 10);
  board.set_reg(1, kWritePointerB, 500);
  expect_passed(started([&] {
    int16_t out[1] = {};
    uint32_t count = 1;
    ASSERT_EQ(acq_GetOldestDataRaw(1, &count, out), 0);
    EXPECT_EQ(out[0], 111);
    uint32_t wp = 0;
    EXPECT_EQ(acq_GetWritePointer(1, &wp), 0);
    EXPECT_EQ(wp, 10u);
  }));
}

// The converter's width decides which bits are kept and which one is the sign. On the 14-bit model
// 0xFFFF1FFF keeps 0x1FFF = 8191; on the 16-bit model 0x18000 keeps 0x8000, which is -32768.
TEST(AcqReadout, CountsAreSignExtendedAtTheConvertersTopBit) {
  struct Case {
    const char* model;
    uint32_t word;
    int16_t count;
  };
  const Case cases[] = {
      {acqtest::kKa, 0x3FFF, -1},      {acqtest::kKa, 0x2000, -8192},  {acqtest::kKa, 0xFFFF1FFF, 8191},
      {acqtest::kKd, 0xFFF, -1},       {acqtest::kKd, 0x800, -2048},   {acqtest::kKd, 0x7FF, 2047},
      {acqtest::kKc, 0x18000, -32768},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).build();
    preset(board, kRingA, {{0, c.word}});
    expect_passed(started([&] {
      int16_t out[1] = {};
      uint32_t count = 1;
      ASSERT_EQ(acq_GetDataRaw(0, 0, &count, out, false), 0);
      EXPECT_EQ(out[0], c.count) << c.model << " " << c.word;
    }));
  }
}

TEST(AcqReadout, CalibratedCountsTruncateTowardZero) {
  auto board = sim::board().model(acqtest::kKa).build();
  // -10 and +10 at gain 0.66: -6.6 and 6.6 become -6 and 6 (a shift would floor to -7).
  preset(board, kRingA, {{0, 0x3FF6}, {1, 10}, {2, 0x3FFF}});
  expect_passed(started([&] {
    acqtest::set_adc_calibration(0.66, 0);
    int16_t out[3] = {};
    uint32_t count = 3;
    ASSERT_EQ(acq_GetDataRaw(0, 0, &count, out, true), 0);
    EXPECT_EQ(out[0], -6);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 0) << "-0.66 is 0";
    ASSERT_EQ(acq_GetDataRaw(0, 0, &count, out, false), 0);
    EXPECT_EQ(out[0], -10) << "the plain read ignores the calibration";
    // A new calibration applies from the next read on, without a restart. At gain 1 the second
    // sample gives 10 - 5 = 5.
    acqtest::set_adc_calibration(1.0, 5);
    ASSERT_EQ(acq_GetDataRaw(0, 0, &count, out, true), 0);
    EXPECT_EQ(out[1], 5) << "the offset is taken off";
  }));
}

// Volts are the count over 8192, times the full scale of the range, with the channel offset added
// last. At gain setting 0 a count of 4096 is 0.5 V.
TEST(AcqReadout, VoltsCarryTheCalibrationTheGainFactorAndTheChannelOffset) {
  auto board = sim::board().model(acqtest::kKa).build();
  preset(board, kRingA, {{0, 4096}, {1, 0x3000}});  // half of full scale, and -half
  expect_passed(started([&] {
    float volts[2] = {};
    uint32_t count = 2;
    ASSERT_EQ(acq_GetDataV(0, 0, &count, volts), 0);
    EXPECT_FLOAT_EQ(volts[0], 0.5f);
    EXPECT_FLOAT_EQ(volts[1], -0.5f);
    ASSERT_EQ(acq_SetOffset(0, 0.1f), 0);
    ASSERT_EQ(acq_GetDataV(0, 0, &count, volts), 0);
    EXPECT_FLOAT_EQ(volts[0], 0.6f);
    int16_t counts[2] = {};
    ASSERT_EQ(acq_GetDataRaw(0, 0, &count, counts, true), 0);
    EXPECT_EQ(counts[0], 4096) << "the offset is for volts only";
    // The factor 20 of this range applies to the sample but not to the offset: 0.5 * 20 + 0.1 =
    // 10.1, where scaling both would give 12.
    ASSERT_EQ(acq_SetGain(0, 1), 0);
    ASSERT_EQ(acq_GetDataV(0, 0, &count, volts), 0);
    EXPECT_FLOAT_EQ(volts[0], 10.1f) << "HV: half of full scale is ten volts";
    acqtest::set_adc_calibration(0.5, 0);
    double wide[2] = {};
    ASSERT_EQ(acq_GetDataVEx(0, 0, &count, wide, false), 0);
    // -4096 * 0.5 = -2048 counts, a quarter of full scale below zero; times 20 that is -5, plus
    // the offset -4.9. The offset was passed as a float, so the double result needs a tolerance.
    EXPECT_NEAR(wide[1], -4.9, 1e-6);
  }));
}

// A buffer set of one kind per channel, freed with the object.
struct Set {
  buffers_t* set;
  explicit Set(uint8_t channels, uint32_t length) : set(hl_createBuffer(channels, length, true, true, true)) {}
  ~Set() {
    // hl_deleteBuffer gives up the arrays but not the struct, which is freed afterwards because
    // the arrays are reached through it.
    hl_deleteBuffer(set);
    std::free(set);
  }
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
};

// A channel without a calibration entry fails even when plain counts are asked for. The lookup's
// own code 5 shows in the log while the caller gets 6; a channel beyond the board's is told apart
// by 24.
TEST(AcqReadout, AChannelWithoutCalibrationCannotBeReadAtAll) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    hl_calib_params_t record = hl_GetCalibrationSettings();
    record.fast_adc_count_1_1 = 1;  // channel B has no entry
    hl_CalibrationSetParams(record);
    int16_t out[4] = {};
    uint32_t count = 4;
    EXPECT_EQ(acq_GetDataRaw(1, 0, &count, out, false), 6);
    EXPECT_EQ(acq_GetDataRaw(0, 0, &count, out, false), 0);
    EXPECT_EQ(acq_GetDataRaw(2, 0, &count, out, false), 24);
    // A buffer set stops at that channel: A is filled, B keeps what it held.
    Set s(2, 4);
    s.set->counts_int16[0][0] = s.set->counts_int16[1][0] = 99;
    EXPECT_EQ(acq_GetData(0, s.set), 6);
    EXPECT_EQ(s.set->counts_int16[0][0], 0);
    EXPECT_EQ(s.set->counts_int16[1][0], 99);
  });
  expect_passed(child);
  const std::string missing_b =
      "[E] {*:hl_calib_error calib_GetFastADCCalibValue(hl_channel_calib_t, hl_acq_ac_dc_mode_calib_t, "
      "double*, int32_t*, uint_gain_calib_t*)}(*) Wrong channel: 1 in DC mode\n";
  // The comparison is exact and in call order: the failed read of B, the refused channel 2, then
  // the buffer set. The successful read of A adds no line.
  EXPECT_EQ(acqtest::body_log(child),
            missing_b +
                "[E] {*:int acq_GetDataRaw(hl_channel_t, uint32_t, uint32_t*, int16_t*, bool)}(*) Get calibaration: 5\n"
                "[E] {*:int acq_GetDataRaw(hl_channel_t, uint32_t, uint32_t*, int16_t*, bool)}(*) "
                "Channel is larger than allowed\n" +
                missing_b +
                "[E] {*:int acq_GetDataInBuffer(hl_channel_t, uint32_t, uint32_t*, int32_t, buffers_t*)}(*) "
                "Get calibaration: 5\n");
}

// The 12-bit board's rings: at every position a code of its own in each
// channel, with bits above the code set.
uint32_t ring_word(int channel, uint32_t pos) {
  // Five is odd, so the 12-bit codes of a channel repeat only after 4096 positions. Channel A
  // holds 0xFF1, or -15, at position 16381 and 0 at position 0, so the codes keep rising by 5
  // across the ring's end. Channel B is 0x801 ahead at the same position.
  return 0x5A5A5000u | ((pos * 5 + static_cast<uint32_t>(channel) * 0x801) & 0xFFF);
}

int32_t code_of(uint32_t word) {
  // Bit 11 is the sign: 0x801 = 2049 becomes 2049 - 4096 = -2047.
  const auto code = static_cast<int32_t>(word & 0xFFF);
  return code >= 0x800 ? code - 0x1000 : code;
}

enum class Kind { counts, calibrated_counts, volts };

// One read-out entry point: what it delivers, where its window starts for a
// write pointer, and a call that delivers 8 samples of a channel as doubles. A
// buffer set read with a shift keeps its indices: index k holds the position
// start + k, or that less the set's length for the samples the shift brought in.
struct ReadCase {
  const char* name;
  Kind kind;
  // May give a position outside the ring, even one below zero that wraps as unsigned: latest(3) is
  // 0xFFFFFFFC. Taken modulo 16384 that is still 16380, as 16384 divides 2^32.
  uint32_t (*start)(uint32_t wp);
  int (*read)(hl_channel_t channel, double* out);
  int32_t shift = 0;
};

constexpr uint32_t kCount = 8;
constexpr uint32_t kPos = 16381;  // the windows cross the ring's end

uint32_t at_position(uint32_t) { return kPos; }
uint32_t oldest(uint32_t wp) { return wp + 1; }
uint32_t latest(uint32_t wp) { return wp + 1 - kCount; }

template <typename T, typename Read>
int into_doubles(double* out, Read read) {
  T samples[kCount] = {};
  const int status = read(samples);
  for (uint32_t i = 0; i < kCount; ++i) out[i] = samples[i];
  return status;
}

// The four shapes of read-out call, each with its count form.
template <typename T, int (*Read)(hl_channel_t, uint32_t*, T*)>
int with_count(hl_channel_t c, double* out) {
  // The entry point is a template argument and not a captured value, so the instantiation is a
  // plain function whose address fits ReadCase::read.
  return into_doubles<T>(out, [c](T* s) {
    uint32_t n = kCount;
    return Read(c, &n, s);
  });
}

template <typename T, int (*Read)(hl_channel_t, T*, uint32_t)>
int count_form(hl_channel_t c, double* out) {
  return into_doubles<T>(out, [c](T* s) { return Read(c, s, kCount); });
}

template <typename T, int (*Read)(hl_channel_t, uint32_t, uint32_t*, T*)>
int from_position(hl_channel_t c, double* out) {
  return into_doubles<T>(out, [c](T* s) {
    uint32_t n = kCount;
    return Read(c, kPos, &n, s);
  });
}

template <typename T, int (*Read)(hl_channel_t, uint32_t, T*, uint32_t)>
int from_position_count_form(hl_channel_t c, double* out) {
  return into_doubles<T>(out, [c](T* s) { return Read(c, kPos, s, kCount); });
}

template <typename T, int (*Read)(hl_channel_t, uint32_t, uint32_t, T*, uint32_t*)>
int window(hl_channel_t c, double* out) {
  return into_doubles<T>(out, [c](T* s) {
    uint32_t n = kCount;
    // The end is inclusive and passed unreduced: 16381 + 8 - 1 = 16388 has to be taken as position
    // 4.
    return Read(c, kPos, kPos + kCount - 1, s, &n);
  });
}

template <typename T, int (*Read)(hl_channel_t, uint32_t, uint32_t, T*, uint32_t)>
int window_count_form(hl_channel_t c, double* out) {
  return into_doubles<T>(out, [c](T* s) { return Read(c, kPos, kPos + kCount - 1, s, kCount); });
}

// The set's own arrays of channel c, read through a set of both channels.
int from_set(hl_channel_t c, double* out, bool calibrated_counts, bool volts, int32_t shift = 0) {
  buffers_t* set = hl_createBuffer(2, kCount, true, false, true);
  // Only the flag for counts is set here; the volts case relies on calib_volts being on from
  // creation.
  set->calib_counts = calibrated_counts;
  uint32_t n = kCount;
  const int status = hl_AcqGetDataWithCorrection(kPos, &n, shift, set);
  for (uint32_t i = 0; i < kCount; ++i) {
    out[i] = volts ? set->volts_float[c][i] : set->counts_int16[c][i];
  }
  hl_deleteBuffer(set);
  std::free(set);
  return status;
}

// To cover another entry point, add a row pairing its kind and start rule with the adapter that
// matches its signature. The shifted rows state the shift twice, in the lambda and as the last
// member; the two must agree, since the expected positions come from the member.
const ReadCase kReads[] = {
    {"hl_AcqGetDataRaw", Kind::counts, at_position, from_position<int16_t, hl_AcqGetDataRaw>},
    {"hl_AcqGetDataRawNP", Kind::counts, at_position, from_position_count_form<int16_t, hl_AcqGetDataRawNP>},
    {"hl_AcqGetDataRawWithCalib", Kind::calibrated_counts, at_position,
     from_position<int16_t, hl_AcqGetDataRawWithCalib>},
    {"hl_AcqGetDataRawWithCalibNP", Kind::calibrated_counts, at_position,
     from_position_count_form<int16_t, hl_AcqGetDataRawWithCalibNP>},
    {"hl_AcqGetDataPosRaw", Kind::counts, at_position, window<int16_t, hl_AcqGetDataPosRaw>},
    {"hl_AcqGetDataPosRawNP", Kind::counts, at_position, window_count_form<int16_t, hl_AcqGetDataPosRawNP>},
    {"hl_AcqGetDataPosV", Kind::volts, at_position, window<float, hl_AcqGetDataPosV>},
    {"hl_AcqGetDataPosVNP", Kind::volts, at_position, window_count_form<float, hl_AcqGetDataPosVNP>},
    {"hl_AcqGetDataV", Kind::volts, at_position, from_position<float, hl_AcqGetDataV>},
    {"hl_AcqGetDataVNP", Kind::volts, at_position, from_position_count_form<float, hl_AcqGetDataVNP>},
    {"hl_AcqGetOldestDataRaw", Kind::counts, oldest, with_count<int16_t, hl_AcqGetOldestDataRaw>},
    {"hl_AcqGetOldestDataRawNP", Kind::counts, oldest, count_form<int16_t, hl_AcqGetOldestDataRawNP>},
    {"hl_AcqGetLatestDataRaw", Kind::counts, latest, with_count<int16_t, hl_AcqGetLatestDataRaw>},
    {"hl_AcqGetLatestDataRawNP", Kind::counts, latest, count_form<int16_t, hl_AcqGetLatestDataRawNP>},
    {"hl_AcqGetOldestDataV", Kind::volts, oldest, with_count<float, hl_AcqGetOldestDataV>},
    {"hl_AcqGetOldestDataVNP", Kind::volts, oldest, count_form<float, hl_AcqGetOldestDataVNP>},
    {"hl_AcqGetLatestDataV", Kind::volts, latest, with_count<float, hl_AcqGetLatestDataV>},
    {"hl_AcqGetLatestDataVNP", Kind::volts, latest, count_form<float, hl_AcqGetLatestDataVNP>},
    {"set counts", Kind::counts, at_position,
     [](hl_channel_t c, double* out) { return from_set(c, out, false, false); }},
    {"set calibrated counts, shifted", Kind::calibrated_counts, at_position,
     [](hl_channel_t c, double* out) { return from_set(c, out, true, false, -3); }, -3},
    {"set volts, shifted", Kind::volts, at_position,
     [](hl_channel_t c, double* out) { return from_set(c, out, false, true, 5); }, 5},
};

// Ring codes, offsets, range and coupling differ between the two channels, so a read that takes a
// setting from the wrong channel shows up.
TEST(AcqReadout, EveryReadOutEntryPointDeliversItsChannelsWindowWithThatChannelsCalibration) {
  auto board = sim::board().model(acqtest::kKd).build();
  for (int channel = 0; channel < 2; ++channel) {
    std::vector<uint32_t> words(16384);
    for (uint32_t p = 0; p < 16384; ++p) words[p] = ring_word(channel, p);
    board.write_block(1, channel == 0 ? kRingA : kRingB, words);
  }
  // Channel B's own pointer is never the one read without split trigger.
  board.set_reg(1, kWritePointerB, 100);
  struct Front {
    int range;
    bool ac;
  };
  // Per pass the range and coupling of A and of B; over the passes each channel
  // reads through every table, and the two channels never share one.
  const Front passes[][2] = {{{0, false}, {1, true}}, {{1, true}, {0, false}}, {{0, true}, {1, false}},
                             {{1, false}, {0, true}}};
  constexpr float kOffsets[2] = {0.125f, -0.25f};
  expect_passed(started([&] {
    acqtest::set_distinct_adc_calibration();
    // Set once, before the passes: the offsets have to survive the later changes of range and
    // coupling.
    for (int channel = 0; channel < 2; ++channel) ASSERT_EQ(hl_AcqSetOffset(channel, kOffsets[channel]), 0);
    for (const auto& pass : passes) {
      for (int channel = 0; channel < 2; ++channel) {
        ASSERT_EQ(hl_AcqSetGain(channel, pass[channel].range), 0);
        ASSERT_EQ(hl_AcqSetAC_DC(channel, pass[channel].ac ? HL_AC : HL_DC), 0);
      }
      // With 16380 the oldest window crosses the ring's end, from 16381 to 4; with 3 the latest
      // window does, from 16380 to 3.
      for (const uint32_t wp : {16380u, 3u}) {
        board.set_reg(1, kWritePointerA, wp);
        for (const auto& r : kReads) {
          for (int channel = 0; channel < 2; ++channel) {
            const Front f = pass[channel];
            const auto cal = acqtest::distinct_calibration(f.range, f.ac, channel);
            double out[kCount] = {};
            ASSERT_EQ(r.read(channel, out), 0) << r.name;
            for (uint32_t i = 0; i < kCount; ++i) {
              const int32_t k = static_cast<int32_t>(i), n = static_cast<int32_t>(kCount);
              // Index k holds start + shift + ((k - shift) mod n); adding n keeps C++'s remainder
              // from staying negative. With shift -3 and n 8, index 5 gives -3 + 0, so start - 3,
              // and index 0 gives -3 + 3, so start itself. With shift 5, index 0 holds start + 8.
              const uint32_t pos = r.start(wp) + static_cast<uint32_t>(r.shift + ((k - r.shift) % n + n) % n);
              const int32_t code = code_of(ring_word(channel, pos % 16384));
              double expected = code;
              if (r.kind == Kind::calibrated_counts) expected = acqtest::calibrated(code, cal);
              if (r.kind == Kind::volts) {
                expected = kOffsets[channel] + acqtest::calibrated(code, cal) / 2048.0 * (f.range == 1 ? 20 : 1);
              }
              EXPECT_NEAR(out[i], expected, 1e-5) << r.name << " channel " << channel << " sample " << i
                                                  << " write pointer " << wp << " range " << f.range << " ac "
                                                  << f.ac;
            }
          }
        }
      }
    }
  }));
}

// Position p lands at index (p - 1000) mod 100, so a sample that two reads with different shifts
// have in common sits at the same index in both.
TEST(AcqReadout, BufferSetsKeepIndicesAlignedToThePositionWhateverTheShift) {
  auto board = sim::board().model(acqtest::kKc).build();
  count_up(board, kRingA);
  count_up(board, kRingB, 20000);
  expect_passed(started([&] {
    Set s(2, 100);
    ASSERT_NE(s.set, nullptr);
    uint32_t count = 100;
    // Reads positions 995 to 1094. The five before 1000 go to indices 95 to 99, and 1000 stays at
    // index 0.
    ASSERT_EQ(acq_GetDataWithCorrection(1000, &count, -5, s.set), 0);
    EXPECT_EQ(s.set->counts_int16[0][95], 995);
    EXPECT_EQ(s.set->counts_int16[0][99], 999);
    EXPECT_EQ(s.set->counts_int16[0][0], 1000);
    EXPECT_EQ(s.set->counts_int16[0][94], 1094);
    EXPECT_EQ(s.set->counts_int16[1][0], 21000) << "channel B from the same position";
    // A shift beyond the length, with a length that is not a power of two.
    ASSERT_EQ(acq_GetDataWithCorrection(1000, &count, -150, s.set), 0);
    EXPECT_EQ(s.set->counts_int16[0][50], 850);
    EXPECT_EQ(s.set->counts_int16[0][0], 900);
    EXPECT_EQ(s.set->counts_int16[0][49], 949);
    EXPECT_FLOAT_EQ(s.set->volts_float[0][0], 900.0f / 32768 * 0.5f);
    EXPECT_DOUBLE_EQ(s.set->volts_double[0][0], s.set->volts_float[0][0]);
    ASSERT_EQ(acq_GetDataWithCorrection(1000, &count, 250, s.set), 0);
    EXPECT_EQ(s.set->counts_int16[0][50], 1250);

    // Shift 0 is the plain set read.
    ASSERT_EQ(acq_GetData(3000, s.set), 0);
    EXPECT_EQ(s.set->counts_int16[0][7], 3007);
    count = 500;
    ASSERT_EQ(acq_GetDataWithCorrection(3000, &count, 0, s.set), 0);
    EXPECT_EQ(count, 100u) << "limited to the set's length";
  }));
}

// The flags act separately and count at the time of the read. At gain 0.5 the count 4096 gives
// 2048 counts and 0.25 V calibrated, or 4096 counts and 0.5 V plain.
TEST(AcqReadout, BufferSetsApplyTheCalibrationEachFlagAsksFor) {
  auto board = sim::board().model(acqtest::kKa).build();
  preset(board, kRingA, {{0, 4096}});
  expect_passed(started([&] {
    acqtest::set_adc_calibration(0.5, 0);
    Set s(1, 1);
    ASSERT_EQ(acq_GetData(0, s.set), 0) << "a set for fewer channels than the board has";
    EXPECT_EQ(s.set->counts_int16[0][0], 4096) << "counts are not calibrated unless asked";
    EXPECT_FLOAT_EQ(s.set->volts_float[0][0], 0.25f);
    s.set->calib_counts = true;
    s.set->calib_volts = false;
    ASSERT_EQ(acq_GetData(0, s.set), 0);
    EXPECT_EQ(s.set->counts_int16[0][0], 2048);
    EXPECT_FLOAT_EQ(s.set->volts_float[0][0], 0.5f);
  }));
}

// Zero length is a success with nothing read, not an error, and the caller's count is brought down
// from 5 to 0.
TEST(AcqReadout, AnEmptyBufferSetReadsNothingAndSucceeds) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    Set empty(2, 0);
    ASSERT_NE(empty.set, nullptr);
    EXPECT_EQ(acq_GetData(0, empty.set), 0);
    uint32_t count = 5;
    EXPECT_EQ(acq_GetDataWithCorrection(0, &count, -3, empty.set), 0);
    EXPECT_EQ(count, 0u);
    // A deleted set has length 0 and no arrays.
    Set deleted(2, 8);
    // The destructor deletes this set a second time, so hl_deleteBuffer has to accept a set it has
    // already emptied.
    hl_deleteBuffer(deleted.set);
    EXPECT_EQ(acq_GetData(0, deleted.set), 0);
  }));
}

TEST(AcqReadout, BufferSetLengthsAreLimitedToTheRing) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    Set s(2, 20000);
    ASSERT_NE(s.set, nullptr);
    EXPECT_EQ(acq_GetData(0, s.set), 0);
    // Holds whether the limit is applied on creation or on the first read.
    EXPECT_EQ(s.set->buffer_length, 16384u);
  }));
}

}  // namespace
