#include "support/test_frames.h"
#include "render/shader_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gh {
namespace {

using test::blank_frame;
using test::put16;

// A frame of one luma value with neutral chroma.
Frame flat_frame(PixelFormat format, uint32_t w, uint32_t h, uint16_t y, uint16_t c) {
  Frame f = blank_frame(format, w, h);
  const size_t plane0 = frame_plane0_size(format, w, h);
  if (format == PixelFormat::P010) {
    for (size_t i = 0; i < plane0; i += 2) put16(f, i, y);
    for (size_t i = plane0; i < f.data.size(); i += 2) put16(f, i, c);
  } else if (format == PixelFormat::Yuy2 || format == PixelFormat::Uyvy) {
    const size_t first_y = format == PixelFormat::Yuy2 ? 0 : 1;
    for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(i % 2 == first_y ? y : c);
  } else {
    for (size_t i = 0; i < plane0; ++i) f.data[i] = static_cast<uint8_t>(y);
    for (size_t i = plane0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(c);
  }
  return f;
}

ShaderConstants limited(PixelFormat format, Matrix matrix = Matrix::Bt709) {
  ConvertParams p;
  p.matrix = matrix;
  return conversion_constants(format, p, 0, 0, -1);
}

ShaderConstants full(PixelFormat format, Matrix matrix = Matrix::Bt709, int field = -1, uint32_t h = 0) {
  ConvertParams p;
  p.matrix = matrix;
  p.full_range = true;
  return conversion_constants(format, p, 0, h, field);
}

void expect_rgb_near(const Rgb& got, const Rgb& want, float tolerance) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

Rgb grey(float v) { return {v, v, v}; }

// Code value of the ST 2084 curve for a luminance.
float pq_code(float nits) {
  const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double y = std::pow(nits / 10000.0, m1);
  return static_cast<float>(std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2));
}

TEST(ReferenceConversion, LimitedBlackAndWhiteIn8And10Bits) {
  for (PixelFormat format : {PixelFormat::Nv12, PixelFormat::Yuy2, PixelFormat::Uyvy}) {
    for (Matrix m : {Matrix::Bt601, Matrix::Bt709, Matrix::Bt2020}) {
      expect_rgb_near(reference_pixel(flat_frame(format, 4, 4, 16, 128), limited(format, m), 1, 1), grey(0), 1e-6f);
      expect_rgb_near(reference_pixel(flat_frame(format, 4, 4, 235, 128), limited(format, m), 1, 1), grey(1), 1e-6f);
    }
  }
  const ShaderConstants c = limited(PixelFormat::P010, Matrix::Bt2020);
  expect_rgb_near(reference_pixel(flat_frame(PixelFormat::P010, 4, 4, 64 * 64, 512 * 64), c, 2, 3), grey(0), 1e-6f);
  expect_rgb_near(reference_pixel(flat_frame(PixelFormat::P010, 4, 4, 940 * 64, 512 * 64), c, 2, 3), grey(1), 1e-6f);
  // Full range P010 white is code 1023.
  expect_rgb_near(reference_pixel(flat_frame(PixelFormat::P010, 4, 4, 1023 * 64, 512 * 64), full(PixelFormat::P010), 0, 0),
                  grey(1), 1e-6f);
}

TEST(ReferenceConversion, FullRangeBt601PrimaryRed) {
  // R'G'B' (1, 0, 0) in full-range BT.601: Y 0.299, Cb -0.1687, Cr 0.5.
  const float y = 0.299f, cb = -0.168736f + 128.0f / 255.0f, cr = 0.5f + 128.0f / 255.0f;
  expect_rgb_near(yuv_to_rgb(y, cb, cr, full(PixelFormat::Nv12, Matrix::Bt601)), Rgb{1, 0, 0}, 1e-3f);
}

TEST(ReferenceConversion, Nv12ChromaIsCositedWithEvenColumnsAndBetweenRows) {
  Frame f = flat_frame(PixelFormat::Nv12, 4, 4, 128, 128);
  // Chroma plane 2 x 2: Cb of sample (i, j) = 80 + 20 i + 40 j.
  const size_t plane1 = frame_plane0_size(f.format, 4, 4);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) f.data[plane1 + 4 * j + 2 * i] = static_cast<uint8_t>(80 + 20 * i + 40 * j);
  const ShaderConstants c = full(PixelFormat::Nv12, Matrix::Bt601);
  auto cb_at = [&](int x, int y) {
    const Rgb rgb = reference_pixel(f, c, x, y);
    // Cr is neutral: B = Y + 1.772 Cb'.
    return (rgb.b - 128.0f / 255.0f) / 1.772f * 255.0f + 128.0f;
  };
  EXPECT_NEAR(cb_at(0, 0), 80.0f, 1e-3f);                // on the sample; the top row clamps
  EXPECT_NEAR(cb_at(1, 0), 90.0f, 1e-3f);                // half-way between two columns
  EXPECT_NEAR(cb_at(0, 1), 80.0f + 0.25f * 40.0f, 1e-3f);  // a quarter of the way to row 1
  EXPECT_NEAR(cb_at(0, 2), 80.0f + 0.75f * 40.0f, 1e-3f);  // three quarters
  EXPECT_NEAR(cb_at(3, 3), 100.0f + 40.0f, 1e-3f);       // the bottom right clamps
}

