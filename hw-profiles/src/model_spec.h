/*
 * Builds a complete profile record at compile time from three small parts: who the board is, what
 * its converters do and which features it has. A model's source file picks a shared converter set
 * and feature set, adjusts one through with() if the board differs, and passes them to
 * make_profile, which copies them field by field into a zeroed record and adds the values common
 * to all models. The sets use designated initialisers, so their entries have to follow the
 * declaration order of the members. A new member has no effect on the records until make_profile
 * copies it.
 */
#pragma once
// How a board model's record is written down: its identity, its converters and
// its features, in the units the board's data sheet uses. Everything every model
// shares (slow converters, signedness, DMA) is filled in by make_profile.

#include "hp_internal.h"

#include <cstddef>
#include <cstdint>

namespace hp {

struct Identity {
  // Ends up in board_model, which hl_HPGetFPGAVersion uses as an index into its image table, so a
  // wrong value here selects another board's image.
  hl_HPeModels_t model;
  // Must be a null-terminated text; make_profile cuts it if it does not fit in the record.
  const char* name;
  hl_HPeZynqModels_t zynq;
};

// The fast converters. The gains and the output full scale hold for every channel
// below the count; the entries of the other channels stay 0.
struct Converters {
  // Rates are in hertz and full scales in volts.
  uint32_t oscillator_rate = 0;
  float fast_adc_full_scale = 0;
  uint32_t fast_adc_rate = 0;
  uint8_t fast_adc_bits = 0;
  uint8_t fast_adc_count = 0;
  // Goes to row 0 of the record's gain table, and gain_hv to row 1; these rows are the range
  // argument of the gain queries.
  float gain_lv = 0;
  float gain_hv = 0;
  bool fast_dac_present = false;
  float fast_dac_full_scale = 0;
  uint32_t fast_dac_rate = 0;
  uint8_t fast_dac_bits = 0;
  uint8_t fast_dac_count = 0;
  // Voltage at the output connectors, kept apart from the chip's fast_dac_full_scale because the
  // two can differ.
  float dac_out_full_scale = 0;
};

// Optional hardware, pins, memory and the E3 connector; absent unless named.
struct Features {
  bool fast_adc_is_lv_hv = false;
  bool fast_adc_is_ac_dc = false;
  bool is_dac_gain_x5 = false;
  bool is_calibration_logic = false;
  bool is_pll_control = false;
  bool is_fast_adc_filter = false;
  bool is_dac_temp_protection = false;
  bool is_attenuator_controller = false;
  bool is_ext_trigger_level = false;
  // Whole volts only, from 0 to 255; a fraction cannot be stored.
  uint8_t ext_trigger_full_scale = 0;
  uint32_t spectrum_rate = 0;
  bool is_daisy_chain_clock = false;
  bool is_dac_50ohm_mode = false;
  bool is_split_trigger = false;
  uint8_t gpio_n_count = 0;
  uint8_t gpio_p_count = 0;
  uint16_t ddr_size_mb = 0;
  bool e3_present = false;
  bool e3_high_speed_gpio = false;
  uint32_t e3_high_speed_gpio_rate = 0;
  bool e3_qspi_emmc = false;
};

// Limits the per-channel loops in make_profile and is also the number of slow inputs and outputs
// given to every model.
inline constexpr std::size_t kMaxChannels = 4;
inline constexpr hl_HPSlowChannel_t kSlowAdc{.is_signed = false, .bits = 11, .full_scale = 3.5f};
inline constexpr hl_HPSlowChannel_t kSlowDac{.is_signed = false, .bits = 8, .full_scale = 1.8f};

// Being constexpr, it lets the model files declare their records constinit, so the records are
// complete before any code runs and do not depend on the order of start-up.
constexpr hl_HPProfile_t make_profile(const Identity& id, const Converters& c, const Features& f) {
  // The zeroed start matters: fields not assigned below, such as the EEPROM text and the MAC
  // address, stay empty, and so do the table entries of unused channels.
  hl_HPProfile_t p{};
  p.board_model = id.model;
  // Copying stops one character before the end of the array, so the last byte stays 0 and a long
  // name is cut but still terminated. An 8-byte array would keep 7 characters.
  for (std::size_t i = 0; id.name[i] != '\0' && i + 1 < sizeof p.board_name; ++i) p.board_name[i] = id.name[i];
  p.zynq_model = id.zynq;

  p.oscillator_rate = c.oscillator_rate;
  p.fast_adc_full_scale = c.fast_adc_full_scale;
  p.fast_adc_rate = c.fast_adc_rate;
  p.fast_adc_is_signed = true;
  p.fast_adc_bits = c.fast_adc_bits;
  p.fast_adc_count = c.fast_adc_count;
  // With a count of 2, channels 0 and 1 receive the gains and channels 2 and 3 stay 0. The second
  // limit keeps a count above 4 from writing past the table.
  for (std::size_t ch = 0; ch < c.fast_adc_count && ch < kMaxChannels; ++ch) {
    p.fast_adc_gain[0][ch] = c.gain_lv;
    p.fast_adc_gain[1][ch] = c.gain_hv;
  }
  p.fast_dac_present = c.fast_dac_present;
  p.fast_dac_full_scale = c.fast_dac_full_scale;
  p.fast_dac_rate = c.fast_dac_rate;
  p.fast_dac_is_signed = true;
  p.fast_dac_bits = c.fast_dac_bits;
  p.fast_dac_count = c.fast_dac_count;
  // A board without a generator has a count of 0, so the loop does not run and the output full
  // scales stay 0.
  for (std::size_t ch = 0; ch < c.fast_dac_count && ch < kMaxChannels; ++ch) {
    p.fast_dac_out_full_scale[ch] = c.dac_out_full_scale;
  }

  p.fast_adc_is_lv_hv = f.fast_adc_is_lv_hv;
  p.fast_adc_is_ac_dc = f.fast_adc_is_ac_dc;
  p.slow_adc_count = kMaxChannels;
  p.slow_dac_count = kMaxChannels;
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
    p.slow_adc[ch] = kSlowAdc;
    p.slow_dac[ch] = kSlowDac;
  }
  p.is_dac_gain_x5 = f.is_dac_gain_x5;
  p.is_calibration_logic = f.is_calibration_logic;
  p.is_pll_control = f.is_pll_control;
  p.is_fast_adc_filter = f.is_fast_adc_filter;
  p.is_dac_temp_protection = f.is_dac_temp_protection;
  p.is_attenuator_controller = f.is_attenuator_controller;
  p.is_ext_trigger_level = f.is_ext_trigger_level;
  p.ext_trigger_full_scale = f.ext_trigger_full_scale;
  p.ext_trigger_is_signed = false;
  p.spectrum_rate = f.spectrum_rate;
  p.is_daisy_chain_clock = f.is_daisy_chain_clock;
  p.is_dma_v0_94 = true;
  p.is_dac_50ohm_mode = f.is_dac_50ohm_mode;
  p.is_split_trigger = f.is_split_trigger;
  p.gpio_n_count = f.gpio_n_count;
  p.gpio_p_count = f.gpio_p_count;
  p.ddr_size_mb = f.ddr_size_mb;
  p.e3_high_speed_gpio = f.e3_high_speed_gpio;
  p.e3_qspi_emmc = f.e3_qspi_emmc;
  p.e3_high_speed_gpio_rate = f.e3_high_speed_gpio_rate;
  p.e3_present = f.e3_present;
  return p;
}

