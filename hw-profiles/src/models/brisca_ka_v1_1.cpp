/*
 * Holds the KA v1.1 record, a Z7010 board with the daisy chain clock.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_v1_1 =
    hp::make_profile({BRISCA_KA_v1_1, "Brisca KA v1.1", HL_HP_Z7010},
                     hp::kKaConverters,
                     hp::kKaDaisyFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_v1_1() { return &brisca_ka_v1_1; }
