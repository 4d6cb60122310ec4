#include "render/layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gh {
namespace {

ConvertParams with_aspect(AspectChoice aspect, uint32_t num = 1, uint32_t den = 1) {
  ConvertParams p;
  p.aspect = aspect;
  p.pixel_aspect_num = num;
  p.pixel_aspect_den = den;
  return p;
}

struct LayoutCase {
  const char* name;
  uint32_t width, height;
  ConvertParams params;
  uint32_t picture_width, picture_height;
  PictureRect expected;
};

TEST(LayoutPicture, PlacesThePictureByAspectMode) {
  const LayoutCase cases[] = {
      // h = 562.5 rounds up to 563 and y = floor(218.5).
      {"square pixels in a square window", 1000, 1000, with_aspect(AspectChoice::Auto), 1920, 1080, {0, 218, 1000, 563}},
      {"fill crops left and right evenly", 1000, 1000, with_aspect(AspectChoice::Fill), 1920, 1080, {-389, 0, 1778, 1000}},
      {"exact fit", 1920, 1080, with_aspect(AspectChoice::Auto), 1920, 1080, {0, 0, 1920, 1080}},
      {"fill of an exact fit", 1920, 1080, with_aspect(AspectChoice::Fill), 1920, 1080, {0, 0, 1920, 1080}},
      // 720·32 / (480·27) = 1.7777778, the same as wide.
      {"720x480 with pixel aspect 32:27", 1920, 1080, with_aspect(AspectChoice::Auto, 32, 27), 720, 480, {0, 0, 1920, 1080}},
      {"720x480 as wide", 1920, 1080, with_aspect(AspectChoice::Wide), 720, 480, {0, 0, 1920, 1080}},
      {"720x480 square pixels", 1920, 1080, with_aspect(AspectChoice::Auto), 720, 480, {150, 0, 1620, 1080}},
      {"pixel aspect 0 counts as 1", 1920, 1080, with_aspect(AspectChoice::Auto, 0, 0), 720, 480, {150, 0, 1620, 1080}},
      {"classic on 16:9 has bars left and right", 1920, 1080, with_aspect(AspectChoice::Classic), 1920, 1080, {240, 0, 1440, 1080}},
      // 1920 / 2.3703704 = 810.
      {"ultrawide on 16:9 has bars above and below", 1920, 1080, with_aspect(AspectChoice::Ultrawide), 1920, 1080, {0, 135, 1920, 810}},
      {"1x1 window", 1, 1, with_aspect(AspectChoice::Auto), 1920, 1080, {0, 0, 1, 1}},
      {"stretch covers the window", 1000, 700, with_aspect(AspectChoice::Stretch), 720, 576, {0, 0, 1000, 700}},
      {"stretch without a picture", 640, 480, with_aspect(AspectChoice::Stretch), 0, 0, {0, 0, 640, 480}},
      {"zero-sized picture", 800, 600, with_aspect(AspectChoice::Auto), 0, 0, {0, 0, 800, 600}},
      {"zero-sized picture filled", 800, 600, with_aspect(AspectChoice::Fill), 0, 0, {0, 0, 800, 600}},
      {"picture without height", 800, 600, with_aspect(AspectChoice::Auto), 640, 0, {0, 0, 800, 600}},
      {"picture without width", 800, 600, with_aspect(AspectChoice::Auto), 0, 480, {400, 0, 0, 600}},
  };
  for (const LayoutCase& c : cases) {
    const PictureRect r = layout_picture(c.width, c.height, c.params, c.picture_width, c.picture_height);
    EXPECT_EQ(r, c.expected) << c.name << ": got (" << r.x << ", " << r.y << ", " << r.width << ", " << r.height
                             << ")";
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height))
        << c.name;
  }
}

TEST(LayoutPicture, FixedRatiosAreTheTableValues) {
  EXPECT_EQ(display_aspect(with_aspect(AspectChoice::Wide), 1, 1), 1.7777778f);
  EXPECT_EQ(display_aspect(with_aspect(AspectChoice::Classic), 1, 1), 1.3333334f);
  EXPECT_EQ(display_aspect(with_aspect(AspectChoice::Ultrawide), 1, 1), 2.3703704f);
  EXPECT_EQ(display_aspect(with_aspect(AspectChoice::Auto, 32, 27), 720, 480), 1.7777778f);
  EXPECT_EQ(display_aspect(with_aspect(AspectChoice::Fill, 32, 27), 720, 480), 1.7777778f);
}

}  // namespace
}  // namespace gh
