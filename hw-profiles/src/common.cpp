// Detection of the board model from the identification EEPROM, and the profile
// reports.
#include "hl_hw_profiles.h"

#include "hl_platform.h"
#include "hp_internal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

namespace {

// Null until a model has been recognised; then that model's record for the rest
// of the process.
hl_HPProfile_t* g_profile = nullptr;

// The kernel's file for the device at address 0x50 on I2C bus 0.
constexpr const char* kEepromPath = "/sys/bus/i2c/devices/0-0050/eeprom";
// The boot loader's environment block inside the EEPROM.
constexpr long kEnvOffset = 6148;
// Together with the offset this covers bytes 6148 to 7171 of the EEPROM.
constexpr std::size_t kEnvSize = 1024;
// Longer values would not fit, with their NUL, into the record's text fields.
constexpr std::size_t kMaxModelText = 253;
// A MAC address written as six colon-separated pairs takes 17 characters and passes this limit.
constexpr std::size_t kMaxMacText = 18;

// Texts must be in lower case here, or they could never equal the lower-cased value. The whole
// text has to match, so "brisca_kd_v1.2" does not catch "brisca_kd_v1.2a". Two texts may name one
// model, as the "kf" and "ka" v1.0 entries do, which is why there are 28 texts for 27 models.
struct ModelText {
  std::string_view text;
  hl_HPeModels_t model;
};

// Compared in this order with the lower-cased "hw_rev" value; the first equal one wins.
constexpr std::array<ModelText, 28> kModelTexts{{
    {"brisca_kb_v1.0", BRISCA_KB_v1_0},
    {"brisca_ka_v1.0", BRISCA_KA_v1_0},
    {"brisca_kf_v1.0", BRISCA_KA_v1_0},
    {"brisca_ka_v1.1", BRISCA_KA_v1_1},
    {"brisca_kc_v1.0", BRISCA_KC_v1_0},
    {"brisca_kc_v1.1", BRISCA_KC_v1_1},
    {"brisca_ka_lx_v1.1", BRISCA_KA_LX_v1_1},
    {"brisca_ka_z7020_v1.0", BRISCA_KA_Z7020_v1_0},
    {"brisca_ka_z7020_lx_v1.1", BRISCA_KA_Z7020_LX_v1_1},
    {"brisca_ka_z7020_4ch_v1.0", BRISCA_KA_Z7020_4CH_v1_0},
    {"brisca_ka_z7020_4ch_v1.2", BRISCA_KA_Z7020_4CH_v1_2},
    {"brisca_ka_z7020_4ch_v1.3", BRISCA_KA_Z7020_4CH_v1_3},
    {"brisca_kd_v1.0", BRISCA_KD_v1_0},
    {"brisca_kd_v1.1", BRISCA_KD_v1_1},
    {"brisca_kd_v1.2", BRISCA_KD_v1_2},
    {"brisca_kd_v1.2a", BRISCA_KD_v1_2a},
    {"brisca_kd_v1.2b", BRISCA_KD_v1_2b},
    {"brisca_kd_fx", BRISCA_KD_FX},
    {"brisca_ka_lx_bx_v1.1", BRISCA_KA_LX_BX_v1_1},
    {"brisca_ka_lx_cx1_v1.1", BRISCA_KA_LX_CX1_v1_1},
    {"brisca_ka_lx_cx2_v1.1", BRISCA_KA_LX_CX2_v1_1},
    {"brisca_ka_v2.0", BRISCA_KA_v2_0},
    {"brisca_ka_px_v2.0", BRISCA_KA_PX_v2_0},
    {"brisca_ka_z7020_px_v1.0", BRISCA_KA_Z7020_PX_v1_0},
    {"brisca_ka_z7020_px_v2.0", BRISCA_KA_Z7020_PX_v2_0},
    {"brisca_ka_ix_v2.0", BRISCA_KA_Z7020_IX_v2_0},
    {"brisca_ka_z7020_ly_v1.1", BRISCA_KA_Z7020_LY_v1_1},
    {"brisca_ke_ly_v1.1", BRISCA_KE_Z7020_LY_v1_1},
}};

using Accessor = hl_HPProfile_t* (*)();

// Indexed by the model's enum value. Two swapped entries would still compile and load the wrong
// board's constants; index 14, for example, must stay BRISCA_KD_FX.
constexpr std::array<Accessor, hp::kModelCount> kBuiltin{
    getProfile_BRISCA_KB_v1_0,          getProfile_BRISCA_KA_v1_0,
    getProfile_BRISCA_KA_v1_1,          getProfile_BRISCA_KC_v1_0,
    getProfile_BRISCA_KC_v1_1,          getProfile_BRISCA_KA_LX_v1_1,
    getProfile_BRISCA_KA_Z7020_v1_0,    getProfile_BRISCA_KA_Z7020_LX_v1_1,
    getProfile_BRISCA_KA_Z7020_4CH_v1_0, getProfile_BRISCA_KA_Z7020_4CH_v1_2,
    getProfile_BRISCA_KA_Z7020_4CH_v1_3, getProfile_BRISCA_KD_v1_0,
    getProfile_BRISCA_KD_v1_1,          getProfile_BRISCA_KD_v1_2,
    getProfile_BRISCA_KD_FX,            getProfile_BRISCA_KD_v1_2a,
    getProfile_BRISCA_KD_v1_2b,         getProfile_BRISCA_KA_LX_BX_v1_1,
    getProfile_BRISCA_KA_LX_CX1_v1_1,   getProfile_BRISCA_KA_LX_CX2_v1_1,
    getProfile_BRISCA_KA_v2_0,          getProfile_BRISCA_KA_PX_v2_0,
    getProfile_BRISCA_KA_Z7020_PX_v2_0, getProfile_BRISCA_KA_Z7020_IX_v2_0,
    getProfile_BRISCA_KA_Z7020_PX_v1_0, getProfile_BRISCA_KA_Z7020_LY_v1_1,
    getProfile_BRISCA_KE_Z7020_LY_v1_1,
};

// The report of all profiles keeps the order of the model texts above.
constexpr std::array<hl_HPeModels_t, hp::kModelCount> kReportOrder{
    BRISCA_KB_v1_0,          BRISCA_KA_v1_0,          BRISCA_KA_v1_1,          BRISCA_KC_v1_0,
    BRISCA_KC_v1_1,          BRISCA_KA_LX_v1_1,       BRISCA_KA_Z7020_v1_0,    BRISCA_KA_Z7020_LX_v1_1,
    BRISCA_KA_Z7020_4CH_v1_0, BRISCA_KA_Z7020_4CH_v1_2, BRISCA_KA_Z7020_4CH_v1_3, BRISCA_KD_v1_0,
    BRISCA_KD_v1_1,          BRISCA_KD_v1_2,          BRISCA_KD_v1_2a,         BRISCA_KD_v1_2b,
    BRISCA_KD_FX,            BRISCA_KA_LX_BX_v1_1,    BRISCA_KA_LX_CX1_v1_1,   BRISCA_KA_LX_CX2_v1_1,
    BRISCA_KA_v2_0,          BRISCA_KA_PX_v2_0,       BRISCA_KA_Z7020_PX_v1_0, BRISCA_KA_Z7020_PX_v2_0,
    BRISCA_KA_Z7020_IX_v2_0, BRISCA_KA_Z7020_LY_v1_1, BRISCA_KE_Z7020_LY_v1_1,
};

using File = platform::Stream;

// A value kept from the environment block, NUL-terminated and writable: the match
// lower-cases the model text in place.
template <std::size_t Max>
class KeptText {
 public:
  // A further call replaces the earlier value, so the last usable entry for a key wins. The NUL is
  // written right after the new text, which hides what is left of a longer earlier one.
  void keep(std::string_view value) {
    const auto n = std::min(value.size(), Max);
    std::copy_n(value.data(), n, text_.data());
    text_[n] = '\0';
    present_ = true;
  }
  bool present() const { return present_; }
  char* text() { return text_.data(); }

