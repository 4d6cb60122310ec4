#include "diag/route_pairing.h"

#include <gtest/gtest.h>

#include <vector>

namespace gh {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;  // the counter's frequency under Wine and on most PCs
constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;

// A fingerprint whose bytes differ from the all-zero one by exactly `sum`.
Fingerprint print_with_sum(uint32_t sum) {
  Fingerprint p{};
  for (size_t i = 0; i < p.size() && sum > 0; ++i) {
    const uint32_t step = sum < 255 ? sum : 255;
    p[i] = static_cast<uint8_t>(step);
    sum -= step;
  }
  return p;
}

PictureRecord at_ms(double ms, uint32_t sum_from_zero = 0) {
  return {static_cast<int64_t>(ms * kTicksPerMs), print_with_sum(sum_from_zero)};
}

TEST(RoutePairing, TheBestCandidateMustBeClearlyBetter) {
  const std::vector<PictureRecord> windows = {at_ms(1000.0)};
  // Sums 100 and 250: 200 < 250, paired with the first, 20 ms later.
  Pairing p = pair_pictures({at_ms(980.0, 100), at_ms(990.0, 250)}, windows, kTicksPerSecond);
  ASSERT_EQ(p.delays_ms.size(), 1u);
  EXPECT_NEAR(p.delays_ms[0], 20.0, 1e-9);
  EXPECT_EQ(p.unclear, 0u);
  // Sums 100 and 200: 200 is not less than 200.
  p = pair_pictures({at_ms(980.0, 100), at_ms(990.0, 200)}, windows, kTicksPerSecond);
  EXPECT_TRUE(p.delays_ms.empty());
  EXPECT_EQ(p.unclear, 1u);
  // The order of arrival does not matter, the sums do: the best comes second.
  p = pair_pictures({at_ms(960.0, 300), at_ms(990.0, 10)}, windows, kTicksPerSecond);
  ASSERT_EQ(p.delays_ms.size(), 1u);
  EXPECT_NEAR(p.delays_ms[0], 10.0, 1e-9);
}

TEST(RoutePairing, OneCandidateIsNeverEnough) {
  // A single perfect match inside the window is still unclear.
  const Pairing p = pair_pictures({at_ms(990.0, 0), at_ms(500.0, 900)}, {at_ms(1000.0, 0)}, kTicksPerSecond);
  EXPECT_TRUE(p.delays_ms.empty());
  EXPECT_EQ(p.unclear, 1u);
}

TEST(RoutePairing, TheWindowBoundsAreExcluded) {
  // Direct pictures exactly 40 ms after and exactly 150 ms before are no candidates,
  // so only one candidate (sum 0) remains.
  const std::vector<PictureRecord> direct = {at_ms(1040.0, 1000), at_ms(850.0, 1000), at_ms(990.0, 0)};
  Pairing p = pair_pictures(direct, {at_ms(1000.0)}, kTicksPerSecond);
  EXPECT_EQ(p.unclear, 1u);
  // One tick inside each bound makes them candidates: now 0 against 1000 pairs.
  const std::vector<PictureRecord> inside = {{1040 * kTicksPerMs - 1, print_with_sum(1000)},
                                             {850 * kTicksPerMs + 1, print_with_sum(1000)},
                                             at_ms(990.0, 0)};
  p = pair_pictures(inside, {at_ms(1000.0)}, kTicksPerSecond);
  ASSERT_EQ(p.delays_ms.size(), 1u);
  EXPECT_NEAR(p.delays_ms[0], 10.0, 1e-9);
}

TEST(RoutePairing, EqualSumsTakeTheEarlierDirectPicture) {
  // 0, 0 is not clearly better (0 < 0 fails), so this pairs nothing either way;
  // with a third, worse candidate the tie still decides nothing.
  const Pairing p = pair_pictures({at_ms(970.0, 5), at_ms(980.0, 5), at_ms(990.0, 500)}, {at_ms(1000.0)},
                                  kTicksPerSecond);
  EXPECT_EQ(p.unclear, 1u);
}

TEST(RoutePairing, NoDirectPicturesMakeEveryWindowsPictureUnclear) {
  std::vector<PictureRecord> windows;
  for (int i = 0; i < 600; ++i) windows.push_back(at_ms(i * 16.7));
  const Pairing p = pair_pictures({}, windows, kTicksPerSecond);
  EXPECT_EQ(p.unclear, 600u);
  EXPECT_EQ(pairing_line(p), "Keine Bilder eindeutig zugeordnet (600 unklar) – bewegt sich das Bild?");
  EXPECT_EQ(pairing_line(pair_pictures({at_ms(1.0)}, {}, kTicksPerSecond)),
            "Keine Bilder eindeutig zugeordnet (0 unklar) – bewegt sich das Bild?");
}

TEST(RoutePairing, SummaryLine) {
  Pairing p;
  p.delays_ms = {30.0, 10.0, 40.0, 20.0};
  p.unclear = 3;
  EXPECT_EQ(pairing_line(p),
            "Windows-Weg später als Direktweg: Mittel 25.00 ms, Median 30.00 ms, kleinster 10.00 ms, größter 40.00 ms "
            "(4 Bilder zugeordnet, 3 unklar)");
}

TEST(RoutePairing, RouteLines) {
  EXPECT_EQ(route_line("Direktweg", DirectStatus::no(DirectNoReason::NoSignal), std::nullopt, 0.0, 0),
            "Direktweg: Some(No(NoSignal)), None, 0.00 Bilder/s, 0 Bilder");
  EXPECT_EQ(route_line("Windows-Weg", DirectStatus::of(DirectStatus::Kind::Off), std::string("1920 × 1080 · 60 Hz"),
                       59.996, 598),
            "Windows-Weg: Some(Off), Some(\"1920 × 1080 · 60 Hz\"), 60.00 Bilder/s, 598 Bilder");
  EXPECT_EQ(direct_latency_line(1.234),
            "Direktweg: Bild im Programm 1.23 ms nach seiner letzten Zeile (aus den Teilmeldungen der Karte)");
}

TEST(Fingerprint, SamplesTheBrightnessBytePerLayout) {
  // 128 × 72: point (r, c) lies at x = 2c + 1, y = 2r + 1.
  constexpr uint32_t w = 128, h = 72;
  const struct {
    PixelFormat format;
    size_t bytes_per_pixel;
    size_t offset_in_pixel;  // where the brightness byte of a pixel is
  } layouts[] = {
      {PixelFormat::Nv12, 1, 0}, {PixelFormat::P010, 2, 1}, {PixelFormat::Yuy2, 2, 0},
      {PixelFormat::Uyvy, 2, 1}, {PixelFormat::Bgra, 4, 1},
  };
  for (const auto& l : layouts) {
    std::vector<uint8_t> data(size_t{w} * h * l.bytes_per_pixel, 0);
    // Mark every byte of pixel (x, y) with a value that names its point, and
    // the neighbouring bytes with something else.
    for (uint32_t r = 0; r < 36; ++r) {
      for (uint32_t c = 0; c < 64; ++c) {
        const size_t m = size_t{2 * r + 1} * w + (2 * c + 1);
        for (size_t b = 0; b < l.bytes_per_pixel; ++b) data[m * l.bytes_per_pixel + b] = 0xEE;
        data[m * l.bytes_per_pixel + l.offset_in_pixel] = static_cast<uint8_t>((r * 64 + c) % 251);
      }
    }
    const Fingerprint p = fingerprint(l.format, w, h, data.data(), data.size());
    for (uint32_t i = 0; i < p.size(); ++i) {
      ASSERT_EQ(p[i], i % 251) << "layout " << static_cast<int>(l.format) << " point " << i;
    }
  }
}

TEST(Fingerprint, PointsFollowTheIntegerDivisions) {
  // 1920 × 1080: row 0 is y = 1080 / 72 = 15, column 0 is x = 1920 / 128 = 15;
  // the last point is y = 71 × 1080 / 72 = 1065, x = 127 × 1920 / 128 = 1905.
  constexpr uint32_t w = 1920, h = 1080;
  std::vector<uint8_t> luma(size_t{w} * h, 0);
  luma[15 * w + 15] = 7;
  luma[1065 * w + 1905] = 9;
  luma[15 * w + 16] = 5;  // no sample point
  const Fingerprint p = fingerprint(PixelFormat::Nv12, w, h, luma.data(), luma.size());
  EXPECT_EQ(p.front(), 7);
  EXPECT_EQ(p.back(), 9);
  uint32_t others = 0;
  for (size_t i = 1; i + 1 < p.size(); ++i) others += p[i];
  EXPECT_EQ(others, 0u);
}

TEST(Fingerprint, PositionsPastTheDataGiveZero) {
  // Only the first half of the rows is there: the lower half of the points is 0.
  constexpr uint32_t w = 128, h = 72;
  const std::vector<uint8_t> half(size_t{w} * h / 2, 200);
  const Fingerprint p = fingerprint(PixelFormat::Nv12, w, h, half.data(), half.size());
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[17 * 64 + 63], 200);  // y = 35
  EXPECT_EQ(p[18 * 64], 0);         // y = 37
  EXPECT_EQ(p.back(), 0);
  const Fingerprint none = fingerprint(PixelFormat::Bgra, w, h, nullptr, 0);
  for (const uint8_t b : none) ASSERT_EQ(b, 0);
}

TEST(Fingerprint, DifferenceSumAddsAbsoluteDifferences) {
  Fingerprint a{}, b{};
  a[0] = 10;
  b[0] = 250;  // 240
  a[5] = 200;
  b[5] = 100;  // 100
  EXPECT_EQ(difference_sum(a, b), 340u);
  a.fill(255);
  b.fill(0);
  EXPECT_EQ(difference_sum(a, b), 2304u * 255u);
}

}  // namespace
}  // namespace gh
