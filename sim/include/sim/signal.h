#pragma once
// What the simulated cable and front end carry, as tests and tool runs configure
// it (see sim::Board's signal-path setters).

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

}  // namespace sim
