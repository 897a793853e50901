// The capability queries on the simulated board, for every board model and for
// boards whose model is not recognised.
#include "board_tables.h"
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "hp_internal.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using tables::Model;
using tables::models;

// What the status queries should give, and what the OrDefault twins answer from.
struct Expect {
  // Held by reference, so the table entry has to outlive the Expect; only the two texts are
  // copied.
  const Model& values;
  int status;         // of every status query
  // Separate from the status because the two do not go together: an unrecognised model is expected
  // to answer status 0 and still store nothing.
  bool stores;        // whether the status queries store their value
  std::string eeprom_text;
  std::string mac;
};

// One overload for each value type that the query templates below have to print in a mismatch. The
// int version also prints the status codes.
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(std::uint8_t v) { return std::to_string(unsigned(v)); }
std::string show(std::uint32_t v) { return std::to_string(v); }
std::string show(float v) { return std::to_string(v); }
std::string show(int v) { return std::to_string(v); }
std::string show(hl_HPeModels_t v) { return std::to_string(int(v)); }
std::string show(hl_HPeZynqModels_t v) { return std::to_string(int(v)); }

// The per-channel queries of the slow ADC inputs and the slow DAC outputs.
struct SlowQueries {
  // Goes between "hl_HPGet" and the suffix of the query when a name is built, so it has to be
  // spelled as in the function names.
  const char* kind;
  int (*is_signed)(std::uint32_t, bool*);
  bool (*is_signed_or_default)(std::uint32_t);
  int (*bits)(std::uint32_t, std::uint8_t*);
  std::uint8_t (*bits_or_default)(std::uint32_t);
  int (*full_scale)(std::uint32_t, float*);
  float (*full_scale_or_default)(std::uint32_t);
  std::uint8_t want_bits;
  float want_full_scale;
};

// Lets one loop check both slow converters. The expected bits and full scales are constants of
// Model, not fields of one entry, so the same rows serve for each board model.
const SlowQueries kSlowQueries[] = {
    {"SlowADC", hl_HPGetSlowADCIsSigned, hl_HPGetSlowADCIsSignedOrDefault, hl_HPGetSlowADCBits,
     hl_HPGetSlowADCBitsOrDefault, hl_HPGetSlowADCFullScale, hl_HPGetSlowADCFullScaleOrDefault, Model::kSlowAdcBits,
     Model::kSlowAdcFullScale},
    {"SlowDAC", hl_HPGetSlowDACIsSigned, hl_HPGetSlowDACIsSignedOrDefault, hl_HPGetSlowDACBits,
     hl_HPGetSlowDACBitsOrDefault, hl_HPGetSlowDACFullScale, hl_HPGetSlowDACFullScaleOrDefault, Model::kSlowDacBits,
     Model::kSlowDacFullScale},
};

// Runs every query once and lists what differs from the expectation. Runs inside
// a child: detection state is process-wide.
class QueryCheck {
 public:
  // Keeps a reference only, so the Expect has to live as long as the check does.
  explicit QueryCheck(const Expect& expect) : e_(expect) {}

  const std::string& mismatches() const { return out_; }
  // The failure tests multiply by this count: they expect one message on stderr for each counted
  // call. A call added to run() without being counted would therefore break them.
  int calls() const { return calls_; }

  // A status query: the value is stored with status 0, else the bytes stay as preset.
  template <typename T, typename Query>
  void status(const std::string& name, Query query, T want, int want_status, bool stores) {
    // A byte buffer instead of a plain T, because the preset pattern 0xA5 is not a valid bool and
    // may not be read as one. As bytes it can be compared whatever T is.
    alignas(T) unsigned char raw[sizeof(T)];
    std::memset(raw, 0xA5, sizeof raw);
    ++calls_;
    const int got_status = query(reinterpret_cast<T*>(raw));
    if (got_status != want_status) fail(name, "status " + show(got_status) + ", want " + show(want_status));
    unsigned char untouched[sizeof(T)];
    std::memset(untouched, 0xA5, sizeof untouched);
    if (!stores) {
      // The whole object is compared, so a query that wrote even one byte is reported. The value
      // in want plays no part on this path.
      if (std::memcmp(raw, untouched, sizeof raw) != 0) fail(name, "stored a value");
      return;
    }
    // Read as a T only when a value is expected. If a query answers its status but stores nothing,
    // the preset shows up as the value: 165 for a std::uint8_t, 2779096485 for a std::uint32_t.
    T got;
    std::memcpy(&got, raw, sizeof got);
    // Floats are compared exactly, without a tolerance. The negated form also makes a NaN count as
    // a mismatch, since NaN equals nothing.
    if (!(got == want)) fail(name, show(got) + ", want " + show(want));
  }

