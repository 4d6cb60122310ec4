#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/test_pattern.h"
#include "diag/route_pairing.h"
#include "support/colour_bars.h"

namespace gh {
namespace {

constexpr int64_t kWineFrequency = 10'000'000;  // ticks per second of Wine's performance counter

// The picture that begins frame n at the rate, counted from counter zero.
PatternTime frame_time(int64_t n, double fps, int64_t frequency = kWineFrequency) {
  const auto period = static_cast<int64_t>(static_cast<double>(frequency) / fps);
  return PatternTime{n * period, period, frequency};
}

std::vector<uint8_t> draw(const TestPattern& p, const PatternTime& t) {
  std::vector<uint8_t> out;
  p.draw(t, out);
  return out;
}

// The bytes of rows [0, rows) of both planes of a layout.
std::vector<std::pair<size_t, size_t>> top_rows(PixelFormat f, uint32_t w, uint32_t h, uint32_t rows) {
  const size_t plane0 = frame_plane0_size(f, w, h), row0 = plane0 / h;
  std::vector<std::pair<size_t, size_t>> spans = {{0, row0 * rows}};
  if (f == PixelFormat::Nv12 || f == PixelFormat::P010) {
    const size_t chroma_row = (frame_byte_size(f, w, h) - plane0) / (h - h / 2);
    spans.push_back({plane0, chroma_row * (rows / 2)});
  }
  return spans;
}

ColorInfo colour(Matrix m, bool full) {
  ColorInfo c;
  c.matrix = m;
  c.full_range = full;
  return c;
}

// BT.2111's bar levels: 75 % for SDR and HLG, 58 % for PQ.
float bar_level(Transfer t) { return t == Transfer::Pq ? 0.58f : 0.75f; }

TEST(TestPatternBars, CarryTheWorkedOutCodesInEveryLayout) {
  constexpr uint32_t w = 256, h = 144;
  const PatternGeometry g = pattern_geometry(w, h);
  ASSERT_GE(g.bars_height, h / 2);
  for (PixelFormat f : {PixelFormat::Nv12, PixelFormat::P010, PixelFormat::Yuy2, PixelFormat::Uyvy, PixelFormat::Bgra}) {
    for (Matrix m : {Matrix::Bt601, Matrix::Bt709, Matrix::Bt2020}) {
      for (bool full : {false, true}) {
        for (Transfer t : {Transfer::Sdr, Transfer::Pq, Transfer::Hlg}) {
          const test::BarCase c{"case", f, m, full, t, bar_level(t), {}};
          const Frame want = test::colour_bars_frame(c, w, h);
          const ColorInfo color{m, full, t, Interlacing::Progressive, {1, 1}};
          const auto got = draw(TestPattern(f, w, h, color), frame_time(1234, 59.94));
          ASSERT_EQ(got.size(), want.data.size());
          for (const auto& [at, n] : top_rows(f, w, h, g.bars_height)) {
            EXPECT_EQ(0, std::memcmp(got.data() + at, want.data.data() + at, n))
                << "layout " << int(f) << " matrix " << int(m) << " full " << full << " transfer " << int(t)
                << " bytes from " << at;
          }
        }
      }
    }
  }
}

// The published codes of 75 % bars, 8 bits, limited range.
TEST(TestPatternBars, AreTheStandardSeventyFivePercentBars) {
  const struct {
    Matrix matrix;
    uint8_t codes[8][3];
  } cases[] = {
      {Matrix::Bt709,
       {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52}, {63, 193, 204}, {51, 109, 212},
        {28, 212, 120}, {16, 128, 128}}},
      {Matrix::Bt601,
       {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58}, {84, 184, 198}, {65, 100, 212},
        {35, 212, 114}, {16, 128, 128}}},
  };
  constexpr uint32_t w = 1920, h = 1080;
  for (const auto& c : cases) {
    const auto f = draw(TestPattern(PixelFormat::Nv12, w, h, colour(c.matrix, false)), frame_time(7, 59.94));
    for (uint32_t bar = 0; bar < 8; ++bar) {
      const uint32_t x = bar * 240 + 120, y = 300;
      const size_t chroma = size_t{w} * h + size_t{y / 2} * w + x;
      EXPECT_EQ(f[size_t{y} * w + x], c.codes[bar][0]) << bar;
      EXPECT_EQ(f[chroma], c.codes[bar][1]) << bar;
      EXPECT_EQ(f[chroma + 1], c.codes[bar][2]) << bar;
    }
  }
}

TEST(TestPatternMotion, TheBlockStepsAcrossItsLaneOnePlaceAPicture) {
  constexpr uint32_t w = 1920, h = 1080;
  const TestPattern p(PixelFormat::Nv12, w, h, ColorInfo{});
  const uint32_t row = 1080 * 2 / 3 + 20;  // inside the lane below the bars
  for (int64_t n : {0, 1, 2, 63, 64, 1000}) {
    const auto f = draw(p, frame_time(n, 59.94));
    // 1920 / 64 = 30 columns a place, white at 75 % (180) on black (16).
    const uint32_t left = static_cast<uint32_t>(n % 64) * 30;
    for (uint32_t x = 0; x < w; ++x) {
      const bool inside = x >= left && x < left + 30;
      ASSERT_EQ(f[size_t{row} * w + x], inside ? 180 : 16) << "frame " << n << " column " << x;
    }
  }
}

