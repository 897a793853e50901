/*
 * Holds the KA-Z7020 PX v1.0 record, which despite its v1.0 uses the second-generation converters
 * and E3 features.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_Z7020_PX_v1_0 =
    hp::make_profile({BRISCA_KA_Z7020_PX_v1_0, "Brisca KA-Z7020 PX v1.0", HL_HP_Z7020},
                     hp::kKaV2Converters,
                     hp::kKaZ7020E3Features);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_PX_v1_0() { return &brisca_ka_Z7020_PX_v1_0; }
