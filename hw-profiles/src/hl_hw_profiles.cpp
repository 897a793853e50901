// The capability queries: each reads one field of the loaded profile.
#include "hl_hw_profiles.h"

#include "hp_internal.h"

#include <array>
#include <cstddef>

// Detection costs time only while nothing is loaded; once hp_cmn_Init has loaded a profile, later
// calls return it directly. The result points at the shared record itself, so a write through it
// is seen by later queries.
hl_HPProfile_t* getProfile(int* status) {
  hl_HPProfile_t* profile = hp_cmn_GetLoadedProfile();
  if (!profile) {
    const int detected = hp_cmn_Init();
    if (detected != HL_HP_OK) {
      *status = detected;
      return nullptr;
    }
    // hp_cmn_Init reports only a status, so the pointer has to be read again. Callers must test
    // the pointer as well as the status, because success alone does not mean that a record was
    // found.
    profile = hp_cmn_GetLoadedProfile();
  }
  *status = HL_HP_OK;
  return profile;
}

// The status of hp_cmn_Init is ignored because a failed detection and an unknown model end the
// same way here: nothing is loaded and the KB record is returned. A caller cannot tell that record
// from a detected one.
hl_HPProfile_t* getProfileDefualt() {
  if (!hp_cmn_GetLoadedProfile()) hp_cmn_Init();
  hl_HPProfile_t* profile = hp_cmn_GetLoadedProfile();
  // The fall-back is handed out, never kept: the next query detects again.
  return profile ? profile : getProfile_BRISCA_KB_v1_0();
}