 private:
  // One more than Max, so that a text of full length still has room for its NUL.
  std::array<char, Max + 1> text_{};
  bool present_ = false;
};

// Copies a text into a text field: truncated to fit, the rest zero.
void store_text(std::span<char> field, std::string_view text) {
  // The field must have at least one element, since its size minus one would wrap for an empty
  // span. Zeroing the rest also removes the tail of a longer text from an earlier detection.
  const auto n = std::min(text.size(), field.size() - 1);
  std::fill(std::copy_n(text.data(), n, field.begin()), field.end(), '\0');
}

// The block is a run of NUL-terminated "key=value" entries ended by an empty one.
// An entry cut off by the end of the data is not part of the block: taking its
// beginning could turn "brisca_kd_v1.2a" into another model's text.
template <typename Visit>
void walk_entries(std::string_view data, Visit visit) {
  std::size_t offset = 0;
  while (offset < data.size()) {
    const auto end = data.find('\0', offset);
    // A block that fills all 1024 bytes without a final NUL loses its last entry here, while the
    // entries before it have already been visited.
    if (end == std::string_view::npos) return;
    const auto entry = data.substr(offset, end - offset);
    if (entry.empty()) return;
    // Has to move on before the checks below, because the "continue" would otherwise read the same
    // entry forever. For "a=1" at offset 0 the NUL is at 3 and the next entry starts at 4.
    offset = end + 1;
    // The first "=" splits the entry, so "k=a=b" gives key "k" and value "a=b".
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const auto value = entry.substr(equals + 1);
    // An empty value is passed over, so a later "hw_rev=" does not wipe out an earlier usable one.
    if (!value.empty()) visit(entry.substr(0, equals), value);
  }
}

// Reads the environment block into `block`: 0 with the count of bytes read, or 3
// after its message. A read that fails or ends early just delivers fewer bytes.
int read_environment(std::array<char, kEnvSize>& block, std::size_t& n) {
  const File file(platform::fopen(kEepromPath, "r"));
  if (!file) {
    std::fprintf(stderr, "[hp_cmn_Init] Error open eeprom: %d\n", errno);
    return HL_HP_ERR_EEPROM;
  }
  if (std::fseek(file.get(), kEnvOffset, SEEK_SET) != 0) {
    std::fputs("[hp_cmn_Init] Error open eeprom\n", stderr);
    return HL_HP_ERR_EEPROM;
  }
  // The count can be anything from 0 to 1024, and the bytes of the block past it are not set. With
  // 0 the walk finds no entry and detection ends with HL_HP_ERR_NO_HW_REV.
  n = std::fread(block.data(), 1, block.size(), file.get());
  return HL_HP_OK;
}

// Prints no channel numbers; the order of the blocks is the order in the record.
void print_slow_channels(std::span<const hl_HPSlowChannel_t> channels) {
  for (const auto& channel : channels) {
    std::printf("\t\t- Is signed: %u\n", static_cast<unsigned>(channel.is_signed));
    std::printf("\t\t- Bits: %u\n", static_cast<unsigned>(channel.bits));
    std::printf("\t\t- Full scale: %f\n", static_cast<double>(channel.full_scale));
  }
}

// At most the entries the record's arrays hold, whatever its count says.
template <typename T, std::size_t N>
std::span<const T> first(const T (&entries)[N], unsigned count) {
  // A count of 2 gives two entries, while a count of 9 gives the four that exist.
  return std::span<const T>(entries, std::min<std::size_t>(count, N));
}

}  // namespace

