/*
 * Covers how the application icon is chosen. The embedded PNG must decode to 512 by 512 RGBA,
 * which is 512 × 512 × 4 bytes of pixels. A PNG that fails to decode gives way to the raw default
 * RGBA image at 32 by 32. When neither image is usable, no icon is returned, and application_icon
 * prefers the PNG whenever it decodes.
 */
#include <gtest/gtest.h>

#include "shell/icon.hpp"

namespace tarnwell::shell {
namespace {

TEST(ApplicationIcon, TheEmbeddedPngDecodesTo512SquareRgba) {
  const auto icon = decode_png(embedded_icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 512);
  EXPECT_EQ(icon->height, 512);
  EXPECT_EQ(icon->pixels.size(), 512u * 512u * 4u);
}

TEST(ApplicationIcon, FallsBackToTheRawDefaultIcon) {
  // Starts like a PNG signature but stops after seven bytes, so decoding fails after a plausible
  // start.
  const std::vector<unsigned char> broken_png{0x89, 'P', 'N', 'G', 0, 1, 2};
  const auto icon = application_icon(broken_png, embedded_default_icon_rgba());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_TRUE(std::ranges::equal(icon->pixels, embedded_default_icon_rgba()));
}

TEST(ApplicationIcon, NoIconWhenNeitherImageIsUsable) {
  const std::vector<unsigned char> broken_png{1, 2, 3};
  // 4095 bytes is one short of 32 × 32 × 4 = 4096, so the raw fallback needs its exact length.
  const std::vector<unsigned char> short_rgba(4095, 0);
  EXPECT_FALSE(application_icon(broken_png, short_rgba));
  EXPECT_FALSE(application_icon({}, {}));
}

TEST(ApplicationIcon, PrefersThePng) {
  const auto icon = application_icon(embedded_icon_png(), embedded_default_icon_rgba());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 512);
}

}  // namespace
}  // namespace tarnwell::shell