  // For queries without arguments, which share the status and the store rule of the Expect.
  // Per-channel queries call status() directly, since an invalid channel changes both.
  template <typename T, typename Query>
  void field(const std::string& name, Query query, T want) {
    status(name, query, want, e_.status, e_.stores);
  }

  // A status query and its OrDefault twin's answer.
  template <typename T, typename Query>
  void both(const std::string& name, Query query, T twin_answer, T want) {
    // The caller has already called the twin to obtain twin_answer, so the twin runs before the
    // status query. Both are counted, and only the total of the count is used.
    field(name, query, want);
    twin(name, twin_answer, want);
  }

  // Takes the answer instead of the function, so the count is raised here for a call that has
  // already been made. No status is involved: a twin has to answer the wanted value even when no
  // profile could be loaded.
  template <typename T>
  void twin(const std::string& name, T got, T want) {
    ++calls_;
    if (!(got == want)) fail(name + "OrDefault", show(got) + ", want " + show(want));
  }

  void text(const std::string& name, int (*query)(char**), const std::string& want) {
    // Starts as null so that an untouched pointer can be told from a stored text. The null check
    // further down comes before the comparison, because comparing a std::string with a null char*
    // is undefined.
    char* got = nullptr;
    ++calls_;
    const int s = query(&got);
    if (s != e_.status) fail(name, "status " + show(s));
    if (e_.stores && (!got || want != got)) fail(name, std::string("\"") + (got ? got : "(null)") + "\"");
    if (!e_.stores && got) fail(name, "stored a text");
  }

  void run();

 private:
  // Collects text instead of using test expectations, because the check runs in a child. The
  // parent sees the differences through the child's output and expects that to be empty.
  void fail(const std::string& name, const std::string& what) { out_ += name + ": " + what + "\n"; }

  const Expect& e_;
  std::string out_;
  int calls_ = 0;
};