namespace {

// One field through the out pointer. Without a profile the value stays as the
// caller set it: callers preset what they want for an unknown model.
template <auto Field, typename Out>
int field(Out* value) {
  int status = HL_HP_OK;
  // The member pointer picks the field at compile time, and the cast converts it to the caller's
  // type, for example whole volts to float. For an unknown model the function returns HL_HP_OK
  // although *value was not written.
  if (hl_HPProfile_t* profile = getProfile(&status)) *value = static_cast<Out>(profile->*Field);
  return status;
}

// Returns the field by value in its own type; a wrapper below converts it where its return type
// differs. There is no status, so an undetected board is answered from the KB record, for example
// 256 for the DDR size.
template <auto Field>
auto field_or_default() {
  return getProfileDefualt()->*Field;
}

// Upper bound for an index into the per-channel tables, whatever count the record states. It
// equals kMaxChannels in model_spec.h, which limits the entries make_profile fills, so the two
// have to change together.
constexpr std::size_t kChannelSlots = 4;

// Both limits must hold. With a count of 2, channel 1 passes and channel 2 fails; with a count of
// 6, channel 5 would still fail because the tables end after 4 slots. The index is unsigned, so a
// caller's -1 arrives as a huge number and fails too.
bool valid_channel(uint32_t channel, uint8_t count) { return channel < count && channel < kChannelSlots; }

// The gain table holds the normal (0) and the high (1) range only.
bool valid_range(int range) { return range == 0 || range == 1; }

// One body serves the slow inputs and the slow outputs: Entries names the table, Count the field
// that limits the channel, and Member the part of the entry to hand out. The value is written only
// on the last path, so a preset survives a failed detection, an unknown model and a bad channel.
template <auto Entries, auto Count, auto Member, typename Out>
int slow_entry(uint32_t channel, Out* value) {
  int status = HL_HP_OK;
  const hl_HPProfile_t* profile = getProfile(&status);
  // A null profile with HL_HP_OK is the unknown model: the caller gets success and keeps its
  // preset value.
  if (!profile) return status;
  if (!valid_channel(channel, profile->*Count)) return HL_HP_ERR_CHANNEL;
  *value = (profile->*Entries)[channel].*Member;
  return HL_HP_OK;
}

// An invalid channel answers with channel 0's entry.
template <auto Entries, auto Count, auto Member>
auto slow_entry_or_default(uint32_t channel) {
  const hl_HPProfile_t* profile = getProfileDefualt();
  // Slot 0 lies inside the array even when the count is 0, so the read stays in bounds for every
  // channel value. With a count of 4, channel 3 reads entry 3 and channel 4 reads entry 0.
  return (profile->*Entries)[valid_channel(channel, profile->*Count) ? channel : 0].*Member;
}

using P = hl_HPProfile_t;
using S = hl_HPSlowChannel_t;

// The FPGA image of each board model, by model value.
constexpr std::array<const char*, hp::kModelCount> kFpgaImages{
    "z10_ka",        // BRISCA_KB_v1_0
    "z10_ka",        // BRISCA_KA_v1_0
    "z10_ka",        // BRISCA_KA_v1_1
    "z20_kc",        // BRISCA_KC_v1_0
    "z20_kc",        // BRISCA_KC_v1_1
    "z10_ka",        // BRISCA_KA_LX_v1_1
    "z20_ka",        // BRISCA_KA_Z7020_v1_0
    "z20_ka",        // BRISCA_KA_Z7020_LX_v1_1
    "z20_ka_4ch",    // BRISCA_KA_Z7020_4CH_v1_0
    "z20_ka_4ch",    // BRISCA_KA_Z7020_4CH_v1_2
    "z20_ka_4ch",    // BRISCA_KA_Z7020_4CH_v1_3
    "z20_kd_1_0",    // BRISCA_KD_v1_0
    "z20_kd",        // BRISCA_KD_v1_1
    "z20_kd",        // BRISCA_KD_v1_2
    "z20_kd",        // BRISCA_KD_FX
    "z20_kd",        // BRISCA_KD_v1_2a
    "z20_kd",        // BRISCA_KD_v1_2b
    "z10_ka",        // BRISCA_KA_LX_BX_v1_1
    "z10_ka",        // BRISCA_KA_LX_CX1_v1_1
    "z10_ka",        // BRISCA_KA_LX_CX2_v1_1
    "z10_ka_v2",     // BRISCA_KA_v2_0
    "z10_ka_px_v2",  // BRISCA_KA_PX_v2_0
    "z20_ka_v2",     // BRISCA_KA_Z7020_PX_v2_0
    "z20_ka_v2",     // BRISCA_KA_Z7020_IX_v2_0
    "z20_ka_v2",     // BRISCA_KA_Z7020_PX_v1_0
    "z20_ka_ly",     // BRISCA_KA_Z7020_LY_v1_1
    "z20_ke_ly",     // BRISCA_KE_Z7020_LY_v1_1
};

}  // namespace

// hl_HPGetFPGAVersion depends on the value staying untouched when no profile is found.
int hl_HPGetModel(hl_HPeModels_t* value) { return field<&P::board_model>(value); }
// The name is an array inside the record, so the caller receives a pointer into the record and not
// a copy. It must not be freed, and writing through it changes the name for later queries.
int hl_HPGetModelName(char** value) { return field<&P::board_name>(value); }
// make_profile leaves this text and the MAC address zeroed; they are filled in when hp_checkModel
// matches a model.
int hl_HPGetModelEEPROM(char** value) { return field<&P::board_model_eeprom>(value); }
int hl_HPGetModelETH_MAC_Address(char** value) { return field<&P::board_eth_mac>(value); }

