#pragma once
// The board-model tables written out by hand, apart from the library's records,
// and the profile report rendered from them: what the library's records, queries
// and reports are checked against.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

struct Model {
  int value = 0;
  std::string identifier;
  std::string name;
  int zynq = 0;
  // Converters.
  std::uint32_t oscillator_rate = 0;
  float adc_full_scale = 0;
  std::uint32_t adc_rate = 0;
  unsigned adc_bits = 0;
  unsigned adc_count = 0;
  float gain_lv = 0;
  float gain_hv = 0;
  bool dac_present = false;
  float dac_full_scale = 0;
  std::uint32_t dac_rate = 0;
  unsigned dac_bits = 0;
  unsigned dac_count = 0;
  float dac_out_full_scale = 0;
  // Features, pins, memory and E3 connector.
  bool lv_hv = false;
  bool ac_dc = false;
  bool dac_gain_x5 = false;
  bool calibration_logic = false;
  bool pll_control = false;
  bool adc_filter = false;
  bool dac_temp_protection = false;
  bool attenuator = false;
  bool ext_trigger_level = false;
  unsigned ext_trigger_full_scale = 0;
  std::uint32_t spectrum_rate = 0;
  bool daisy_chain_clock = false;
  bool dac_50ohm = false;
  bool split_trigger = false;
  unsigned gpio_n = 0;
  unsigned gpio_p = 0;
  unsigned ddr_mb = 0;
  bool e3_present = false;
  bool e3_high_speed_gpio = false;
  std::uint32_t e3_high_speed_gpio_rate = 0;
  bool e3_qspi_emmc = false;
  // Every model alike.
  static constexpr unsigned kSlowCount = 4;
  static constexpr unsigned kSlowAdcBits = 11;
  static constexpr float kSlowAdcFullScale = 3.5f;
  static constexpr unsigned kSlowDacBits = 8;
  static constexpr float kSlowDacFullScale = 1.8f;

  // The gain of a channel in a range, 0 at and above the channel count.
  float gain(unsigned channel, int range) const;
  float dac_out(unsigned channel) const;
};

// The 27 models, indexed by their value.
const std::vector<Model>& models();

struct ModelText {
  std::string text;
  int model;
};

// The known "hw_rev" texts in the order they are compared.
const std::vector<ModelText>& model_texts();

// The first known text of a model.
std::string text_of(int model);

// The FPGA image base name of a model.
std::string fpga_image(int model);

// The order of hl_HPPrintAll: models 0 to 13, 15, 16, 14, 17 to 21, 24, 22, 23, 25, 26.
const std::vector<int>& report_order();

// The report of one model, with the EEPROM texts a detection stored.
std::string report(const Model& model, std::string_view eeprom_text = "", std::string_view mac = "");

// The reports of all models in the order of hl_HPPrintAll; `detected` (when not
// -1) carries the EEPROM texts.
std::string all_reports(int detected = -1, std::string_view eeprom_text = "", std::string_view mac = "");

}  // namespace tables