void QueryCheck::run() {
  const Model& m = e_.values;
  const bool stores = e_.stores;
  const int st = e_.status;

  // The model and the three texts are checked through the status query alone; the pairs with an
  // OrDefault twin start below.
  field("hl_HPGetModel", hl_HPGetModel, static_cast<hl_HPeModels_t>(m.value));
  text("hl_HPGetModelName", hl_HPGetModelName, m.name);
  text("hl_HPGetModelEEPROM", hl_HPGetModelEEPROM, e_.eeprom_text);
  text("hl_HPGetModelETH_MAC_Address", hl_HPGetModelETH_MAC_Address, e_.mac);

  const auto zynq = static_cast<hl_HPeZynqModels_t>(m.zynq);
  both("hl_HPGetZynqModel", hl_HPGetZynqModel, hl_HPGetZynqModelOrDefault(), zynq);
  both("hl_HPGetDDRSize", hl_HPGetDDRSize, hl_HPGetDDRSizeOrDefault(), std::uint32_t{m.ddr_mb});
  both("hl_HPGetBaseSpeedHz", hl_HPGetBaseSpeedHz, hl_HPGetBaseSpeedHzOrDefault(), m.oscillator_rate);
  both("hl_HPGetBaseFastADCSpeedHz", hl_HPGetBaseFastADCSpeedHz, hl_HPGetBaseFastADCSpeedHzOrDefault(), m.adc_rate);
  both("hl_HPGetHWADCFullScale", hl_HPGetHWADCFullScale, hl_HPGetHWADCFullScaleOrDefault(), m.adc_full_scale);
  both("hl_HPGetHWDACFullScale", hl_HPGetHWDACFullScale, hl_HPGetHWDACFullScaleOrDefault(), m.dac_full_scale);
  both("hl_HPGetSpectrumFastADCSpeedHz", hl_HPGetSpectrumFastADCSpeedHz,
       hl_HPGetSpectrumFastADCSpeedHzOrDefault(), m.spectrum_rate);
  // both() deduces T from the twin's answer and from the wanted value, and the two have to agree
  // exactly. The table's counts and bit widths are therefore narrowed to std::uint8_t before they
  // are passed, or the call would not compile.
  const auto u8 = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  both("hl_HPGetFastADCChannelsCount", hl_HPGetFastADCChannelsCount,
       hl_HPGetFastADCChannelsCountOrDefault(), u8(m.adc_count));
  // A literal instead of a table field: the fast converters are expected to be signed on each
  // model, and on the default record too.
  both("hl_HPGetFastADCIsSigned", hl_HPGetFastADCIsSigned, hl_HPGetFastADCIsSignedOrDefault(), true);
  both("hl_HPGetFastADCBits", hl_HPGetFastADCBits, hl_HPGetFastADCBitsOrDefault(), u8(m.adc_bits));
  both("hl_HPIsFastDAC_Present", hl_HPIsFastDAC_Present, hl_HPIsFastDAC_PresentOrDefault(), m.dac_present);
  both("hl_HPGetFastDACIsTempProtection", hl_HPGetFastDACIsTempProtection,
       hl_HPGetFastDACIsTempProtectionOrDefault(), m.dac_temp_protection);
  both("hl_HPGetBaseFastDACSpeedHz", hl_HPGetBaseFastDACSpeedHz, hl_HPGetBaseFastDACSpeedHzOrDefault(), m.dac_rate);
  both("hl_HPGetFastDACChannelsCount", hl_HPGetFastDACChannelsCount,
       hl_HPGetFastDACChannelsCountOrDefault(), u8(m.dac_count));
  both("hl_HPGetFastDACIsSigned", hl_HPGetFastDACIsSigned, hl_HPGetFastDACIsSignedOrDefault(), true);
  both("hl_HPGetFastDACBits", hl_HPGetFastDACBits, hl_HPGetFastDACBitsOrDefault(), u8(m.dac_bits));
  both("hl_HPGetFastADCIsLV_HV", hl_HPGetFastADCIsLV_HV, hl_HPGetFastADCIsLV_HVOrDefault(), m.lv_hv);
  both("hl_HPGetFastADCIsAC_DC", hl_HPGetFastADCIsAC_DC, hl_HPGetFastADCIsAC_DCOrDefault(), m.ac_dc);
  both("hl_HPGetFastADCIsFilterPresent", hl_HPGetFastADCIsFilterPresent,
       hl_HPGetFastADCIsFilterPresentOrDefault(), m.adc_filter);
  both("hl_HPGetSlowADCChannelsCount", hl_HPGetSlowADCChannelsCount,
       hl_HPGetSlowADCChannelsCountOrDefault(), u8(Model::kSlowCount));
  both("hl_HPGetSlowDACChannelsCount", hl_HPGetSlowDACChannelsCount,
       hl_HPGetSlowDACChannelsCountOrDefault(), u8(Model::kSlowCount));
  both("hl_HPGetIsGainDACx5", hl_HPGetIsGainDACx5, hl_HPGetIsGainDACx5OrDefault(), m.dac_gain_x5);
  both("hl_HPGetIsDAC50OhmMode", hl_HPGetIsDAC50OhmMode, hl_HPGetIsDAC50OhmModeOrDefault(), m.dac_50ohm);
  both("hl_HPGetIsCalibrationLogicPresent", hl_HPGetIsCalibrationLogicPresent,
       hl_HPGetIsCalibrationLogicPresentOrDefault(), m.calibration_logic);
  both("hl_HPGetIsPLLControlEnable", hl_HPGetIsPLLControlEnable, hl_HPGetIsPLLControlEnableOrDefault(), m.pll_control);
  both("hl_HPGetIsAttenuatorControllerPresent", hl_HPGetIsAttenuatorControllerPresent,
       hl_HPGetIsAttenuatorControllerPresentOrDefault(), m.attenuator);
  both("hl_HPGetIsExternalTriggerLevelPresent", hl_HPGetIsExternalTriggerLevelPresent,
       hl_HPGetIsExternalTriggerLevelPresentOrDefault(), m.ext_trigger_level);
  const auto ext_fs = static_cast<float>(m.ext_trigger_full_scale);
  // This twin's function name has an extra "Present" in it. A mismatch is still reported under the
  // query's name followed by "OrDefault".
  both("hl_HPGetIsExternalTriggerFullScale", hl_HPGetIsExternalTriggerFullScale,
       hl_HPGetIsExternalTriggerFullScalePresentOrDefault(), ext_fs);
  both("hl_HPGetIsExternalTriggerIsSigned", hl_HPGetIsExternalTriggerIsSigned,
       hl_HPGetIsExternalTriggerIsSignedOrDefault(), false);
  both("hl_HPGetIsDaisyChainClockAvailable", hl_HPGetIsDaisyChainClockAvailable,
       hl_HPGetIsDaisyChainClockAvailableOrDefault(), m.daisy_chain_clock);
  both("hl_HPGetIsDMAinv0_94", hl_HPGetIsDMAinv0_94, hl_HPGetIsDMAinv0_94OrDefault(), true);
  both("hl_HPGetFastADCIsSplitTrigger", hl_HPGetFastADCIsSplitTrigger,
       hl_HPGetFastADCIsSplitTriggerOrDefault(), m.split_trigger);
  both("hl_HPGetGPIO_N_Count", hl_HPGetGPIO_N_Count, hl_HPGetGPIO_N_CountOrDefault(), u8(m.gpio_n));
  both("hl_HPGetGPIO_P_Count", hl_HPGetGPIO_P_Count, hl_HPGetGPIO_P_CountOrDefault(), u8(m.gpio_p));
  both("hl_HPGetIsE3HighSpeedGPIO", hl_HPGetIsE3HighSpeedGPIO,
       hl_HPGetIsE3HighSpeedGPIOOrDefault(), m.e3_high_speed_gpio);
  both("hl_HPGetIsE3HighSpeedGPIORate", hl_HPGetIsE3HighSpeedGPIORate,
       hl_HPGetIsE3HighSpeedGPIORateOrDefault(), m.e3_high_speed_gpio_rate);
  both("hl_HPGetIsE3QSPIeMMC", hl_HPGetIsE3QSPIeMMC, hl_HPGetIsE3QSPIeMMCOrDefault(), m.e3_qspi_emmc);
  both("hl_HPGetIsE3Present", hl_HPGetIsE3Present, hl_HPGetIsE3PresentOrDefault(), m.e3_present);

  // Per channel, through the first channel past both counts and the far end.
  for (const std::uint32_t ch : {0u, 1u, 2u, 3u, 4u, 5u, 7u, UINT32_MAX}) {
    // The parenthesis stays open because the gain query adds its range before closing it, as in
    // "hl_HPGetFastADCGain(2, -1)". The other names close it straight away.
    const std::string at = "(" + std::to_string(ch);
    // Only 0 and 1 are ranges. The values on either side of them and the two ends of int catch a
    // bound that is checked on one side only, or an index formed before the check.
    for (const int range : {0, 1, -1, 2, INT_MIN, INT_MAX}) {
      // Without a profile the values are those of model 0, so validity is then judged by model 0's
      // channel count, which is what the twins answer from.
      const bool valid = ch < m.adc_count && (range == 0 || range == 1);
      const float want = valid ? m.gain(ch, range) : 0.0f;
      const std::string name = "hl_HPGetFastADCGain" + at + ", " + std::to_string(range) + ")";
      // An invalid channel or range stores 0.0; without a profile nothing is stored.
      status(name, [&](float* v) { return hl_HPGetFastADCGain(ch, range, v); }, want,
             stores && !valid ? 6 : st, stores);
      twin(name, hl_HPGetFastADCGainOrDefault(ch, range), want);
    }
    const bool dac_valid = ch < m.dac_count;
    const std::string dac = "hl_HPGetFastDACOutFullScale" + at + ")";
    // For an invalid channel m.dac_out(ch) is evaluated but not compared, because status() returns
    // before it looks at the wanted value. Unlike the gain query, this one has to leave the
    // caller's value alone, while its twin answers 0.0.
    status(dac, [&](float* v) { return hl_HPGetFastDACOutFullScale(ch, v); }, m.dac_out(ch),
           stores && !dac_valid ? 6 : st, stores && dac_valid);
    twin(dac, hl_HPGetFastDACOutFullScaleOrDefault(ch), dac_valid ? m.dac_out(ch) : 0.0f);

    // The slow converters: an invalid channel leaves the value; the twins answer channel 0's entry.
    const bool slow_valid = ch < Model::kSlowCount;
    // Status 6 is expected only when a profile was found. Otherwise the detection's own status
    // wins, so without an EEPROM channel 7 gives 3 and not 6.
    const int slow_status = stores && !slow_valid ? 6 : st;
    const bool slow_stores = stores && slow_valid;
    for (const auto& q : kSlowQueries) {
      // Builds, for example, "hl_HPGetSlowADCBits(3)" from the table's kind, the suffix and the
      // channel.
      const auto name = [&](const char* what) { return std::string("hl_HPGet") + q.kind + what + at + ")"; };
      status(name("IsSigned"), [&](bool* v) { return q.is_signed(ch, v); }, false, slow_status, slow_stores);
      twin(name("IsSigned"), q.is_signed_or_default(ch), false);
      status(name("Bits"), [&](std::uint8_t* v) { return q.bits(ch, v); }, q.want_bits, slow_status, slow_stores);
      // The wanted value does not depend on the channel: a valid channel and the fallback to
      // channel 0 give the same number here. Whether the right entry was read is checked with
      // DistinctEntries further down.
      twin(name("Bits"), q.bits_or_default(ch), q.want_bits);
      status(name("FullScale"), [&](float* v) { return q.full_scale(ch, v); }, q.want_full_scale, slow_status,
             slow_stores);
      twin(name("FullScale"), q.full_scale_or_default(ch), q.want_full_scale);
    }
  }

  // Preset to a text that is neither an image name nor empty, so a query that leaves the pointer
  // alone is noticed.
  const char* image = "unset";
  ++calls_;
  const int s = hl_HPGetFPGAVersion(&image);
  const std::string want_image = stores ? tables::fpga_image(m.value) : "";
  // This query has a failure status of its own: 5 with an empty text in each case without a
  // profile, even for an unknown model, where the other queries answer 0.
  if (s != (stores ? 0 : 5) || want_image != image) fail("hl_HPGetFPGAVersion", show(s) + " \"" + image + "\"");
}