int hl_HPGetZynqModel(hl_HPeZynqModels_t* value) { return field<&P::zynq_model>(value); }
hl_HPeZynqModels_t hl_HPGetZynqModelOrDefault(void) { return field_or_default<&P::zynq_model>(); }
int hl_HPGetDDRSize(uint32_t* value) { return field<&P::ddr_size_mb>(value); }
// In megabytes, like the query above; the KB fall-back has 256, the smallest size among the
// records and sets of model_spec.h.
uint32_t hl_HPGetDDRSizeOrDefault(void) { return field_or_default<&P::ddr_size_mb>(); }
int hl_HPGetBaseSpeedHz(uint32_t* value) { return field<&P::oscillator_rate>(value); }
uint32_t hl_HPGetBaseSpeedHzOrDefault(void) { return field_or_default<&P::oscillator_rate>(); }
int hl_HPGetBaseFastADCSpeedHz(uint32_t* value) { return field<&P::fast_adc_rate>(value); }
uint32_t hl_HPGetBaseFastADCSpeedHzOrDefault(void) { return field_or_default<&P::fast_adc_rate>(); }
int hl_HPGetHWADCFullScale(float* value) { return field<&P::fast_adc_full_scale>(value); }
float hl_HPGetHWADCFullScaleOrDefault(void) { return field_or_default<&P::fast_adc_full_scale>(); }
// This is the DAC chip's full scale. The voltage at an output can differ and is asked for per
// channel with hl_HPGetFastDACOutFullScale: kKcConverters has 1 V at the chip and 0.5 V at the
// outputs.
int hl_HPGetHWDACFullScale(float* value) { return field<&P::fast_dac_full_scale>(value); }
float hl_HPGetHWDACFullScaleOrDefault(void) { return field_or_default<&P::fast_dac_full_scale>(); }
// A field of its own, not computed from the ADC rate. The KB record pairs 62.5 MHz here with 125
// MHz fast inputs.
int hl_HPGetSpectrumFastADCSpeedHz(uint32_t* value) { return field<&P::spectrum_rate>(value); }
uint32_t hl_HPGetSpectrumFastADCSpeedHzOrDefault(void) { return field_or_default<&P::spectrum_rate>(); }
// The limit for the channel argument of the fast ADC gain queries: a count of 2 allows channels 0
// and 1.
int hl_HPGetFastADCChannelsCount(uint8_t* value) { return field<&P::fast_adc_count>(value); }
uint8_t hl_HPGetFastADCChannelsCountOrDefault(void) { return field_or_default<&P::fast_adc_count>(); }
int hl_HPGetFastADCIsSigned(bool* value) { return field<&P::fast_adc_is_signed>(value); }
bool hl_HPGetFastADCIsSignedOrDefault(void) { return field_or_default<&P::fast_adc_is_signed>(); }
int hl_HPGetFastADCBits(uint8_t* value) { return field<&P::fast_adc_bits>(value); }
uint8_t hl_HPGetFastADCBitsOrDefault(void) { return field_or_default<&P::fast_adc_bits>(); }
// Ask this before using the other fast DAC values. A four-channel board has no generator, so its
// DAC rate, bits and count are 0, yet its DAC full scale still reads 1 V.
int hl_HPIsFastDAC_Present(bool* value) { return field<&P::fast_dac_present>(value); }
bool hl_HPIsFastDAC_PresentOrDefault(void) { return field_or_default<&P::fast_dac_present>(); }
int hl_HPGetFastDACIsTempProtection(bool* value) { return field<&P::is_dac_temp_protection>(value); }
bool hl_HPGetFastDACIsTempProtectionOrDefault(void) { return field_or_default<&P::is_dac_temp_protection>(); }
int hl_HPGetBaseFastDACSpeedHz(uint32_t* value) { return field<&P::fast_dac_rate>(value); }
uint32_t hl_HPGetBaseFastDACSpeedHzOrDefault(void) { return field_or_default<&P::fast_dac_rate>(); }
int hl_HPGetFastDACChannelsCount(uint8_t* value) { return field<&P::fast_dac_count>(value); }
uint8_t hl_HPGetFastDACChannelsCountOrDefault(void) { return field_or_default<&P::fast_dac_count>(); }
int hl_HPGetFastDACIsSigned(bool* value) { return field<&P::fast_dac_is_signed>(value); }
bool hl_HPGetFastDACIsSignedOrDefault(void) { return field_or_default<&P::fast_dac_is_signed>(); }
int hl_HPGetFastDACBits(uint8_t* value) { return field<&P::fast_dac_bits>(value); }
uint8_t hl_HPGetFastDACBitsOrDefault(void) { return field_or_default<&P::fast_dac_bits>(); }
// Tells whether range 1 of the gain queries is meaningful. The KC feature set leaves this false,
// and its converter set has a high-range gain of 0.
int hl_HPGetFastADCIsLV_HV(bool* value) { return field<&P::fast_adc_is_lv_hv>(value); }
bool hl_HPGetFastADCIsLV_HVOrDefault(void) { return field_or_default<&P::fast_adc_is_lv_hv>(); }
int hl_HPGetFastADCIsAC_DC(bool* value) { return field<&P::fast_adc_is_ac_dc>(value); }
bool hl_HPGetFastADCIsAC_DCOrDefault(void) { return field_or_default<&P::fast_adc_is_ac_dc>(); }
int hl_HPGetFastADCIsFilterPresent(bool* value) { return field<&P::is_fast_adc_filter>(value); }
bool hl_HPGetFastADCIsFilterPresentOrDefault(void) { return field_or_default<&P::is_fast_adc_filter>(); }
int hl_HPGetSlowADCChannelsCount(uint8_t* value) { return field<&P::slow_adc_count>(value); }
uint8_t hl_HPGetSlowADCChannelsCountOrDefault(void) { return field_or_default<&P::slow_adc_count>(); }
int hl_HPGetSlowDACChannelsCount(uint8_t* value) { return field<&P::slow_dac_count>(value); }
uint8_t hl_HPGetSlowDACChannelsCountOrDefault(void) { return field_or_default<&P::slow_dac_count>(); }
int hl_HPGetIsGainDACx5(bool* value) { return field<&P::is_dac_gain_x5>(value); }
bool hl_HPGetIsGainDACx5OrDefault(void) { return field_or_default<&P::is_dac_gain_x5>(); }
int hl_HPGetIsDAC50OhmMode(bool* value) { return field<&P::is_dac_50ohm_mode>(value); }
bool hl_HPGetIsDAC50OhmModeOrDefault(void) { return field_or_default<&P::is_dac_50ohm_mode>(); }
int hl_HPGetIsCalibrationLogicPresent(bool* value) { return field<&P::is_calibration_logic>(value); }
bool hl_HPGetIsCalibrationLogicPresentOrDefault(void) { return field_or_default<&P::is_calibration_logic>(); }
int hl_HPGetIsPLLControlEnable(bool* value) { return field<&P::is_pll_control>(value); }
bool hl_HPGetIsPLLControlEnableOrDefault(void) { return field_or_default<&P::is_pll_control>(); }
int hl_HPGetIsAttenuatorControllerPresent(bool* value) { return field<&P::is_attenuator_controller>(value); }
bool hl_HPGetIsAttenuatorControllerPresentOrDefault(void) {
  return field_or_default<&P::is_attenuator_controller>();
}
int hl_HPGetIsExternalTriggerLevelPresent(bool* value) { return field<&P::is_ext_trigger_level>(value); }
bool hl_HPGetIsExternalTriggerLevelPresentOrDefault(void) { return field_or_default<&P::is_ext_trigger_level>(); }
// The record holds whole volts.
int hl_HPGetIsExternalTriggerFullScale(float* value) { return field<&P::ext_trigger_full_scale>(value); }
// The whole volts are converted to float on return, so 10 becomes 10.0f. A record without the
// trigger level feature, such as the KB fall-back, gives 0.0f.
float hl_HPGetIsExternalTriggerFullScalePresentOrDefault(void) {
  return field_or_default<&P::ext_trigger_full_scale>();
}
int hl_HPGetIsExternalTriggerIsSigned(bool* value) { return field<&P::ext_trigger_is_signed>(value); }
bool hl_HPGetIsExternalTriggerIsSignedOrDefault(void) { return field_or_default<&P::ext_trigger_is_signed>(); }
int hl_HPGetIsDaisyChainClockAvailable(bool* value) { return field<&P::is_daisy_chain_clock>(value); }
bool hl_HPGetIsDaisyChainClockAvailableOrDefault(void) { return field_or_default<&P::is_daisy_chain_clock>(); }
// make_profile sets this to true in every record it builds, so the built-in records do not differ
// here.
int hl_HPGetIsDMAinv0_94(bool* value) { return field<&P::is_dma_v0_94>(value); }
bool hl_HPGetIsDMAinv0_94OrDefault(void) { return field_or_default<&P::is_dma_v0_94>(); }
int hl_HPGetFastADCIsSplitTrigger(bool* value) { return field<&P::is_split_trigger>(value); }
bool hl_HPGetFastADCIsSplitTriggerOrDefault(void) { return field_or_default<&P::is_split_trigger>(); }
// The N and P pins are counted separately because the counts can differ: kKdFeatures has 9 N pins
// and 10 P pins.
int hl_HPGetGPIO_N_Count(uint8_t* value) { return field<&P::gpio_n_count>(value); }
uint8_t hl_HPGetGPIO_N_CountOrDefault(void) { return field_or_default<&P::gpio_n_count>(); }
int hl_HPGetGPIO_P_Count(uint8_t* value) { return field<&P::gpio_p_count>(value); }
uint8_t hl_HPGetGPIO_P_CountOrDefault(void) { return field_or_default<&P::gpio_p_count>(); }
int hl_HPGetIsE3HighSpeedGPIO(bool* value) { return field<&P::e3_high_speed_gpio>(value); }
bool hl_HPGetIsE3HighSpeedGPIOOrDefault(void) { return field_or_default<&P::e3_high_speed_gpio>(); }
// In hertz, and 0 where the record does not name the high-speed GPIO. The highest rate listed,
// 1,000,000,000, still fits in 32 bits.
int hl_HPGetIsE3HighSpeedGPIORate(uint32_t* value) { return field<&P::e3_high_speed_gpio_rate>(value); }
uint32_t hl_HPGetIsE3HighSpeedGPIORateOrDefault(void) { return field_or_default<&P::e3_high_speed_gpio_rate>(); }
int hl_HPGetIsE3QSPIeMMC(bool* value) { return field<&P::e3_qspi_emmc>(value); }
bool hl_HPGetIsE3QSPIeMMCOrDefault(void) { return field_or_default<&P::e3_qspi_emmc>(); }
int hl_HPGetIsE3Present(bool* value) { return field<&P::e3_present>(value); }
bool hl_HPGetIsE3PresentOrDefault(void) { return field_or_default<&P::e3_present>(); }

