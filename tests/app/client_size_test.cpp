#include "app/client_size.h"

#include <gtest/gtest.h>

namespace gh {
namespace {

const IntRect kWork{0, 0, 1920, 1040};

TEST(ClientSize, FitsTheWorkArea) {
  struct Case {
    const char* what;
    IntRect window;
    int32_t width, height;
    IntRect expected;
  };
  const Case cases[] = {
      // s = min(1904 / 3840, 1001 / 2160) = 0.46343: client 1780 × 1001.
      {"a 4K picture", {100, 100, 900, 600}, 3840, 2160, {100, 0, 100 + 1796, 1040}},
      {"small enough already", {100, 100, 900, 600}, 640, 360, {100, 100, 756, 499}},
      {"pushed left to stay inside", {1500, 700, 1900, 1000}, 1280, 720, {624, 281, 1920, 1040}},
      {"pulled right and down onto the work area", {-300, -50, 0, 250}, 800, 450, {0, 0, 816, 489}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_client_size(c.window, c.width, c.height, 16, 39, kWork), c.expected) << c.what;
  }
}

TEST(ClientSize, WorkAreaElsewhere) {
  const IntRect work{1920, 0, 1920 + 1280, 1000};
  // Width limits: s = (1280 - 16) / 1920 = 0.6583; 1264 × 711.
  EXPECT_EQ(fit_client_size(IntRect{2000, 100, 2400, 400}, 1920, 1080, 16, 39, work),
            (IntRect{1920, 100, 1920 + 1280, 100 + 750}));
}

}  // namespace
}  // namespace gh
