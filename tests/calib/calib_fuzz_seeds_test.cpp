// The fuzz target's seed corpus replays here: every seed runs through the
// harness, and every seed is a valid image of its layout.
#include "calib.h"
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> seeds() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(HL_CALIB_FUZZ_CORPUS)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  const std::string text = hltest::read_file(path.string());
  return {text.begin(), text.end()};
}

TEST(FuzzSeeds, ReplayThroughTheHarness) {
  const auto files = seeds();
  ASSERT_FALSE(files.empty());
  // The harness keeps its board for the life of the process, which here ends
  // without running destructors: its state directory goes with this one.
  const hltest::TempDir scratch;
  const auto child = hltest::in_child([&] {
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    LLVMFuzzerInitialize(nullptr, nullptr);
    for (const auto& file : files) {
      const auto bytes = bytes_of(file);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.err;
}

TEST(FuzzSeeds, AreValidImagesOfTheirSelectorsBoard) {
  for (const auto& file : seeds()) {
    auto bytes = bytes_of(file);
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
        if (!family || family->layout->id != image[0] || bytes.size() - 1 != family->layout->size) return 3;
        record = decode_legacy(*family->layout, image, adjust);
      }
      return recalculateGain(&record) && gains_usable(record) ? 0 : 4;
    });
    EXPECT_EQ(child.status, 0) << file;
    EXPECT_EQ(calibtest::calib_log(child.err).find("[E]"), std::string::npos) << file << "\n" << child.err;
  }
}

}  // namespace