// A range index other than 0 or 1 is refused like a channel out of range: the
// table has no other rows to read.
int hl_HPGetFastADCGain(uint32_t channel, int range, float* value) {
  int status = HL_HP_OK;
  const hl_HPProfile_t* profile = getProfile(&status);
  // This path leaves *value alone, while the refusal below sets it to 0. A preset therefore
  // survives an unknown model but not a bad channel or range.
  if (!profile) return status;
  if (!valid_channel(channel, profile->fast_adc_count) || !valid_range(range)) {
    *value = 0.0f;
    // A bad range shares the channel error code. HL_HP_OK with a gain of 0 is a different case:
    // the channel exists but the record has no gain for that range, as with range 1 of
    // kKcConverters.
    return HL_HP_ERR_CHANNEL;
  }
  *value = profile->fast_adc_gain[range][channel];
  return HL_HP_OK;
}

// Invalid arguments give 0, not channel 0's gain as the slow converter queries do. A caller that
// divides by the gain has to check for 0 first. On the KB fall-back, channel 0 gives 1 for range 0
// and 20 for range 1.
float hl_HPGetFastADCGainOrDefault(uint32_t channel, int range) {
  const hl_HPProfile_t* profile = getProfileDefualt();
  if (!valid_channel(channel, profile->fast_adc_count) || !valid_range(range)) return 0.0f;
  return profile->fast_adc_gain[range][channel];
}

