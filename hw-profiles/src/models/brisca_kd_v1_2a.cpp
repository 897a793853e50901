/*
 * Pairs this model's own identifier and name with the same KD sets that v1.1 uses.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_kd_v1_2a =
    hp::make_profile({BRISCA_KD_v1_2a, "Mernis KD v1.2a", HL_HP_Z7020},
                     hp::kKdConverters,
                     hp::kKdFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KD_v1_2a() { return &brisca_kd_v1_2a; }