// Runs the whole check in a child on the board given and returns what it found.
hltest::Outcome check_in_child(const Expect& expect) {
  // Capturing by reference is enough: the callers pass a temporary Expect, which lives until the
  // full expression with this call has ended.
  return hltest::in_child([&] {
    QueryCheck check(expect);
    check.run();
    std::printf("%s", check.mismatches().c_str());
    // Printed after the last query, so that it ends stderr. The tests cut the text at this mark to
    // separate the library's own messages from the count.
    std::fprintf(stderr, "calls: %d\n", check.calls());
    return 0;
  });
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Searches from the end, as library messages come first. The 7 is the length of "calls: ", and
// std::stoi stops at the newline, so "calls: 120" gives 120. A missing mark gives -1, which the
// callers' ASSERT_GT rejects.
int calls_in(const std::string& err) {
  const auto at = err.rfind("calls: ");
  return at == std::string::npos ? -1 : std::stoi(err.substr(at + 7));
}

TEST(ProfileQueries, AnswerEveryFieldOfEveryDetectedModel) {
  for (const auto& m : models()) {
    SCOPED_TRACE(m.identifier);
    // The last two digits follow the model's number, so each board has an address of its own:
    // value 5 gives 00:26:32:f0:00:15. An address kept from another board would not match.
    const std::string mac = "00:26:32:f0:00:" + std::to_string(10 + m.value);
    auto board = sim::board().model(tables::text_of(m.value)).mac(mac).build();
    const auto child = check_in_child({m, 0, true, tables::text_of(m.value), mac});
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err.substr(0, child.err.rfind("calls: ")), "") << "a detected model is not detected again";
  }
}

