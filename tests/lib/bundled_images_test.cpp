// The images the screens name, as assets/make_images.sh draws them: sizes the screens show them
// at and the transparency they are drawn over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "toolkit/material/asset_bundle.h"
#include "toolkit/rendering/png_decoder.h"

namespace app {
namespace {

struct Pixel {
  uint8_t r, g, b, a;
};

class BundledImagesTest : public ::testing::Test {
 protected:
  // The images are read from the checkout, which ctest names; run by hand, the variable must be set.
  void SetUp() override {
    const char* root = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "QUORVEL_SOURCE_DIR is not set: it names the checkout whose assets/images "
                                "are read (ctest sets it; run by hand, set it to the checkout's folder)";
    bundle_.emplace(std::filesystem::path(root));
  }
  std::shared_ptr<const toolkit::ImagePixels> Load(const std::string& name) {
    const auto bytes = bundle_->load("assets/images/" + name);
    if (!bytes) return nullptr;
    return toolkit::decodePng(*bytes);
  }
  static Pixel At(const toolkit::ImagePixels& image, int x, int y) {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  std::optional<toolkit::FolderAssetBundle> bundle_;
};

TEST_F(BundledImagesTest, TheWordmarkIsFiftySixHighInTheBrandGradient) {
  const auto header = Load("header.png");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->height, 56);
  EXPECT_GT(header->width, 3 * header->height);
  // The ink's leftmost and rightmost opaque pixels: pink at the start, peach at the end.
  Pixel first{}, last{};
  bool found = false;
  for (int x = 0; x < header->width; ++x) {
    for (int y = 0; y < header->height; ++y) {
      const Pixel p = At(*header, x, y);
      if (p.a < 250) continue;
      if (!found) first = p;
      found = true;
      last = p;
    }
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(At(*header, 0, 0).a, 0) << "transparent around the letters";
  EXPECT_GT(first.r, 240);
  EXPECT_LT(first.g, 0x70) << "starts pink (0xFF4FA3)";
  EXPECT_GT(last.g, 0x98) << "ends peach (0xFFB38A)";
  EXPECT_LT(last.b, 0xA8);
}

TEST_F(BundledImagesTest, LogoAndShieldsAreSharpAtTheirShownSizes) {
  const auto logo = Load("quorvel.png");
  ASSERT_NE(logo, nullptr);
  EXPECT_GE(logo->width, 240);
  EXPECT_EQ(logo->width, logo->height);
  EXPECT_EQ(At(*logo, 0, 0).a, 0) << "rounded corners";
  EXPECT_EQ(At(*logo, logo->width / 2, logo->height / 2 - 40).a, 255);

  for (const char* name : {"shield_ok.png", "shield_bad.png"}) {
    SCOPED_TRACE(name);
    const auto shield = Load(name);
    ASSERT_NE(shield, nullptr);
    EXPECT_GE(shield->height, 144) << "sharp inside the 144 px orb";
    EXPECT_EQ(At(*shield, 0, 0).a, 0);
    // White near the top of the shield, the mark cut out of it in the middle.
    const Pixel top = At(*shield, shield->width / 2, shield->height / 8);
    EXPECT_EQ(top.a, 255);
    EXPECT_EQ(top.r & top.g & top.b, 255);
    int cut = 0;
    for (int y = shield->height / 3; y < shield->height * 2 / 3; ++y) {
      for (int x = shield->width / 3; x < shield->width * 2 / 3; ++x) cut += At(*shield, x, y).a == 0;
    }
    EXPECT_GT(cut, 200) << "the check or cross shows through";
  }
}

}  // namespace
}  // namespace app
