/*
 * Combines the unmodified KD converter and feature sets into one static profile that callers share
 * by pointer.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_kd_v1_1 =
    hp::make_profile({BRISCA_KD_v1_1, "Mernis KD v1.1", HL_HP_Z7020},
                     hp::kKdConverters,
                     hp::kKdFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KD_v1_1() { return &brisca_kd_v1_1; }