namespace hp {

// Returns the model's shared, writable record, or null for a number outside the table.
hl_HPProfile_t* builtin_profile(hl_HPeModels_t model) {
  const auto index = static_cast<std::size_t>(model);
  // The cast to an unsigned type turns a negative number into a very large index, so the one
  // comparison covers both ends of the range.
  return index < kBuiltin.size() ? kBuiltin[index]() : nullptr;
}

}  // namespace hp

// Reads the block, keeps the two values of interest and then matches the model. Any early return
// leaves the loaded profile as it was, so a failing repeat does not unload a board recognised
// before. HL_HP_OK means that a model text was found, not that it was known: callers tell the
// difference by asking hp_cmn_GetLoadedProfile for null.
int hp_cmn_Init() {
  std::array<char, kEnvSize> block;
  std::size_t n = 0;
  if (const int status = read_environment(block, n); status != HL_HP_OK) return status;

  KeptText<kMaxModelText> hw_rev;
  KeptText<kMaxMacText> mac;
  // The view ends at the bytes really read. Keys are compared exactly, case included. The length
  // checks come before keep, which would otherwise cut an overlong value: a cut model text could
  // equal another model's, whereas now the entry is ignored and an earlier usable one stays.
  walk_entries(std::string_view(block.data(), n), [&](std::string_view key, std::string_view value) {
    if (key == "hw_rev" && value.size() <= kMaxModelText) hw_rev.keep(value);
    if (key == "ethaddr" && value.size() <= kMaxMacText) mac.keep(value);
  });
  if (!hw_rev.present()) return HL_HP_ERR_NO_HW_REV;
  // A missing MAC address goes on as null and does not stop the model from being recognised.
  hp_checkModel(hw_rev.text(), mac.present() ? mac.text() : nullptr);
  return HL_HP_OK;
}

