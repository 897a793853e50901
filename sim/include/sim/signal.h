#pragma once
// What the simulated cable and front end carry, as tests and tool runs configure
// it (see sim::Board's signal-path setters).

#include <array>
#include <cstdint>

namespace sim {

// What feeds a fast input.
enum class Shape {
  generator,  // the generator output of the same number, looped back by the cable
  none,       // nothing connected: 0 V
  dc,         // `offset` volts
  sine,
  square,     // high for the first half of each period
  triangle,   // rises from -amplitude to +amplitude in the first half of each period
};

// A signal at the input connector: offset + amplitude · shape(frequency · t + phase).
struct Signal {
  Shape shape = Shape::generator;
  double amplitude = 0;  // volts, peak
  double frequency = 0;  // Hz
  double offset = 0;     // volts
  double phase = 0;      // degrees; 0 starts a sine at its rising zero crossing
};

// The input range of boards whose range is a jumper (their attenuator has no relay).
enum class Range { lv, hv };

// A converter's error against its nominal behaviour: codes come out as
// nominal × (1 + gain) + offset.
struct ConverterError {
  double gain = 0;          // relative
  std::int32_t offset = 0;  // codes
};

// The positions of the latching relays of channels 1 and 2 (index 0 and 1). A
// board's boot leaves DC, 1:1 and x1.
struct RelayPositions {
  std::array<bool, 2> ac{false, false};  // input coupling AC (else DC)
  std::array<bool, 2> lv{true, true};    // input attenuator 1:1 (else 1:20)
  std::array<bool, 2> x5{false, false};  // output gain x5 (else x1)
  bool operator==(const RelayPositions&) const = default;
};

// The one rule that turns volts into converter codes, for every converter of the
// board and every test: v is clipped to ±full scale, then
//   code = round_half_away_from_zero(2^(bits-1) · v / full scale) + offset,
// saturated to -2^(bits-1) .. 2^(bits-1) - 1.
std::int32_t volts_to_code(double volts, double full_scale, int bits, std::int32_t offset = 0);
// A code as the converter's data word: two's complement in the low `bits` bits.
std::uint32_t code_word(std::int32_t code, int bits);
// The code a data word holds (its low `bits` bits, sign-extended).
std::int32_t word_code(std::uint32_t word, int bits);
// The volts a code stands for: code · full scale / 2^(bits-1).
double code_to_volts(std::int32_t code, double full_scale, int bits);

}  // namespace sim
