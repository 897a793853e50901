#pragma once
// The board's one time base: a virtual clock in nanoseconds, kept in the state
// directory so that every process of a board (a tool run, the test after it) sees
// the same time. Recorded sleeps advance it and a model may advance it for work
// that takes hardware time (a capture's span); nothing ever waits for real.
//
// Sample instants are exact: sample k at rate R lies at k / R seconds. Converting
// between rates goes through 128-bit integers, never an accumulated floating
// period (one sample at 122.88 MHz is 3125/384 ns).

#include <cstdint>

namespace sim {

// Nanoseconds since the board was created.
std::uint64_t now_ns();
// Moves the clock on by `ns` and returns the new time.
std::uint64_t advance_ns(std::uint64_t ns);
// Sets the clock (the test kit's use).
void set_now_ns(std::uint64_t ns);

// The index of the last sample at `rate` Hz at or before `t_ns`: t·R / 10^9.
std::uint64_t sample_index(std::uint64_t t_ns, std::uint64_t rate);
// The first nanosecond at or after sample `index` at `rate` Hz.
std::uint64_t sample_instant_ns(std::uint64_t index, std::uint64_t rate);
// floor(a · b / c) without overflow (0 for c = 0).
std::uint64_t mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c);
// Sample `index` at rate `from` re-counted at rate `to`: index·to / from.
std::uint64_t rescale(std::uint64_t index, std::uint64_t from, std::uint64_t to);

}  // namespace sim