TEST(ProfileQueries, WithoutAnEepromFailWithThreeAndDefaultToModelZeroOnEveryCall) {
  auto board = sim::board().no_eeprom().build();
  // Model 0 is the record the twins fall back on, so they are checked against it while the status
  // queries have to answer 3 and store nothing.
  const auto child = check_in_child({models().at(0), 3, false, "", ""});
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  const int calls = calls_in(child.err);
  ASSERT_GT(calls, 0);
  // One message for each counted call means that a failed detection is not remembered: each query
  // and each twin tries again, the FPGA version query included.
  EXPECT_EQ(child.err, repeated("[hp_cmn_Init] Error open eeprom: 2\n", calls) + "calls: " + std::to_string(calls) +
                           "\n");
}

TEST(ProfileQueries, WithAnUnknownModelAnswerZeroLeaveTheValueAndDefaultToModelZero) {
  auto board = sim::board().model("Brisca_ZZ_v9.9").build();
  // Status 0 together with "nothing stored" is the combination a caller cannot tell from success
  // by the status alone.
  const auto child = check_in_child({models().at(0), 0, false, "", ""});
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  const int calls = calls_in(child.err);
  ASSERT_GT(calls, 0);
  // The message shows the model in lower case, although the board was given mixed case. It has no
  // newline, so the repetitions and the count follow each other on one line.
  EXPECT_EQ(child.err, repeated("[Fatal error] Unknown model \"brisca_zz_v9.9\"", calls) + "calls: " +
                           std::to_string(calls) + "\n");
}

