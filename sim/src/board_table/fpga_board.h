#pragma once
// What the FPGA of each board model has, as the simulated hardware knows it.
//
// This table is the simulator's own: it describes the hardware, not what the
// product's profiles believe about it, so a wrong profile fails a test instead of
// agreeing with itself. A board is chosen by the configured model text (the
// "hw_rev" text, compared without letter case); an unknown text is a board without
// FPGA models, whose blocks are plain memory.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

// What UIO map 2 holds: the generator, or the second acquisition block (inputs 3
// and 4) on the four-input boards.
enum class Map2 { generator, acquisition };

struct FpgaBoard {
  int model;               // board model number 0-26
  const char* identifier;  // e.g. "BRISCA_KD_v1_2"
  int adc_channels;        // fast inputs: 2 or 4
  int dac_channels;        // fast outputs: 2, or 0 without a generator
  std::uint32_t adc_rate;  // Hz
  std::uint32_t dac_rate;  // Hz; 0 without a generator
  int adc_bits;            // 12, 14 or 16, signed
  int dac_bits;            // 14, signed; 0 without a generator
  double adc_full_scale;   // converter full scale, volts
  // The DAC chip's full scale (the amplitude register counts in it) and the
  // output's (what reaches the connector at full code).
  double dac_chip_full_scale;
  double dac_out_full_scale;
  // Connector volts per converter volt in each input range; hv_gain is 0 where
  // there is no 1:20 range.
  double lv_gain;
  double hv_gain;
  Map2 map2;
  bool split_trigger;
  // Latching relays on the inputs (attenuator, coupling) and outputs (x5); where
  // there are none the range is a jumper and the coupling DC.
  bool relays;
  bool dac_50ohm_mode;
  bool dma;

  bool has_generator() const { return dac_channels > 0; }
  bool has_hv_range() const { return hv_gain > 0; }
};

// The board a model text names, or nullptr.
const FpgaBoard* fpga_board(std::string_view model_text);
// The board of a model number 0-26, or nullptr.
const FpgaBoard* fpga_board(int model);

// The relay expander answers at 0x21 when the model text contains
// "BRISCA_KD_v1.2" (letter case as given), else at 0x20.
int expander_address(std::string_view model_text);

}  // namespace sim
