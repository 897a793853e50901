#pragma once
// Helpers of the calibration tests: a readable dump of a record, images built
// byte by byte from the layouts (never by the library's encoders), and the
// board of each family.

#include "hl_hw_calib.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace calibtest {

inline constexpr std::size_t kUserZone = 0;
inline constexpr std::size_t kFactoryZone = 7168;

// A board model of each family and the hw_rev text that names it.
struct FamilyBoard {
  int family;
  hl_HPeModels_t model;
  const char* hw_rev;
};
inline constexpr FamilyBoard kFamilyBoards[] = {
    {1, BRISCA_KA_v1_1, "BRISCA_KA_v1.1"},
    {2, BRISCA_KA_v2_0, "BRISCA_KA_v2.0"},
    {3, BRISCA_KC_v1_0, "BRISCA_KC_v1.0"},
    {4, BRISCA_KA_Z7020_4CH_v1_0, "BRISCA_KA_Z7020_4CH_v1.0"},
    {5, BRISCA_KD_v1_2, "BRISCA_KD_v1.2"},
};
const FamilyBoard& board_of_family(int family);

// The source file named by each "[E]"/"[W]" line of a log, in order.
std::vector<std::string> log_units(const std::string& log);

// Every field of the record, entries and filters beyond the counts included.
std::string describe(const hl_calib_params_t& record);

// Little-endian image bytes, zero unless set.
class Image {
 public:
  explicit Image(std::size_t size, std::uint8_t fill = 0) : bytes_(size, fill) {}
  Image& u8(std::size_t at, std::uint8_t value);
  Image& u16(std::size_t at, std::uint16_t value);
  Image& u32(std::size_t at, std::uint32_t value);
  Image& i32(std::size_t at, std::int32_t value) { return u32(at, static_cast<std::uint32_t>(value)); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::uint8_t* data() { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The item ids a family's universal image carries, in image order.
std::vector<int> family_items(int family);
// The record word a universal item id carries, written from the item table.
std::uint32_t* item_word(hl_calib_params_t& record, int id);
// The counts of the family's tables: 1:1, 1:20, 1:1 AC, 1:20 AC, x1 Hi-Z, x1 50 Ohm, x5 Hi-Z, x5 50 Ohm.
std::vector<int> family_counts(int family);
void set_counts(hl_calib_params_t& record, const std::vector<int>& counts);

// A universal image of the family, every item's value given by value_of(id).
Image universal_image(int family, std::uint8_t format, std::uint8_t wp, std::int32_t (*value_of)(int id));
// The same universal image with items of an id no family uses appended, up to
// `items` in all (512 is the most an image may hold).
Image padded(const Image& universal, std::size_t items);
// A record holding the same words, base scales 1.0 and gains 0 (as decoding leaves them).
hl_calib_params_t universal_record(int family, std::uint8_t format, std::uint8_t wp,
                                   std::int32_t (*value_of)(int id));

// The legacy image of the family's layout (V1, V4, V2 or V3) with valid, distinct
// gains and offsets, the nominal filters and the given format id.
Image legacy_image(int family, std::uint8_t id, std::uint8_t wp = 0);
// The record a load of that image leaves: gains recalculated, nominal filters.
hl_calib_params_t legacy_loaded(int family, std::uint8_t id, std::uint8_t wp = 0);

// Masked "[E]"/"[W]" lines of the calibration units only, each with its newline.
std::string calib_log(const std::string& log);

}  // namespace calibtest
