#include "calib_test_util.h"

#include <cstdio>
#include <stdexcept>

namespace calibtest {

const FamilyBoard& board_of_family(int family) {
  for (const auto& b : kFamilyBoards) {
    if (b.family == family) return b;
  }
  throw std::invalid_argument("no such family");
}

namespace {

void append(std::string& out, const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}

void describe_entries(std::string& out, const char* name, int count, const channel_calib_t* entries, int capacity) {
  append(out, "%s count %d\n", name, count);
  for (int i = 0; i < capacity; ++i) {
    const auto& e = entries[i];
    append(out, "  [%d] baseScale %.9g calibValue %u offset %d gainCalc %.17g\n", i, static_cast<double>(e.baseScale),
           e.calibValue, e.offset, e.gainCalc);
  }
}

void describe_filters(std::string& out, const char* name, const channel_filter_t* filters) {
  for (int i = 0; i < 4; ++i) {
    const auto& f = filters[i];
    append(out, "%s[%d] AA %u BB %u PP %u KK %u\n", name, i, f.AA, f.BB, f.PP, f.KK);
  }
}

}  // namespace

std::vector<std::string> log_units(const std::string& log) {
  std::vector<std::string> units;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if ((line.starts_with("[E] {") || line.starts_with("[W] {")) && line.find(':') != std::string::npos) {
      units.push_back(line.substr(5, line.find(':') - 5));
    }
    start = end + 1;
  }
  return units;
}

std::string describe(const hl_calib_params_t& r) {
  std::string out;
  append(out, "dataStructureId %d wpCheck %d\n", r.dataStructureId, r.wpCheck);
  describe_entries(out, "fast_adc_1_1", r.fast_adc_count_1_1, r.fast_adc_1_1, 4);
  describe_filters(out, "fast_adc_filter_1_1", r.fast_adc_filter_1_1);
  describe_entries(out, "fast_adc_1_20", r.fast_adc_count_1_20, r.fast_adc_1_20, 4);
  describe_filters(out, "fast_adc_filter_1_20", r.fast_adc_filter_1_20);
  describe_entries(out, "fast_adc_1_1_ac", r.fast_adc_count_1_1_ac, r.fast_adc_1_1_ac, 4);
  describe_entries(out, "fast_adc_1_20_ac", r.fast_adc_count_1_20_ac, r.fast_adc_1_20_ac, 4);
  describe_entries(out, "fast_dac_x1_HiZ", r.fast_dac_count_x1_HiZ, r.fast_dac_x1_HiZ, 2);
  describe_entries(out, "fast_dac_x1_50Ohm", r.fast_dac_count_x1_50Ohm, r.fast_dac_x1_50Ohm, 2);
  describe_entries(out, "fast_dac_x5_HiZ", r.fast_dac_count_x5_HiZ, r.fast_dac_x5_HiZ, 2);
  describe_entries(out, "fast_dac_x5_50Ohm", r.fast_dac_count_x5_50Ohm, r.fast_dac_x5_50Ohm, 2);
  return out;
}

Image& Image::u8(std::size_t at, std::uint8_t value) {
  bytes_.at(at) = value;
  return *this;
}

Image& Image::u16(std::size_t at, std::uint16_t value) {
  u8(at, value & 0xFF);
  return u8(at + 1, value >> 8);
}

Image& Image::u32(std::size_t at, std::uint32_t value) {
  u16(at, value & 0xFFFF);
  return u16(at + 2, value >> 16);
}

std::vector<int> family_items(int family) {
  std::vector<int> ids;
  const auto range = [&](int first, int last) {
    for (int id = first; id <= last; ++id) ids.push_back(id);
  };
  switch (family) {
    case 1:
    case 2:
      range(1, 4), range(9, 12), range(17, 20), range(33, 40), range(49, 56);
      if (family == 2) range(65, 68);
      break;
    case 3: range(1, 4), range(9, 12); break;
    case 4: range(9, 16), range(17, 24), range(33, 48), range(49, 64); break;
    case 5:
      range(1, 8), range(9, 12), range(17, 20), range(33, 40), range(49, 56), range(25, 28), range(29, 32),
          range(65, 68), range(69, 72);
      break;
    default: throw std::invalid_argument("no such family");
  }
  return ids;
}