// The route comparison pairs pictures by their fingerprints: every picture of
// the test card must be told apart from its neighbours.
TEST(TestPatternMotion, TheRouteComparisonPairsEveryPicture) {
  constexpr uint32_t w = 1920, h = 1080;
  const TestPattern p(PixelFormat::Nv12, w, h, ColorInfo{});
  std::vector<PictureRecord> direct, windows;
  const int64_t later = kWineFrequency * 33 / 1000;
  for (int64_t n = 5000; n < 5200; ++n) {
    const PatternTime t = frame_time(n, 59.94);
    const auto f = draw(p, t);
    const Fingerprint print = fingerprint(PixelFormat::Nv12, w, h, f.data(), f.size());
    direct.push_back({t.start_ticks, print});
    windows.push_back({t.start_ticks + later, print});
  }
  const Pairing pairing = pair_pictures(direct, windows, kWineFrequency);
  EXPECT_EQ(pairing.unclear, 0u);
  ASSERT_EQ(pairing.delays_ms.size(), windows.size());
  for (double d : pairing.delays_ms) EXPECT_NEAR(d, 33.0, 0.01);
}

TEST(TestPatternFlash, LightsAtWholeSecondsForATenthOfASecond) {
  constexpr uint32_t w = 320, h = 180;
  for (const double fps : {59.94, 50.0, 24.0, 144.0}) {
    for (const int64_t frequency : {kWineFrequency, int64_t{3'579'545}}) {
      const TestPattern p(PixelFormat::Nv12, w, h, ColorInfo{});
      int onsets = 0, lit_frames = 0;
      bool was_lit = false;
      const auto frames = static_cast<int64_t>(5 * fps);
      for (int64_t n = 0; n < frames; ++n) {
        const PatternTime t = frame_time(n, fps, frequency);
        // The bottom-right pixel: white (235) while lit, black (16) otherwise.
        const uint8_t corner = draw(p, t)[size_t{w} * h - 1];
        ASSERT_TRUE(corner == 235 || corner == 16) << int(corner);
        const bool lit = corner == 235;
        ASSERT_EQ(lit, pattern_flash_lit(t));
        lit_frames += lit;
        if (lit && !was_lit) {
          ++onsets;
          // The picture whose start is nearest to a whole second.
          const int64_t second = (t.start_ticks + frequency / 2) / frequency * frequency;
          EXPECT_LE(std::abs(t.start_ticks - second), t.period_ticks / 2) << fps << " Hz, frame " << n;
        }
        was_lit = lit;
      }
      EXPECT_EQ(onsets, 5) << fps << " Hz";
      // 100 ms of pictures each second, give or take one.
      EXPECT_NEAR(lit_frames, 5 * 0.1 * fps, 5.0) << fps << " Hz";
    }
  }
}

TEST(TestPatternTime, APictureIsAFunctionOfItsTime) {
  const TestPattern p(PixelFormat::Yuy2, 640, 360, ColorInfo{});
  const PatternTime a = frame_time(90'000, 60.0), b = frame_time(90'001, 60.0);
  EXPECT_EQ(draw(p, a), draw(p, a));
  EXPECT_NE(draw(p, a), draw(p, b));
}

// A still picture: 100 % bars of known codes, and a chroma sample that is the
// mean of the pixels it stands for.
TEST(StillPicture, ConvertsToTheWorkedOutCodes) {
  constexpr uint32_t w = 64, h = 6;
  for (PixelFormat f : {PixelFormat::Nv12, PixelFormat::P010, PixelFormat::Yuy2, PixelFormat::Uyvy}) {
    for (Matrix m : {Matrix::Bt601, Matrix::Bt709, Matrix::Bt2020}) {
      for (bool full : {false, true}) {
        const test::BarCase c{"case", PixelFormat::Bgra, m, full, Transfer::Sdr, 1.0f, {}};
        const Frame bgra = test::colour_bars_frame(c, w, h);
        test::BarCase yuv = c;
        yuv.format = f;
        const Frame want = test::colour_bars_frame(yuv, w, h);
        const auto got = convert_bgra_picture(bgra.data.data(), w, h, f, colour(m, full));
        EXPECT_EQ(got, want.data) << "layout " << int(f) << " matrix " << int(m) << " full " << full;
      }
    }
  }
}

TEST(StillPicture, BgraIsCopiedByteForByte) {
  std::vector<uint8_t> pixels(3 * 5 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  EXPECT_EQ(convert_bgra_picture(pixels.data(), 3, 5, PixelFormat::Bgra, ColorInfo{}), pixels);
}

TEST(StillPicture, ChromaIsTheMeanOfItsPixels) {
  // Red above blue, twice: BT.709 limited red is Y 63, Cb 102.34, Cr 240;
  // blue Y 32, Cb 240, Cr 117.73; their mean Cb 171.17 and Cr 178.87.
  const std::vector<uint8_t> pixels = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  const auto nv12 = convert_bgra_picture(pixels.data(), 2, 2, PixelFormat::Nv12, colour(Matrix::Bt709, false));
  EXPECT_EQ(nv12, (std::vector<uint8_t>{63, 63, 32, 32, 171, 179}));
  // YUY2 has a chroma sample per pair in a row: each row keeps its colour.
  const auto yuy2 = convert_bgra_picture(pixels.data(), 2, 2, PixelFormat::Yuy2, colour(Matrix::Bt709, false));
  EXPECT_EQ(yuy2, (std::vector<uint8_t>{63, 102, 63, 240, 32, 240, 32, 118}));
}

}  // namespace
}  // namespace gh