TEST(ProfileQueries, WithoutAHwRevEntryFailWithFour) {
  // The EEPROM is present and readable but holds only the Ethernet address, so detection gets past
  // the opening step and fails on the absent model entry.
  auto board = sim::board().env_entries({"ethaddr=00:26:32:f0:12:34"}).build();
  const auto child = check_in_child({models().at(0), 4, false, "", ""});
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err.substr(0, child.err.rfind("calls: ")), "") << "no message for a missing entry";
}

TEST(ProfileQueries, ModelNameHandsOutTheRecordsTextEveryTime) {
  auto board = sim::board().model("brisca_kd_v1.0").build();
  const auto child = hltest::in_child([] {
    char* first = nullptr;
    char* second = nullptr;
    if (hl_HPGetModelName(&first) != 0 || hl_HPGetModelName(&second) != 0) return 1;
    // Compares the addresses, not the texts: both calls have to hand out the same storage rather
    // than a new copy. The return codes 1 to 3 tell which step failed.
    if (first != second) return 2;
    return std::strcmp(first, "Mernis KD v1.0") == 0 ? 0 : 3;
  });
  EXPECT_EQ(child.status, 0);
}

// The built-in records give every channel the same entries, so a query that read
// another channel's entry would pass on them. This record gives every entry, and
// every count, a value of its own.
struct DistinctEntries {
  static constexpr unsigned kAdc = 4, kDac = 3, kSlowAdc = 3, kSlowDac = 2;
  // Exact in binary, so the values survive the float comparison and the %g output unchanged. Range
  // 0 gives 1 to 1.75 and range 1 gives 11 to 11.75 over four channels, so neither a wrong channel
  // nor a wrong range can go unnoticed; channel 2 in range 1 is 11.5.
  static float gain(unsigned ch, int range) { return 1.0f + 10.0f * static_cast<float>(range) + 0.25f * static_cast<float>(ch); }
  static float dac_out(unsigned ch) { return 0.5f + static_cast<float>(ch); }
  static hl_HPSlowChannel_t slow_adc(unsigned ch) {
    return {ch % 2 == 1, static_cast<std::uint8_t>(10 + ch), 3.0f + static_cast<float>(ch)};
  }
  // Signed on even channels, where slow_adc is signed on odd ones, so a mix-up of the converters
  // shows in each field. Channel 1 is {true, 11, 4.0} for the ADC and {false, 21, 1.5} for the
  // DAC.
  static hl_HPSlowChannel_t slow_dac(unsigned ch) {
    return {ch % 2 == 0, static_cast<std::uint8_t>(20 + ch), 1.0f + 0.5f * static_cast<float>(ch)};
  }
  static void write_into(hl_HPProfile_t& p) {
    p.fast_adc_count = kAdc;
    p.fast_dac_count = kDac;
    p.slow_adc_count = kSlowAdc;
    p.slow_dac_count = kSlowDac;
    // Fills all four entries, also those past a count. A query that ignored the count would then
    // answer a plausible value: fast DAC channel 3 holds 3.5, yet with a count of 3 the expected
    // answer is status 6.
    for (unsigned ch = 0; ch < 4; ++ch) {
      for (const int range : {0, 1}) p.fast_adc_gain[range][ch] = gain(ch, range);
      p.fast_dac_out_full_scale[ch] = dac_out(ch);
      p.slow_adc[ch] = slow_adc(ch);
      p.slow_dac[ch] = slow_dac(ch);
    }
  }
};

// One line per answer: name, status (or "-" for a twin), value ("-" when the
// out value stayed as preset).
std::string answer_line(const std::string& name, unsigned ch, const std::string& status, double value, bool stored) {
  char line[96];
  if (stored) {
    // All value types pass through double, so a bool prints as 0 or 1. Slow ADC channel 1 gives
    // "SlowADCBits(1) 0 11".
    std::snprintf(line, sizeof line, "%s(%u) %s %g\n", name.c_str(), ch, status.c_str(), value);
  } else {
    std::snprintf(line, sizeof line, "%s(%u) %s -\n", name.c_str(), ch, status.c_str());
  }
  return line;
}