std::uint32_t* item_word(hl_calib_params_t& r, int id) {
  const auto entry_word = [](channel_calib_t* table, int index) {
    channel_calib_t& e = table[index / 2];
    return index % 2 == 0 ? &e.calibValue : reinterpret_cast<std::uint32_t*>(&e.offset);
  };
  const auto filter_word = [](channel_filter_t* table, int index) {
    channel_filter_t& f = table[index / 4];
    std::uint32_t* words[] = {&f.AA, &f.BB, &f.PP, &f.KK};
    return words[index % 4];
  };
  if (id >= 1 && id <= 4) return entry_word(r.fast_dac_x1_HiZ, id - 1);
  if (id >= 5 && id <= 8) return entry_word(r.fast_dac_x5_HiZ, id - 5);
  if (id >= 9 && id <= 16) return entry_word(r.fast_adc_1_1, id - 9);
  if (id >= 17 && id <= 24) return entry_word(r.fast_adc_1_20, id - 17);
  if (id >= 25 && id <= 28) return entry_word(r.fast_adc_1_1_ac, id - 25);
  if (id >= 29 && id <= 32) return entry_word(r.fast_adc_1_20_ac, id - 29);
  if (id >= 33 && id <= 48) return filter_word(r.fast_adc_filter_1_1, id - 33);
  if (id >= 49 && id <= 64) return filter_word(r.fast_adc_filter_1_20, id - 49);
  if (id >= 65 && id <= 68) return entry_word(r.fast_dac_x1_50Ohm, id - 65);
  if (id >= 69 && id <= 72) return entry_word(r.fast_dac_x5_50Ohm, id - 69);
  throw std::invalid_argument("no such item");
}

std::vector<int> family_counts(int family) {
  switch (family) {
    case 1: return {2, 2, 0, 0, 2, 0, 0, 0};
    case 2: return {2, 2, 0, 0, 2, 2, 0, 0};
    case 3: return {2, 0, 0, 0, 2, 0, 0, 0};
    case 4: return {4, 4, 0, 0, 0, 0, 0, 0};
    case 5: return {2, 2, 2, 2, 2, 2, 2, 2};
    default: throw std::invalid_argument("no such family");
  }
}

namespace {

struct TableRef {
  std::uint8_t* count;
  channel_calib_t* entries;
};

std::vector<TableRef> tables(hl_calib_params_t& r) {
  return {{&r.fast_adc_count_1_1, r.fast_adc_1_1},         {&r.fast_adc_count_1_20, r.fast_adc_1_20},
          {&r.fast_adc_count_1_1_ac, r.fast_adc_1_1_ac},   {&r.fast_adc_count_1_20_ac, r.fast_adc_1_20_ac},
          {&r.fast_dac_count_x1_HiZ, r.fast_dac_x1_HiZ},   {&r.fast_dac_count_x1_50Ohm, r.fast_dac_x1_50Ohm},
          {&r.fast_dac_count_x5_HiZ, r.fast_dac_x5_HiZ},   {&r.fast_dac_count_x5_50Ohm, r.fast_dac_x5_50Ohm}};
}

}  // namespace

void set_counts(hl_calib_params_t& r, const std::vector<int>& counts) {
  const auto all = tables(r);
  for (std::size_t i = 0; i < all.size(); ++i) *all[i].count = static_cast<std::uint8_t>(counts.at(i));
}

Image universal_image(int family, std::uint8_t format, std::uint8_t wp, std::int32_t (*value_of)(int id)) {
  const auto ids = family_items(family);
  Image image(8 + 6 * ids.size());
  image.u8(0, format).u8(1, wp).u16(2, static_cast<std::uint16_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    image.u16(8 + 6 * i, static_cast<std::uint16_t>(ids[i])).i32(10 + 6 * i, value_of(ids[i]));
  }
  return image;
}

hl_calib_params_t universal_record(int family, std::uint8_t format, std::uint8_t wp,
                                   std::int32_t (*value_of)(int id)) {
  hl_calib_params_t r{};
  r.dataStructureId = format;
  r.wpCheck = wp;
  const auto counts = family_counts(family);
  set_counts(r, counts);
  const auto all = tables(r);
  for (std::size_t t = 0; t < all.size(); ++t) {
    for (int i = 0; i < counts[t]; ++i) all[t].entries[i].baseScale = 1.0f;
  }
  for (const int id : family_items(family)) *item_word(r, id) = static_cast<std::uint32_t>(value_of(id));
  return r;
}

}  // namespace calibtest