TEST(ReferenceConversion, OddPixelsOf422BlendChromaButTheLastKeepsItsOwn) {
  Frame yuy2 = blank_frame(PixelFormat::Yuy2, 4, 1);
  const uint8_t bytes[] = {100, 60, 110, 90, 120, 160, 130, 200};  // Y0 Cb Y1 Cr, twice
  std::copy(std::begin(bytes), std::end(bytes), yuy2.data.begin());
  const ShaderConstants c = full(PixelFormat::Yuy2);
  auto yuv = [&](float y, float cb, float cr) { return yuv_to_rgb(y / 255.0f, cb / 255.0f, cr / 255.0f, c); };
  expect_rgb_near(reference_pixel(yuy2, c, 0, 0), yuv(100, 60, 90), 1e-6f);
  expect_rgb_near(reference_pixel(yuy2, c, 1, 0), yuv(110, 110, 145), 1e-6f);
  expect_rgb_near(reference_pixel(yuy2, c, 2, 0), yuv(120, 160, 200), 1e-6f);
  expect_rgb_near(reference_pixel(yuy2, c, 3, 0), yuv(130, 160, 200), 1e-6f);

  Frame uyvy = blank_frame(PixelFormat::Uyvy, 4, 1);
  const uint8_t swapped[] = {60, 100, 90, 110, 160, 120, 200, 130};  // Cb Y0 Cr Y1
  std::copy(std::begin(swapped), std::end(swapped), uyvy.data.begin());
  for (int x = 0; x < 4; ++x) expect_rgb_near(reference_pixel(uyvy, c, x, 0), reference_pixel(yuy2, c, x, 0), 0.0f);
}

TEST(ReferenceConversion, DeinterlacingInterpolatesTheMissingField) {
  // BGRA full range passes values through; row r has red 10 r.
  Frame f = blank_frame(PixelFormat::Bgra, 1, 5);
  for (int r = 0; r < 5; ++r) f.data[4 * r + 2] = static_cast<uint8_t>(10 * r);
  auto red = [&](int field, int y) { return reference_conversion(f, full(PixelFormat::Bgra, Matrix::Bt709, field, 5), 0, y).r * 255.0f; };
  EXPECT_NEAR(red(0, 1), 10.0f, 1e-4f);  // mean of rows 0 and 2
  EXPECT_NEAR(red(0, 2), 20.0f, 1e-4f);  // kept
  EXPECT_NEAR(red(1, 0), 10.0f, 1e-4f);  // first row: only the one below
  EXPECT_NEAR(red(1, 4), 30.0f, 1e-4f);  // last row: only the one above
  EXPECT_NEAR(red(-1, 1), 10.0f, 1e-4f);
  EXPECT_NEAR(red(-1, 4), 40.0f, 1e-4f);
}

TEST(ReferenceTransfer, PqOf0508IsAbouthalfOfReferenceWhite) {
  const Rgb x = relative_to_white(bt2020_to_bt709(pq_nits(grey(0.508f))));
  expect_rgb_near(x, grey(0.49f), 0.01f);
}

