/*
 * Holds the KA-Z7020 v1.0 record, with 1 V outputs and no daisy chain clock.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_Z7020_v1_0 =
    hp::make_profile({BRISCA_KA_Z7020_v1_0, "Brisca KA-Z7020 v1.0", HL_HP_Z7020},
                     hp::kKaConverters,
                     hp::kKaZ7020Features);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_v1_0() { return &brisca_ka_Z7020_v1_0; }