// Works in place, so the text must be writable and end in a NUL.
void convertToLowerCase(char* text) {
  for (; *text != '\0'; ++text) {
    // tolower takes the byte as unsigned char; bytes above 0x7F are negative chars.
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  }
}

// Looks up the model text and, on a match, loads that model's record and stores the texts in it.
// The caller's text is lower-cased on return. With "BRISCA_KA_v1.1" the comparison uses
// "brisca_ka_v1.1" and finds model 2, while the record keeps the original spelling.
void hp_checkModel(char* model, const char* mac) {
  std::array<char, sizeof(hl_HPProfile_t::board_model_eeprom)> stored{};
  // Must come before the lower-casing, as the caller's buffer holds the only copy of the original
  // spelling.
  store_text(stored, model);
  convertToLowerCase(model);
  for (const auto& known : kModelTexts) {
    if (known.text != model) continue;
    // Not null, because the models in the text table all lie within the accessor table.
    g_profile = hp::builtin_profile(known.model);
    store_text(g_profile->board_model_eeprom, stored.data());
    // Without a new address the record keeps the one it has, which may come from an earlier
    // detection of the same model.
    if (mac) store_text(g_profile->board_eth_mac, mac);
    return;
  }
  // The EEPROM's text is data, never a format. No line feed: the messages of
  // repeated detections run together.
  std::fprintf(stderr, "[Fatal error] Unknown model \"%s\"", model);
}

// Runs no detection of its own. The answer stays null until hp_cmn_Init has met a known model
// text, and then points to the shared record.
hl_HPProfile_t* hp_cmn_GetLoadedProfile() { return g_profile; }

// Names the first index of fast_adc_gain for the report; a range other than 0 or 1 gets the error
// text instead of a failure.
const char* getGainName(int range) {
  switch (range) {
    case 0: return "NORMAL (LV)";
    case 1: return "HIGH";
    default: return "ERROR GAIN MODE";
  }
}

