#pragma once
// Functions shared by the units of the hardware profiles; not part of the flat
// interface.

#include "hl_hw_profiles.h"

// The loaded profile, running detection first while none is loaded. The status
// is always written: 0, or the failed detection's status (then null is returned).
// With status 0 the result is still null when the EEPROM names an unknown model.
hl_HPProfile_t* getProfile(int* status);
// The loaded profile, else board model 0's record (which is not kept). Never null.
hl_HPProfile_t* getProfileDefualt();

// Detection from the identification EEPROM's environment block: 0, 1, 3 or 4.
int hp_cmn_Init();
// Matches `model` (lower-cased in place) against the known model texts and, on a
// match, makes that model's record the loaded profile and stores both texts in it.
// `mac` may be null.
void hp_checkModel(char* model, const char* mac);
void convertToLowerCase(char* text);
// Never runs detection.
hl_HPProfile_t* hp_cmn_GetLoadedProfile();
const char* getGainName(int range);
// The report of one record on standard output: 2 for a null record, else 0.
int hp_cmn_Print(const hl_HPProfile_t* profile);

// The built-in records, one unit each. Every accessor hands out the same pointer.
hl_HPProfile_t* getProfile_BRISCA_KB_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KA_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KA_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KC_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KC_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_LX_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_LX_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_4CH_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_4CH_v1_2();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_4CH_v1_3();
hl_HPProfile_t* getProfile_BRISCA_KD_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KD_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KD_v1_2();
hl_HPProfile_t* getProfile_BRISCA_KD_FX();
hl_HPProfile_t* getProfile_BRISCA_KD_v1_2a();
hl_HPProfile_t* getProfile_BRISCA_KD_v1_2b();
hl_HPProfile_t* getProfile_BRISCA_KA_LX_BX_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_LX_CX1_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_LX_CX2_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KA_v2_0();
hl_HPProfile_t* getProfile_BRISCA_KA_PX_v2_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_PX_v2_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_IX_v2_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_PX_v1_0();
hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_LY_v1_1();
hl_HPProfile_t* getProfile_BRISCA_KE_Z7020_LY_v1_1();

namespace hp {

inline constexpr int kModelCount = 27;

// The accessor of a board model's record; null for a value above 26.
hl_HPProfile_t* builtin_profile(hl_HPeModels_t model);

}  // namespace hp
