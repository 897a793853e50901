#pragma once
// The acquisition blocks' model: block 1 (inputs 1 and 2, and the lanes of every
// input) and, on the four-input boards, block 2 (inputs 3 and 4).
//
// A capture runs inside the register write that makes it possible: a lane armed
// (start_write) with a trigger source set and its trigger still to come samples
// the inputs from that instant on, finds the trigger, fills the rings (and the
// DMA windows of channels in DMA mode) up to the trigger plus the post-trigger
// samples, publishes pointers and status, and moves the board's clock on by the
// capture's span. Nothing waits. A lane that fired reads trigger source 0 until
// software writes a source again.
//
// Trigger-source codes (the lane's 4 bits):
//   0  never (the reset's value)        1  at once, on the arm instant
//   2  input 1 rising through its threshold    3  input 1 falling
//   4  input 2 rising                           5  input 2 falling
//   6  external trigger rising                  7  external trigger falling
//   10 input 3 rising    11 input 3 falling    12 input 4 rising    13 input 4 falling
//   8, 9, 14, 15  never
// Rising fires at the first sample at or above the threshold after one below
// threshold - hysteresis; falling is the mirror.
//
// Configuration key:
//   acq.trigger_budget   how many more captures may trigger (default: unlimited);
//                        the model counts the captures it made in its state file.

#include "fpga.h"

#include <memory>

namespace sim {

struct FpgaBoard;

inline constexpr const char* kTriggerBudget = "acq.trigger_budget";

std::shared_ptr<BlockModel> make_acquisition_model(const FpgaBoard& board);

}  // namespace sim
