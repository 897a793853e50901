#pragma once
// The universal EEPROM image: the 8-byte header and up to 512 packed items of
// a 16-bit item id and a 32-bit value, little-endian.

#include "calib_common.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kItemSize = 6;
inline constexpr std::uint16_t kMaxItems = 512;
inline constexpr std::uint16_t kLastItemId = 72;

// Decoders read only the header and the items it announces, so a buffer of
// 8 + 6 x n bytes may stand for the whole image.
struct hl_eepromUniData_t {
  std::uint8_t header[kHeaderSize];
  std::uint8_t items[kMaxItems][kItemSize];
};
typedef hl_eepromUniData_t hl_calib_params_universal_t;
typedef std::uint16_t hl_calib_universal_id_t;

constexpr std::size_t universal_image_size(std::uint16_t items) { return kHeaderSize + kItemSize * items; }
inline std::uint16_t universal_item_count(const std::uint8_t* header) { return load_le16(header + 2); }

// The display name of an item id; the empty text for ids outside 1-72.
const char* getNameOfUniversalId(uint16_t id);
int32_t getParameter(hl_calib_params_universal_t* image, hl_calib_universal_id_t id, bool* missing);
hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t model, hl_calib_params_universal_t* image);
bool convertUniversal(hl_HPeModels_t model, hl_calib_params_t* record, hl_calib_params_universal_t* image);
hl_calib_params_t getDefaultUniversal(hl_HPeModels_t model, bool bypassFilters);