// A shared set with one board's own differences.
template <typename Set, typename Change>
constexpr Set with(Set set, Change change) {
  // The set was passed by value, so the change touches only this copy. The four-channel v1.3 board
  // lowers the ADC full scale from 2 V to 1 V this way while k4ChConverters keeps 2 V for the
  // other revisions.
  change(set);
  return set;
}

// Front ends and feature sets that several board models share.

// 125 MHz, 14 bits, 1:1 / 1:20 inputs, 1 V outputs.
inline constexpr Converters kKaConverters{
    .oscillator_rate = 125'000'000, .fast_adc_full_scale = 1.0f, .fast_adc_rate = 125'000'000,
    .fast_adc_bits = 14, .fast_adc_count = 2, .gain_lv = 1.0f, .gain_hv = 20.0f,
    .fast_dac_present = true, .fast_dac_full_scale = 1.0f, .fast_dac_rate = 125'000'000,
    .fast_dac_bits = 14, .fast_dac_count = 2, .dac_out_full_scale = 1.0f};

// The second generation's 2 V DAC chip and outputs.
inline constexpr Converters kKaV2Converters{
    .oscillator_rate = 125'000'000, .fast_adc_full_scale = 1.0f, .fast_adc_rate = 125'000'000,
    .fast_adc_bits = 14, .fast_adc_count = 2, .gain_lv = 1.0f, .gain_hv = 20.0f,
    .fast_dac_present = true, .fast_dac_full_scale = 2.0f, .fast_dac_rate = 125'000'000,
    .fast_dac_bits = 14, .fast_dac_count = 2, .dac_out_full_scale = 2.0f};

