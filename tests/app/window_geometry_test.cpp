#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "app/window_geometry.h"

namespace gh {
namespace {

struct DefaultSizeCase {
  int32_t work_w, work_h;
  uint32_t dpi;
  IntSize client;
};

TEST(DefaultClientSize, FollowsTheWorkArea) {
  const DefaultSizeCase cases[] = {
      {1920, 1040, 96, {1280, 720}},
      {1366, 728, 96, {904, 509}},
      {3840, 2080, 144, {1920, 1080}},
      {1920, 1040, 72, {1280, 720}},  // below 97 DPI counts as 96
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_client_size(c.work_w, c.work_h, c.dpi), c.client) << c.work_w << "x" << c.work_h;
  }
}

TEST(SavedRect, IsRestoredOnlyWhenItStillSitsOnTheMonitor) {
  const IntRect work{0, 0, 1920, 1040};
  struct Case {
    IntRect rect;
    bool fits;
  } cases[] = {
      {{100, 100, 1380, 820}, true},
      {{100, 100, 299, 820}, false},                 // width 199
      {{100, 100, 400, 219}, false},                 // height 119
      {{100, 1040 - 30, 1380, 1730}, false},         // top 30 px above the bottom
      {{100, -9, 1380, 711}, false},                 // 9 px above the top
      {{100, -8, 1380, 712}, true},                  // 8 px above the top
      {{1920 - 159, 100, 3000, 820}, false},         // 159 px of horizontal overlap
      {{1920 - 160, 100, 3000, 820}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saved_rect_fits(c.rect, work), c.fits) << c.rect.left << "," << c.rect.top;
  }
}

// Rectangles from a damaged or hand-edited file reach the integer limits;
// the check must neither overflow nor accept what Windows cannot place.
TEST(SavedRect, AtTheIntegerLimits) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const IntRect work{0, 0, 1920, 1040};
  struct Case {
    IntRect rect;
    bool fits;
  } cases[] = {
      {{kMin, 100, kMax, 820}, true},   // 4294967295 wide, 1920 of it on the work area
      {{kMin, kMin, kMax, kMax}, false},  // top far above the work area
      {{kMin, 100, -1, 820}, false},     // ends left of the work area
      {{1800, 100, kMax, 820}, false},   // 120 px of horizontal overlap
      {{100, 1000, 1380, kMax}, false},  // top 40 px above the bottom
      {{kMax - 300, 100, kMax, 820}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saved_rect_fits(c.rect, work), c.fits) << c.rect.left << "," << c.rect.top << "," << c.rect.right;
  }
}

TEST(SavedWindowRect, RefusesSmallRectanglesAndEdgesPastTheCoordinates) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    std::array<int32_t, 4> window;
    std::optional<IntRect> rect;
  } cases[] = {
      {{320, 180, 1296, 759}, IntRect{320, 180, 1616, 939}},
      {{320, 180, 199, 759}, std::nullopt},
      {{320, 180, 1296, 119}, std::nullopt},
      {{320, 180, kMin, 759}, std::nullopt},
      {{kMax, 180, 1296, 759}, std::nullopt},        // right edge 2147484942
      {{320, kMax - 758, 1296, 759}, std::nullopt},  // bottom edge 2147483648
      {{kMax - 1296, kMax - 759, 1296, 759}, IntRect{kMax - 1296, kMax - 759, kMax, kMax}},
      {{kMin, kMin, kMax, kMax}, IntRect{kMin, kMin, -1, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saved_window_rect(c.window), c.rect) << c.window[0] << "," << c.window[1];
  }
}

TEST(Centred, TruncatesTowardTheTopLeft) {
  EXPECT_EQ(centred({1297, 759}, {0, 0, 1920, 1040}), (IntRect{311, 140, 1608, 899}));
}

TEST(FramelessHitTest, EdgesCornersAndCaption) {
  const IntRect w{100, 100, 500, 400};
  struct Case {
    int32_t x, y;
    FramelessHit hit;
  } cases[] = {
      {100, 100, FramelessHit::TopLeft},     {100, 399, FramelessHit::BottomLeft},
      {107, 250, FramelessHit::Left},        {499, 100, FramelessHit::TopRight},
      {300, 107, FramelessHit::Top},         {492, 392, FramelessHit::BottomRight},
      {300, 392, FramelessHit::Bottom},      {492, 250, FramelessHit::Right},
      {108, 108, FramelessHit::Caption},     {491, 391, FramelessHit::Caption},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frameless_hit_test(w, c.x, c.y, 96, false), c.hit) << c.x << "," << c.y;
  }
  EXPECT_EQ(frameless_hit_test(w, 100, 100, 96, true), FramelessHit::Caption);
  // At 192 DPI the border is 16 px wide.
  EXPECT_EQ(frameless_hit_test(w, 115, 250, 192, false), FramelessHit::Left);
}

TEST(SnapToAspect, ClassicKeepsFourToThree) {
  const int32_t ex = 16, ey = 39;
  // Right edge dragged to a client width of 800: client height 600.
  IntRect r = snap_to_aspect({0, 0, 800 + ex, 10}, SizingEdge::Right, 4.0f / 3.0f, ex, ey);
  EXPECT_EQ(r.bottom - r.top - ey, 600);
  // Bottom edge dragged to a client height of 600: client width 800.
  r = snap_to_aspect({0, 0, 10, 600 + ey}, SizingEdge::Bottom, 4.0f / 3.0f, ex, ey);
  EXPECT_EQ(r.right - r.left - ex, 800);
  // A top corner moves the top edge.
  r = snap_to_aspect({0, 0, 800 + ex, 1000}, SizingEdge::TopLeft, 4.0f / 3.0f, ex, ey);
  EXPECT_EQ(r.bottom, 1000);
  EXPECT_EQ(r.bottom - r.top - ey, 600);
}

TEST(RoundToInt32, HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_to_int32(2.5), 3);
  EXPECT_EQ(round_to_int32(-2.5), -3);
  EXPECT_EQ(round_to_int32(1e12), 2147483647);
  EXPECT_EQ(round_to_int32(std::nan("")), 0);
}

}  // namespace
}  // namespace gh
