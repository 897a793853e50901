#pragma once
// The calibration record's tables, the board families, gain arithmetic, the
// legacy EEPROM layouts and the access to the EEPROM zones.

#include "hl_hw_calib.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>

// ---- Record tables -------------------------------------------------------------

// The eight tables, in the order every pass over the record visits them.
enum class CalibTable : std::uint8_t {
  adc_1_1,
  adc_1_20,
  adc_1_1_ac,
  adc_1_20_ac,
  dac_x1_HiZ,
  dac_x1_50Ohm,
  dac_x5_HiZ,
  dac_x5_50Ohm,
};
inline constexpr std::size_t kTableCount = 8;
inline constexpr std::array<CalibTable, kTableCount> kTables{
    CalibTable::adc_1_1,    CalibTable::adc_1_20,     CalibTable::adc_1_1_ac, CalibTable::adc_1_20_ac,
    CalibTable::dac_x1_HiZ, CalibTable::dac_x1_50Ohm, CalibTable::dac_x5_HiZ, CalibTable::dac_x5_50Ohm};

// The record field's name, as messages spell it.
const char* table_name(CalibTable table);

template <typename Record>
struct TableView {
  static constexpr bool kConst = std::is_const_v<Record>;
  std::conditional_t<kConst, const std::uint8_t, std::uint8_t>& count;
  std::span<std::conditional_t<kConst, const channel_calib_t, channel_calib_t>> entries;

  // The entries in use: the stored count, never more than the table holds.
  auto used() const { return entries.first(std::min<std::size_t>(count, entries.size())); }
};

template <typename Record>
TableView<Record> table(Record& r, CalibTable which) {
  switch (which) {
    case CalibTable::adc_1_1: return {r.fast_adc_count_1_1, r.fast_adc_1_1};
    case CalibTable::adc_1_20: return {r.fast_adc_count_1_20, r.fast_adc_1_20};
    case CalibTable::adc_1_1_ac: return {r.fast_adc_count_1_1_ac, r.fast_adc_1_1_ac};
    case CalibTable::adc_1_20_ac: return {r.fast_adc_count_1_20_ac, r.fast_adc_1_20_ac};
    case CalibTable::dac_x1_HiZ: return {r.fast_dac_count_x1_HiZ, r.fast_dac_x1_HiZ};
    case CalibTable::dac_x1_50Ohm: return {r.fast_dac_count_x1_50Ohm, r.fast_dac_x1_50Ohm};
    case CalibTable::dac_x5_HiZ: return {r.fast_dac_count_x5_HiZ, r.fast_dac_x5_HiZ};
    case CalibTable::dac_x5_50Ohm: break;
  }
  return {r.fast_dac_count_x5_50Ohm, r.fast_dac_x5_50Ohm};
}

// Entries of each table, in kTables order.
using TableCounts = std::array<std::uint8_t, kTableCount>;
void set_counts(hl_calib_params_t& record, const TableCounts& counts);
bool counts_match(const hl_calib_params_t& record, const TableCounts& counts);

enum class FilterRange : std::uint8_t { r1_1, r1_20 };

template <typename Record>
auto filters(Record& r, FilterRange range) {
  return std::span(range == FilterRange::r1_1 ? r.fast_adc_filter_1_1 : r.fast_adc_filter_1_20);
}

// The filters of a range are valid for the channels of its DC table.
constexpr CalibTable dc_table(FilterRange range) {
  return range == FilterRange::r1_1 ? CalibTable::adc_1_1 : CalibTable::adc_1_20;
}

inline constexpr std::array<std::uint32_t channel_filter_t::*, 4> kFilterWords{
    &channel_filter_t::AA, &channel_filter_t::BB, &channel_filter_t::PP, &channel_filter_t::KK};

// ---- Board families --------------------------------------------------------------

struct LegacyLayout;

struct Family {
  int number;  // 1 to 5
  const LegacyLayout* layout;
  TableCounts counts;
};

// The family of a board model; null above the last model.
const Family* family_of(hl_HPeModels_t model);

// Base scale, in volts, a legacy table's gain words refer to.
constexpr float legacy_base_scale(CalibTable table, float dac_scale) {
  switch (table) {
    case CalibTable::adc_1_1:
    case CalibTable::adc_1_1_ac: return 20.0f;
    case CalibTable::adc_1_20:
    case CalibTable::adc_1_20_ac: return 1.0f;
    default: return dac_scale;
  }
}

// ---- Arithmetic -------------------------------------------------------------------