TEST(ReferenceTransfer, ThousandNitHighlightsBecomeWhiteOnSdr) {
  EXPECT_NEAR(pq_nits(0.752f), 1000.0f, 10.0f);
  ShaderConstants c = scale_constants(8, 8, PictureRect{0, 0, 8, 8}, 0.0f, kOutputHdrToSdr, false, Transfer::Pq);
  expect_rgb_near(output(grey(0.752f), c), grey(1), 1e-4f);
  expect_rgb_near(output(grey(pq_code(1000.0f)), c), grey(1), 1e-4f);
  // A saturated red below the peak is pulled toward grey until no channel
  // exceeds 1, and stays red.
  const Rgb red = output(Rgb{0.75f, 0.4f, 0.4f}, c);
  EXPECT_NEAR(red.r, 1.0f, 1e-4f);
  EXPECT_LT(red.g, 0.9f);
  EXPECT_GT(red.g, 0.5f);
}

TEST(ReferenceTransfer, ReferenceWhiteIs254InScRgb) {
  ShaderConstants c = scale_constants(8, 8, PictureRect{0, 0, 8, 8}, 0.0f, kOutputScRgb, false, Transfer::Pq);
  expect_rgb_near(output(grey(pq_code(203.0f)), c), grey(2.54f), 0.01f);
  // HLG at 75 % is reference white on a 1000-nit display.
  c.transfer = 2.0f;
  expect_rgb_near(output(grey(0.75f), c), grey(2.54f), 0.02f);
}

TEST(ReferenceTransfer, SdrMappingKeepsBlackAndGammaEncodesMidGrey) {
  expect_rgb_near(map_to_sdr(grey(0.0f), kHdrPeak), grey(0), 0.0f);
  // 203 nits is x = 1: the curve gives 1 (1 + 1 / peak^2) / 2.
  const float lm = (1.0f + 1.0f / (kHdrPeak * kHdrPeak)) / 2.0f;
  expect_rgb_near(map_to_sdr(grey(203.0f), kHdrPeak), grey(std::pow(lm, 1.0f / 2.2f)), 1e-5f);
  ShaderConstants as_is;
  expect_rgb_near(output(Rgb{0.1f, 0.2f, 0.3f}, as_is), Rgb{0.1f, 0.2f, 0.3f}, 0.0f);
}

RgbImage ramp(uint32_t w, uint32_t h) {
  RgbImage img;
  img.width = w;
  img.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.pixels.push_back(Rgb{0.05f * static_cast<float>(x), 0.1f * static_cast<float>(y), 0.5f});
  return img;
}

TEST(ReferenceScale, CatmullRomIsExactAtTexelCentresAndOnRamps) {
  const RgbImage img = ramp(12, 8);
  expect_rgb_near(catmull_rom(img, 5.5f / 12.0f, 3.5f / 8.0f), img.at(5, 3), 1e-6f);
  // A linear ramp is reproduced between texels.
  expect_rgb_near(catmull_rom(img, 5.8f / 12.0f, 3.3f / 8.0f), Rgb{0.05f * 5.3f, 0.1f * 2.8f, 0.5f}, 1e-5f);
}

TEST(ReferenceScale, SharpBilinearMakesBlocksAndBlendsOnlyAtEdges) {
  const RgbImage img = ramp(4, 4);
  // Factor 4: the four output pixels of a texel all read its centre.
  for (int i = 0; i < 4; ++i) {
    const float u = (4.0f * 2.0f + static_cast<float>(i) + 0.5f) / 16.0f;
    expect_rgb_near(sharp_bilinear(img, u, 0.5f / 4.0f, 4.0f, 4.0f), img.at(2, 0), 1e-6f);
  }
  // Factor 1 is plain bilinear at the same place.
  expect_rgb_near(sharp_bilinear(img, 0.3f, 0.6f, 1.0f, 1.0f), sample_linear(img, 0.3f, 0.6f), 1e-6f);
}

TEST(ReferenceScale, TheLodPathSamplesTheMipChain) {
  const RgbImage img = ramp(8, 4);
  const std::vector<RgbImage> mips = mip_chain(img);
  ASSERT_EQ(mips.size(), 4u);
  ShaderConstants c = scale_constants(8, 4, PictureRect{0, 0, 4, 2}, 1.0f, kOutputAsIs, false, Transfer::Sdr);
  const Rgb mean = reference_scale(mips, c, 0.5f / 4.0f, 0.5f / 2.0f);
  expect_rgb_near(mean, Rgb{0.025f, 0.05f, 0.5f}, 1e-6f);
}

}  // namespace
}  // namespace gh