// 122.88 MHz, 16-bit inputs without the 1:20 range.
inline constexpr Converters kKcConverters{
    .oscillator_rate = 122'880'000, .fast_adc_full_scale = 1.0f, .fast_adc_rate = 122'880'000,
    .fast_adc_bits = 16, .fast_adc_count = 2, .gain_lv = 0.5f, .gain_hv = 0.0f,
    .fast_dac_present = true, .fast_dac_full_scale = 1.0f, .fast_dac_rate = 122'880'000,
    .fast_dac_bits = 14, .fast_dac_count = 2, .dac_out_full_scale = 0.5f};

// Four inputs and no generator; the DAC chip's full scale is still given.
inline constexpr Converters k4ChConverters{
    .oscillator_rate = 125'000'000, .fast_adc_full_scale = 2.0f, .fast_adc_rate = 125'000'000,
    .fast_adc_bits = 14, .fast_adc_count = 4, .gain_lv = 1.0f, .gain_hv = 20.0f,
    .fast_dac_present = false, .fast_dac_full_scale = 1.0f};

// 250 MHz, 12-bit inputs, 2 V outputs.
inline constexpr Converters kKdConverters{
    .oscillator_rate = 250'000'000, .fast_adc_full_scale = 1.0f, .fast_adc_rate = 250'000'000,
    .fast_adc_bits = 12, .fast_adc_count = 2, .gain_lv = 1.0f, .gain_hv = 20.0f,
    .fast_dac_present = true, .fast_dac_full_scale = 2.0f, .fast_dac_rate = 250'000'000,
    .fast_dac_bits = 14, .fast_dac_count = 2, .dac_out_full_scale = 2.0f};

// Differs from kKaZ7020Features below in having the daisy chain clock and 8 instead of 11 pins of
// each kind.
inline constexpr Features kKaDaisyFeatures{
    .fast_adc_is_lv_hv = true, .is_calibration_logic = true, .is_fast_adc_filter = true,
    .spectrum_rate = 62'500'000, .is_daisy_chain_clock = true, .gpio_n_count = 8, .gpio_p_count = 8,
    .ddr_size_mb = 512};

inline constexpr Features kKaZ7020Features{
    .fast_adc_is_lv_hv = true, .is_calibration_logic = true, .is_fast_adc_filter = true,
    .spectrum_rate = 62'500'000, .gpio_n_count = 11, .gpio_p_count = 11, .ddr_size_mb = 512};

// The spectrum rate is half of the 122.88 MHz in kKcConverters. The input range switch,
// calibration logic and input filter stay absent.
inline constexpr Features kKcFeatures{
    .spectrum_rate = 61'440'000, .gpio_n_count = 11, .gpio_p_count = 11, .ddr_size_mb = 512};

// The same as kKaZ7020Features plus the split trigger.
inline constexpr Features k4ChFeatures{
    .fast_adc_is_lv_hv = true, .is_calibration_logic = true, .is_fast_adc_filter = true,
    .spectrum_rate = 62'500'000, .is_split_trigger = true, .gpio_n_count = 11, .gpio_p_count = 11,
    .ddr_size_mb = 512};

// The one shared set with an external trigger level, so its full scale of 10 V is given along with
// the flag.
inline constexpr Features kKdFeatures{
    .fast_adc_is_lv_hv = true, .fast_adc_is_ac_dc = true, .is_dac_gain_x5 = true,
    .is_calibration_logic = true, .is_pll_control = true, .is_fast_adc_filter = true,
    .is_dac_temp_protection = true, .is_attenuator_controller = true, .is_ext_trigger_level = true,
    .ext_trigger_full_scale = 10, .spectrum_rate = 62'500'000, .is_dac_50ohm_mode = true,
    .gpio_n_count = 9, .gpio_p_count = 10, .ddr_size_mb = 1024};

// The second generation with the E3 connector's high-speed GPIO and eMMC.
inline constexpr Features kKaZ7020E3Features{
    .fast_adc_is_lv_hv = true, .is_calibration_logic = true, .is_fast_adc_filter = true,
    .spectrum_rate = 62'500'000, .is_daisy_chain_clock = true, .is_dac_50ohm_mode = true,
    .gpio_n_count = 11, .gpio_p_count = 11, .ddr_size_mb = 1024, .e3_present = true,
    .e3_high_speed_gpio = true, .e3_high_speed_gpio_rate = 1'000'000'000, .e3_qspi_emmc = true};

// The same as kKaDaisyFeatures plus the 50 ohm output mode.
inline constexpr Features kLyFeatures{
    .fast_adc_is_lv_hv = true, .is_calibration_logic = true, .is_fast_adc_filter = true,
    .spectrum_rate = 62'500'000, .is_daisy_chain_clock = true, .is_dac_50ohm_mode = true,
    .gpio_n_count = 8, .gpio_p_count = 8, .ddr_size_mb = 512};

}  // namespace hp
