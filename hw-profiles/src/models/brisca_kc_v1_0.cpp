/*
 * Serves one mutable profile, constant-initialised from the shared KC sets, through a pointer
 * getter.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_kc_v1_0 =
    hp::make_profile({BRISCA_KC_v1_0, "Tolvia KC v1.0", HL_HP_Z7020},
                     hp::kKcConverters,
                     hp::kKcFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KC_v1_0() { return &brisca_kc_v1_0; }
