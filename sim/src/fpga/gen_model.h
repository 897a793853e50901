#pragma once
// The generator block's model, for the boards whose map 2 holds the generator.

#include "fpga.h"

#include <memory>

namespace sim {

std::shared_ptr<GeneratorModel> make_generator_model(const FpgaBoard& board);

}  // namespace sim