int hl_HPGetFastDACOutFullScale(uint32_t channel, float* value) {
  int status = HL_HP_OK;
  const hl_HPProfile_t* profile = getProfile(&status);
  if (!profile) return status;
  // Unlike the gain query, a refused channel leaves *value as it was. On a board without a
  // generator the count is 0, so even channel 0 is refused.
  if (!valid_channel(channel, profile->fast_dac_count)) return HL_HP_ERR_CHANNEL;
  *value = profile->fast_dac_out_full_scale[channel];
  return HL_HP_OK;
}

// A result of 0 covers both a channel out of range and a board without fast outputs. The KB
// fall-back gives 1 V for channels 0 and 1, and 0 from channel 2 on.
float hl_HPGetFastDACOutFullScaleOrDefault(uint32_t channel) {
  const hl_HPProfile_t* profile = getProfileDefualt();
  return valid_channel(channel, profile->fast_dac_count) ? profile->fast_dac_out_full_scale[channel] : 0.0f;
}

int hl_HPGetSlowADCIsSigned(uint32_t channel, bool* value) {
  return slow_entry<&P::slow_adc, &P::slow_adc_count, &S::is_signed>(channel, value);
}
bool hl_HPGetSlowADCIsSignedOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_adc, &P::slow_adc_count, &S::is_signed>(channel);
}
int hl_HPGetSlowADCBits(uint32_t channel, uint8_t* value) {
  return slow_entry<&P::slow_adc, &P::slow_adc_count, &S::bits>(channel, value);
}
// make_profile gives all four slow inputs the same entry, so for the built-in records a bad
// channel still answers with the usual 11 bits.
uint8_t hl_HPGetSlowADCBitsOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_adc, &P::slow_adc_count, &S::bits>(channel);
}
int hl_HPGetSlowADCFullScale(uint32_t channel, float* value) {
  return slow_entry<&P::slow_adc, &P::slow_adc_count, &S::full_scale>(channel, value);
}
float hl_HPGetSlowADCFullScaleOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_adc, &P::slow_adc_count, &S::full_scale>(channel);
}
int hl_HPGetSlowDACIsSigned(uint32_t channel, bool* value) {
  return slow_entry<&P::slow_dac, &P::slow_dac_count, &S::is_signed>(channel, value);
}
bool hl_HPGetSlowDACIsSignedOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_dac, &P::slow_dac_count, &S::is_signed>(channel);
}
int hl_HPGetSlowDACBits(uint32_t channel, uint8_t* value) {
  return slow_entry<&P::slow_dac, &P::slow_dac_count, &S::bits>(channel, value);
}
uint8_t hl_HPGetSlowDACBitsOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_dac, &P::slow_dac_count, &S::bits>(channel);
}
int hl_HPGetSlowDACFullScale(uint32_t channel, float* value) {
  return slow_entry<&P::slow_dac, &P::slow_dac_count, &S::full_scale>(channel, value);
}
// Falling back to entry 0 means that the built-in records give 1.8 V here for any channel number,
// valid or not.
float hl_HPGetSlowDACFullScaleOrDefault(uint32_t channel) {
  return slow_entry_or_default<&P::slow_dac, &P::slow_dac_count, &S::full_scale>(channel);
}

// The value is written on both paths, an empty text on failure, so the caller can print it without
// a preset. The texts are string literals and must not be freed. A failed detection's own status
// is replaced by HL_HP_ERR_NO_FPGA_IMAGE.
int hl_HPGetFPGAVersion(const char** value) {
  // One past the last model: what is left when no model is recognised, since
  // hl_HPGetModel then leaves the value as it was.
  auto model = static_cast<hl_HPeModels_t>(BRISCA_KE_Z7020_LY_v1_1 + 1);
  // The status alone is not enough: an unknown model returns HL_HP_OK and leaves the start value
  // 27, which the size check refuses because the table ends at index 26. The cast to an unsigned
  // type also turns a negative model value into one far past the end.
  if (hl_HPGetModel(&model) != HL_HP_OK || static_cast<std::size_t>(model) >= kFpgaImages.size()) {
    *value = "";
    return HL_HP_ERR_NO_FPGA_IMAGE;
  }
  *value = kFpgaImages[static_cast<std::size_t>(model)];
  return HL_HP_OK;
}
