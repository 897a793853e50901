// Feeds arbitrary bytes to the calibration image decoders and the raw-image
// conversion. An input is one selector byte, then the image: the selector's low
// five bits name the board model handed to the universal decoder (27-31 stand
// for models the board does not know), its top bit turns base-scale recognition
// on for the legacy decoders. Each decoder gets a buffer of exactly the bytes its
// callers guarantee, so a read past them is caught.
#include "calib.h"
#include "calib_common.h"
#include "calib_universal.h"
#include "hl_hw_profiles.h"
#include "sim/board.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The raw conversion decodes universal images for the board the profiles detect.
constexpr const char* kBoardModel = "BRISCA_KD_v1.2";

std::unique_ptr<std::uint8_t[]> exact_copy(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

FILE* report_sink() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

template <typename Image>
hl_calib_params_t decode_as(hl_calib_params_t (*decode)(Image*, bool), const std::uint8_t* data, bool adjust) {
  const auto copy = exact_copy(data, sizeof(Image));
  return decode(reinterpret_cast<Image*>(copy.get()), adjust);
}

void exercise_record(hl_calib_params_t record) {
  recalculateGain(&record);
  std::uint8_t image[sizeof(hl_calib_params_v2_t)];
  convertV1(&record, reinterpret_cast<hl_calib_params_v1_t*>(image));
  convertV2(&record, reinterpret_cast<hl_calib_params_v2_t*>(image));
  convertV3(&record, reinterpret_cast<hl_calib_params_v3_t*>(image));
  convertV4(&record, reinterpret_cast<hl_calib_params_v1_t*>(image));
  recalculateCalibValue(&record);
  calib_PrintEx(report_sink(), &record);
}

void decode_legacy_layouts(const std::uint8_t* image, std::size_t size, bool adjust) {
  if (size >= sizeof(hl_calib_params_v3_t)) exercise_record(decode_as(convertV3toCommon, image, adjust));
  if (size >= sizeof(hl_calib_params_v1_t)) {
    exercise_record(decode_as(convertV1toCommon, image, adjust));
    exercise_record(decode_as(convertV4toCommon, image, adjust));
  }
  if (size >= sizeof(hl_calib_params_v2_t)) exercise_record(decode_as(convertV2toCommon, image, adjust));
}

void decode_universal(hl_HPeModels_t model, const std::uint8_t* image, std::size_t size) {
  if (size < kHeaderSize) return;
  const std::uint16_t count = universal_item_count(image);
  if (count > kMaxItems || size < universal_image_size(count)) return;
  const auto copy = exact_copy(image, universal_image_size(count));
  const Family* family = family_of(model);
  // These families end the process on any other format, as they must; that exit
  // is no finding.
  if (family && (family->number == 2 || family->number == 5) && !isUniversalCalib(copy[0])) {
    copy[0] = static_cast<std::uint8_t>(5 + (copy[0] & 1));
  }
  hl_calib_params_t record = convertUniversaltoCommon(model, reinterpret_cast<hl_calib_params_universal_t*>(copy.get()));
  recalculateGain(&record);
  hl_calib_params_universal_t encoded;
  convertUniversal(model, &record, &encoded);
  calib_PrintEx(report_sink(), &record);
  calib_ConvertToOld(&record);
  exercise_record(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static sim::Board board = sim::board().model(kBoardModel).build();
  hl_HPeModels_t model;
  hl_HPGetModel(&model);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto model = static_cast<hl_HPeModels_t>(data[0] & 0x1F);
  const bool adjust = (data[0] & 0x80) != 0;
  const std::uint8_t* image = data + 1;
  const std::size_t image_size = size - 1;

  const auto raw = exact_copy(image, image_size);
  hl_calib_params_t out{};
  if (calib_ConvertEEPROM(raw.get(), static_cast<std::uint16_t>(std::min<std::size_t>(image_size, 65535)), &out) ==
      HL_CALIB_OK) {
    exercise_record(out);
  }
  decode_legacy_layouts(image, image_size, adjust);
  decode_universal(model, image, image_size);
  return 0;
}