// Has to run in the child whose record was overwritten. Its lines must come in the same order as
// those of expected_per_channel_answers(), because the two texts are compared as a whole.
std::string per_channel_answers() {
  std::string out;
  const auto add = [&](const std::string& name, unsigned ch, const std::string& status, double value, bool stored) {
    out += answer_line(name, ch, status, value, stored);
  };
  const auto status = [](int s) { return std::to_string(s); };
  for (unsigned ch = 0; ch < 5; ++ch) {
    for (const int range : {0, 1}) {
      float v = -9;
      const int s = hl_HPGetFastADCGain(ch, range, &v);
      // Marked as stored even for an invalid channel, because this query writes 0.0 there. If it
      // did not, the preset -9 would appear in the line and differ.
      add(range ? "AdcGainHV" : "AdcGainLV", ch, status(s), v, true);
      add(range ? "AdcGainHVOrDefault" : "AdcGainLVOrDefault", ch, "-", hl_HPGetFastADCGainOrDefault(ch, range), true);
    }
    float fs = -9;
    const int s = hl_HPGetFastDACOutFullScale(ch, &fs);
    add("DacOut", ch, status(s), fs, fs != -9);
    add("DacOutOrDefault", ch, "-", hl_HPGetFastDACOutFullScaleOrDefault(ch), true);
    for (const SlowQueries& q : kSlowQueries) {
      const std::string kind = q.kind;
      unsigned char preset = 0xA5;
      bool is_signed = false;
      // The preset goes in and comes out as a byte, since a bool holding 0xA5 may not be read as a
      // bool. Any change to 0 or 1 shows as a stored value.
      std::memcpy(&is_signed, &preset, 1);
      const int signed_status = q.is_signed(ch, &is_signed);
      unsigned char after = 0;
      std::memcpy(&after, &is_signed, 1);
      add(kind + "Signed", ch, status(signed_status), after, after != preset);
      add(kind + "SignedOrDefault", ch, "-", q.is_signed_or_default(ch), true);
      // 0xA5 is 165, well away from the widths 10 to 13 and 20 to 23 in the record, so a stored
      // width cannot be mistaken for the preset.
      std::uint8_t bits = 0xA5;
      const int bits_status = q.bits(ch, &bits);
      add(kind + "Bits", ch, status(bits_status), bits, bits != 0xA5);
      add(kind + "BitsOrDefault", ch, "-", q.bits_or_default(ch), true);
      float full_scale = -9;
      const int fs_status = q.full_scale(ch, &full_scale);
      add(kind + "FullScale", ch, status(fs_status), full_scale, full_scale != -9);
      add(kind + "FullScaleOrDefault", ch, "-", q.full_scale_or_default(ch), true);
    }
  }
  return out;
}

// The same answers worked out from the record's values and the queries' rules.
std::string expected_per_channel_answers() {
  using E = DistinctEntries;
  std::string out;
  const auto add = [&](const std::string& name, unsigned ch, const std::string& status, double value, bool stored) {
    out += answer_line(name, ch, status, value, stored);
  };
  for (unsigned ch = 0; ch < 5; ++ch) {
    for (const int range : {0, 1}) {
      const bool valid = ch < E::kAdc;
      const double gain = valid ? E::gain(ch, range) : 0.0;
      add(range ? "AdcGainHV" : "AdcGainLV", ch, valid ? "0" : "6", gain, true);
      add(range ? "AdcGainHVOrDefault" : "AdcGainLVOrDefault", ch, "-", gain, true);
    }
    const bool dac = ch < E::kDac;
    add("DacOut", ch, dac ? "0" : "6", dac ? E::dac_out(ch) : 0.0, dac);
    add("DacOutOrDefault", ch, "-", dac ? E::dac_out(ch) : 0.0, true);
    struct Slow {
      const char* kind;
      unsigned count;
      hl_HPSlowChannel_t (*entry)(unsigned);
    };
    for (const Slow& q : {Slow{"SlowADC", E::kSlowAdc, E::slow_adc}, Slow{"SlowDAC", E::kSlowDac, E::slow_dac}}) {
      const std::string kind = q.kind;
      const bool valid = ch < q.count;
      // Computed by formula, so a channel past the count or past the array does no harm here. For
      // such a channel answer_line() prints "-" instead of the value.
      const hl_HPSlowChannel_t own = q.entry(ch);
      // With a slow DAC count of 2, channel 2 gives "SlowDACBits(2) 6 -" but
      // "SlowDACBitsOrDefault(2) - 20", the width of channel 0.
      const hl_HPSlowChannel_t answered = q.entry(valid ? ch : 0);  // the twins fall back on channel 0
      const char* st = valid ? "0" : "6";
      add(kind + "Signed", ch, st, own.is_signed, valid);
      add(kind + "SignedOrDefault", ch, "-", answered.is_signed, true);
      add(kind + "Bits", ch, st, own.bits, valid);
      add(kind + "BitsOrDefault", ch, "-", answered.bits, true);
      add(kind + "FullScale", ch, st, own.full_scale, valid);
      add(kind + "FullScaleOrDefault", ch, "-", answered.full_scale, true);
    }
  }
  return out;
}