// Truncation toward zero into 32 bits: NaN and negatives give 0, larger values the maximum.
std::uint32_t saturate_u32(double value);

std::uint32_t calibBaseScaleFromVoltage(float voltage, bool universal);
bool isUniversalCalib(std::uint16_t dataStructureId);
bool recalculateGain(hl_calib_params_t* record);
bool recalculateCalibValue(hl_calib_params_t* record);
int recalculateToUniversal(hl_calib_params_t* record);
hl_calib_error adjustingBaseScaleEx(float* baseScale, int32_t* offset, bool enable, uint32_t* calibValue);
hl_calib_error adjustingBaseScale(channel_calib_t* entry, bool enable);
uint_gain_calib_t convertFloatToInt(channel_calib_t* entry, uint8_t precision);
hl_calib_params_t getDefault(hl_HPeModels_t model, bool bypassFilters);

// True when every entry in use holds a finite, non-zero gain.
bool gains_usable(const hl_calib_params_t& record);

// ---- Image bytes -----------------------------------------------------------------

inline std::uint16_t load_le16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
inline std::uint32_t load_le32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
inline void store_le16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void store_le32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every image starts with this header: format id, write counter, item count, reserved.
inline constexpr std::size_t kHeaderSize = 8;

// ---- Legacy layouts ----------------------------------------------------------------

struct hl_calib_params_v1_t {  // V1 and V4
  std::uint8_t bytes[124];
};
struct hl_calib_params_v2_t {
  std::uint8_t bytes[200];
};
struct hl_calib_params_v3_t {
  std::uint8_t bytes[104];
};

// Where a layout keeps one entry's two words. Entries not stored are decoded
// from the words of another table (V3 has no 50 Ohm words).
struct EntryWords {
  CalibTable table;
  std::uint8_t channel;
  std::uint16_t gain_at;
  std::uint16_t offset_at;
  bool stored = true;
};

// Where a layout keeps one channel's filter.
struct FilterWords {
  FilterRange range;
  std::uint8_t channel;
  std::uint16_t at;
};

struct LegacyLayout {
  std::uint8_t id;
  std::size_t size;
  float dac_base_scale;
  std::span<const EntryWords> entries;  // in the order base-scale recognition visits them
  // None stored (or a magic word other than kMagicRead): the nominal filters are decoded.
  std::span<const FilterWords> filters;
  std::uint32_t magic_written;          // 0: the layout has no magic word
  const char* load_message;
  const char* encode_message;
};

inline constexpr std::size_t kMagicAt = 48;
inline constexpr std::uint32_t kMagicRead = 0xDDCCBBAA;

// The legacy layout of a format id (1-4), else null.
const LegacyLayout* legacy_layout(std::uint8_t id);

// Decode and encode through a layout; `image` holds at least layout.size bytes.
hl_calib_params_t decode_legacy(const LegacyLayout& layout, const std::uint8_t* image, bool adjust);
bool encode_legacy(const LegacyLayout& layout, const hl_calib_params_t& record, std::uint8_t* image);

bool convertV1(hl_calib_params_t* record, hl_calib_params_v1_t* out);
bool convertV2(hl_calib_params_t* record, hl_calib_params_v2_t* out);
bool convertV3(hl_calib_params_t* record, hl_calib_params_v3_t* out);
bool convertV4(hl_calib_params_t* record, hl_calib_params_v1_t* out);
hl_calib_params_t convertV1toCommon(hl_calib_params_v1_t* image, bool adjust);
hl_calib_params_t convertV2toCommon(hl_calib_params_v2_t* image, bool adjust);
hl_calib_params_t convertV3toCommon(hl_calib_params_v3_t* image, bool adjust);
hl_calib_params_t convertV4toCommon(hl_calib_params_v1_t* image, bool adjust);

// ---- EEPROM zones ------------------------------------------------------------------

// Buffers handed out by the zone readers come from malloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// size: bytes wanted in, bytes read out. The buffer belongs to the caller.
uint8_t* readParams(uint16_t* size, bool factory);
uint8_t* readHeader(uint16_t* size, bool factory);
uint8_t* readFromEpprom(uint16_t* size);
uint8_t* readFromFactoryEpprom(uint16_t* size);
// Bytes written, or -1.
int writeParams(uint8_t* data, uint16_t size, bool factory);
uint16_t writeToEpprom(uint8_t* data, uint16_t size);
uint16_t writeToFactoryEpprom(uint8_t* data, uint16_t size);
