/*
 * Holds the four-channel v1.0 record, built from the shared four-channel sets unchanged, with a 2
 * V ADC.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_Z7020_4CH_v1_0 =
    hp::make_profile({BRISCA_KA_Z7020_4CH_v1_0, "Brisca KA 4-Channel v1.0", HL_HP_Z7020},
                     hp::k4ChConverters,
                     hp::k4ChFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_4CH_v1_0() { return &brisca_ka_Z7020_4CH_v1_0; }