// Runs body in a child on a detected board whose record holds DistinctEntries.
hltest::Outcome with_distinct_entries(const std::function<int()>& body) {
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  return hltest::in_child([&] {
    hl_HPeModels_t model{};
    // The first query makes the detection load a record; only then is there one to overwrite.
    // Later queries keep the changed values, because a detected model is not detected again. The
    // 100 sets a failed set-up apart from the body's results.
    if (hl_HPGetModel(&model) != 0) return 100;
    DistinctEntries::write_into(*hp_cmn_GetLoadedProfile());
    return body();
  });
}

TEST(ProfileQueries, PerChannelQueriesAnswerTheirOwnChannelRangeAndConverter) {
  const auto child = with_distinct_entries([] {
    std::fputs(per_channel_answers().c_str(), stdout);
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, expected_per_channel_answers());
}

TEST(ProfileQueries, TheReportShowsEachChannelsOwnEntries) {
  const auto child = with_distinct_entries([] { return hl_HPPrint(); });
  using E = DistinctEntries;
  std::string gains, outputs, slow_adc, slow_dac;
  // The longest text formatted here is the pair of gain lines, 81 characters with a gain such as
  // 11.000000. A longer report text would be cut off by snprintf without an error.
  char line[96];
  for (unsigned ch = 0; ch < E::kAdc; ++ch) {
    // The report counts channels from 1 while the queries count from 0, hence ch + 1.
    std::snprintf(line, sizeof line, "\t\t- Channel: %u Gain NORMAL (LV) = %f\n\t\t- Channel: %u Gain HIGH = %f\n\n", ch + 1,
                  static_cast<double>(E::gain(ch, 0)), ch + 1, static_cast<double>(E::gain(ch, 1)));
    gains += line;
  }
  for (unsigned ch = 0; ch < E::kDac; ++ch) {
    std::snprintf(line, sizeof line, "\t\t- Channel: %u Out full scale %f\n", ch + 1, static_cast<double>(E::dac_out(ch)));
    outputs += line;
  }
  // These lines carry no channel number, so only their order ties them to a channel.
  const auto slow = [&](std::string& into, hl_HPSlowChannel_t e) {
    std::snprintf(line, sizeof line, "\t\t- Is signed: %u\n\t\t- Bits: %u\n\t\t- Full scale: %f\n", unsigned{e.is_signed},
                  unsigned{e.bits}, static_cast<double>(e.full_scale));
    into += line;
  };
  for (unsigned ch = 0; ch < E::kSlowAdc; ++ch) slow(slow_adc, E::slow_adc(ch));
  for (unsigned ch = 0; ch < E::kSlowDac; ++ch) slow(slow_dac, E::slow_dac(ch));
  EXPECT_EQ(child.status, 0);
  // Returns the text after the first mark up to the next occurrence of the second, or up to the
  // end if that is absent. A missing first mark gives a "<no ...>" text, so the comparison fails
  // with a readable reason.
  const auto between = [&](const std::string& from, const std::string& to) {
    const auto start = child.out.find(from);
    if (start == std::string::npos) return std::string("<no ") + from + ">";
    const auto end = child.out.find(to, start + from.size());
    return child.out.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
  };
  EXPECT_EQ(between("\t* AD/DC mode: 1\n", "FAST DAC\n"), gains);
  EXPECT_EQ(between("\t* Bits: 14\n", "SLOW ADC\n"), outputs);
  // The counts in these marks are the ones written into the record. Comparing the whole section
  // also catches a line printed for an entry past the count.
  EXPECT_EQ(between("SLOW ADC\n\t* Count: 3\n", "SLOW DAC\n"), slow_adc);
  EXPECT_EQ(between("SLOW DAC\n\t* Count: 2\n", "FAST DAC x5 gain"), slow_dac);
}

}  // namespace