// Prints one record to standard output and answers HL_HP_ERR_NO_PROFILE for null before printing
// anything. It reads the record as it stands, whether or not it is the loaded one.
int hp_cmn_Print(const hl_HPProfile_t* p) {
  if (!p) return HL_HP_ERR_NO_PROFILE;
  constexpr const char* kStars = "***********************************************************************\n";
  // These three bring the bool, small integer, enum and float fields to the exact types that the
  // %u, %d and %f conversions expect.
  const auto u = [](auto value) { return static_cast<unsigned>(value); };
  const auto d = [](auto value) { return static_cast<int>(value); };
  const auto f = [](float value) { return static_cast<double>(value); };

  std::fputs(kStars, stdout);
  std::printf("Board\n");
  std::printf("\t* Board model (hl_HPeModels_t) %d\n", d(p->board_model));
  std::printf("\t* Board name: %s\n", p->board_name);
  std::printf("\t* Board model from eeprom: %s\n", p->board_model_eeprom);
  std::printf("\t* Board MAC address from eeprom: %s\n", p->board_eth_mac);
  std::printf("\t* Zynq model (hl_HPeZynqModels_t) %d\n", d(p->zynq_model));
  std::printf("\t* RAM size: %d MB\n", d(p->ddr_size_mb));
  std::printf("\t* Oscillator Rate: %u\n", u(p->oscillator_rate));
  std::printf("\t* ADC chip Full Scale: %f\n", f(p->fast_adc_full_scale));
  std::printf("\t* DAC chip Full Scale: %f\n", f(p->fast_dac_full_scale));

  std::printf("FAST ADC\n");
  std::printf("\t* Rate: %u\n", u(p->fast_adc_rate));
  std::printf("\t* Filter present: %u\n", u(p->is_fast_adc_filter));
  std::printf("\t* Spectrum resolution: %u\n", u(p->spectrum_rate));
  std::printf("\t* Count: %u\n", u(p->fast_adc_count));
  std::printf("\t* Is signed: %u\n", u(p->fast_adc_is_signed));
  std::printf("\t* Bits: %u\n", u(p->fast_adc_bits));
  std::printf("\t* HV mode (1:20): %d\n", d(p->fast_adc_is_lv_hv));
  std::printf("\t* AD/DC mode: %d\n", d(p->fast_adc_is_ac_dc));
  // Row 0 serves just for its length: the channel count, limited to the four columns that both
  // range rows have.
  const auto adc_channels = first(p->fast_adc_gain[0], p->fast_adc_count).size();
  for (std::size_t ch = 0; ch < adc_channels; ++ch) {
    for (int range = 0; range < 2; ++range) {
      // The loops go by channel and then range, while the array takes range first. Channels are
      // printed from 1, so ch 0 appears as 1.
      std::printf("\t\t- Channel: %d Gain %s = %f\n", d(ch + 1), getGainName(range), f(p->fast_adc_gain[range][ch]));
    }
    std::printf("\n");
  }

  std::printf("FAST DAC\n");
  std::printf("\t* Is present: %u\n", u(p->fast_dac_present));
  std::printf("\t* Rate: %u\n", u(p->fast_dac_rate));
  std::printf("\t* Count: %u\n", u(p->fast_dac_count));
  std::printf("\t* Is signed: %u\n", u(p->fast_dac_is_signed));
  std::printf("\t* Bits: %u\n", u(p->fast_dac_bits));
  const auto dac_outputs = first(p->fast_dac_out_full_scale, p->fast_dac_count);
  for (std::size_t ch = 0; ch < dac_outputs.size(); ++ch) {
    std::printf("\t\t- Channel: %d Out full scale %f\n", d(ch + 1), f(dac_outputs[ch]));
  }

  std::printf("SLOW ADC\n");
  std::printf("\t* Count: %u\n", u(p->slow_adc_count));
  print_slow_channels(first(p->slow_adc, p->slow_adc_count));
  std::printf("SLOW DAC\n");
  std::printf("\t* Count: %u\n", u(p->slow_dac_count));
  print_slow_channels(first(p->slow_dac, p->slow_dac_count));

  std::printf("FAST DAC x5 gain: %d\n", d(p->is_dac_gain_x5));
  std::printf("FAST DAC 50 Ohm mode (Hi-Z): %d\n", d(p->is_dac_50ohm_mode));
  std::printf("FAST DAC overheating protection: %d\n", d(p->is_dac_temp_protection));
  std::printf("FAST ADC/DAC calibration: %d\n", d(p->is_calibration_logic));
  std::printf("FAST ADC attenuator controller: %d\n", d(p->is_attenuator_controller));
  std::printf("FAST ADC External trigger level available: %d\n", d(p->is_ext_trigger_level));
  std::printf("FAST ADC External trigger level full scale: %d\n", d(p->ext_trigger_full_scale));
  std::printf("FAST ADC External trigger level is signed: %d\n", d(p->ext_trigger_is_signed));
  std::printf("FAST ADC DMA mode support (v0.94): %d\n", d(p->is_dma_v0_94));
  std::printf("FAST ADC Split trigger mode (v0.94): %d\n", d(p->is_split_trigger));
  std::printf("\nDaisy chain clock sync support: %u\n", u(p->is_daisy_chain_clock));
  std::printf("GPIO DIO_N count: %u\n", u(p->gpio_n_count));
  std::printf("GPIO DIO_P count: %u\n", u(p->gpio_p_count));
  std::printf("\nE3 Is present: %u\n", u(p->e3_present));
  std::printf("E3 High speed GPIO support: %d\n", d(p->e3_high_speed_gpio));
  std::printf("E3 High speed GPIO rate: %u\n", u(p->e3_high_speed_gpio_rate));
  std::printf("E3 QSPI for eMMC support: %d\n", d(p->e3_qspi_emmc));
  std::fputs(kStars, stdout);
  return HL_HP_OK;
}

// Prints the loaded board's record. An error status from getProfile is passed on with nothing
// printed, and a null profile with an OK status prints nothing and still returns HL_HP_OK.
int hl_HPPrint(void) {
  int status = HL_HP_OK;
  const hl_HPProfile_t* profile = getProfile(&status);
  if (status != HL_HP_OK) return status;
  if (profile) hp_cmn_Print(profile);
  return HL_HP_OK;
}

// Follows kReportOrder instead of counting up the enum, so BRISCA_KD_v1_2a and BRISCA_KD_v1_2b
// appear before BRISCA_KD_FX. The print status can be dropped, since the listed models all have a
// table entry.
int hl_HPPrintAll(void) {
  for (const auto model : kReportOrder) hp_cmn_Print(hp::builtin_profile(model));
  return HL_HP_OK;
}
