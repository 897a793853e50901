// Every seed of the calibration fuzz target is a valid image of its layout (the
// seeds replay through the target beside this).
#include "calib.h"
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Splits each seed into a selector byte and an image, decodes the image as its first byte demands,
// and requires gains that can be used and a calibration log without errors. The selector's low
// five bits give the model and its top bit asks for adjustment, which only the legacy path uses.
TEST(FuzzSeeds, AreValidImagesOfTheirSelectorsBoard) {
  for (const auto& file : hltest::fuzz_seeds(HL_FUZZ_CORPUS)) {
    auto bytes = hltest::file_bytes(file);
    // One selector byte and the eight-byte universal header must be there before the item count is
    // read.
    ASSERT_GT(bytes.size(), 9u) << file;
    const auto model = static_cast<hl_HPeModels_t>(bytes[0] & 0x1F);
    const bool adjust = (bytes[0] & 0x80) != 0;
    const auto child = hltest::in_child([&] {
      std::uint8_t* image = bytes.data() + 1;
      hl_calib_params_t record{};
      if (isUniversalCalib(image[0])) {
        if (bytes.size() - 1 != universal_image_size(universal_item_count(image))) return 2;
        record = convertUniversaltoCommon(model, reinterpret_cast<hl_calib_params_universal_t*>(image));
      } else {
        const Family* family = family_of(model);
        // The size must match exactly, so a seed with missing or trailing bytes fails here.
        if (!family || family->layout->id != image[0] || bytes.size() - 1 != family->layout->size) return 3;
        record = decode_legacy(*family->layout, image, adjust);
      }
      // The gains are recalculated from the decoded words first, because gains_usable judges the
      // result.
      return recalculateGain(&record) && gains_usable(record) ? 0 : 4;
    });
    EXPECT_EQ(child.status, 0) << file;
    EXPECT_EQ(calibtest::calib_log(child.err).find("[E]"), std::string::npos) << file << "\n" << child.err;
  }
}

}  // namespace
