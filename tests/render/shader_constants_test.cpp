#include "render/shader_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/convert_params.h"

namespace gh {
namespace {

// True when no other float lies closer to num / den than f.
bool is_nearest_float(float f, double num, double den) {
  const double exact = num / den;
  const double err = std::fabs(static_cast<double>(f) - exact);
  const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
  const float down = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return err <= std::fabs(static_cast<double>(up) - exact) && err <= std::fabs(static_cast<double>(down) - exact);
}

struct Quotient {
  double num, den;
};

struct RangeCase {
  PixelFormat format;
  bool full_range;
  Quotient y_off, y_scale, c_scale, c_mid;
};

class RangeConstants : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeConstants, AreTheNearestFloats) {
  const RangeCase& rc = GetParam();
  ConvertParams p;
  p.full_range = rc.full_range;
  const ShaderConstants c = conversion_constants(rc.format, p, 16, 8, -1);
  EXPECT_TRUE(is_nearest_float(c.yOff, rc.y_off.num, rc.y_off.den)) << c.yOff;
  EXPECT_TRUE(is_nearest_float(c.yScale, rc.y_scale.num, rc.y_scale.den)) << c.yScale;
  EXPECT_TRUE(is_nearest_float(c.cScale, rc.c_scale.num, rc.c_scale.den)) << c.cScale;
  EXPECT_TRUE(is_nearest_float(c.cMid, rc.c_mid.num, rc.c_mid.den)) << c.cMid;
}

constexpr Quotient kZero{0, 1}, kOne{1, 1};
INSTANTIATE_TEST_SUITE_P(
    ByDepthAndRange, RangeConstants,
    ::testing::Values(
        RangeCase{PixelFormat::Nv12, false, {16, 255}, {255, 219}, {255, 224}, {128, 255}},
        RangeCase{PixelFormat::Yuy2, false, {16, 255}, {255, 219}, {255, 224}, {128, 255}},
        RangeCase{PixelFormat::Uyvy, true, kZero, kOne, kOne, {128, 255}},
        RangeCase{PixelFormat::Bgra, false, {16, 255}, {255, 219}, {255, 224}, {128, 255}},
        RangeCase{PixelFormat::Bgra, true, kZero, kOne, kOne, {128, 255}},
        RangeCase{PixelFormat::P010, false, {4096, 65535}, {65535, 56064}, {65535, 57344}, {32768, 65535}},
        RangeCase{PixelFormat::P010, true, kZero, {65535, 65472}, {65535, 65472}, {32768, 65535}}));

TEST(ConversionConstants, CarryMatrixSizeAndFieldAndNothingOfTheScalePass) {
  ConvertParams p;
  p.matrix = Matrix::Bt2020;
  p.transfer = Transfer::Pq;
  p.sharp = true;
  ShaderConstants c = conversion_constants(PixelFormat::P010, p, 721, 480, 1);
  EXPECT_EQ(c.matrixId, 2.0f);
  EXPECT_EQ(c.srcSize[0], 721.0f);
  EXPECT_EQ(c.srcSize[1], 480.0f);
  EXPECT_EQ(c.field, 1.0f);
  EXPECT_EQ(c.dstSize[0], 0.0f);
  EXPECT_EQ(c.dstSize[1], 0.0f);
  EXPECT_EQ(c.lod, 0.0f);
  EXPECT_EQ(c.sharp, 0.0f);
  EXPECT_EQ(c.outMode, 0.0f);
  EXPECT_EQ(c.transfer, 0.0f);
  EXPECT_EQ(c.peak, 0.0f);
  EXPECT_EQ(c.pad, 0.0f);

  p.matrix = Matrix::Bt601;
  c = conversion_constants(PixelFormat::Nv12, p, 720, 576, -1);
  EXPECT_EQ(c.matrixId, 0.0f);
  EXPECT_EQ(c.field, -1.0f);
  p.matrix = Matrix::Bt709;
  EXPECT_EQ(conversion_constants(PixelFormat::Nv12, p, 720, 576, 0).matrixId, 1.0f);
  EXPECT_EQ(conversion_constants(PixelFormat::Nv12, p, 720, 576, 0).field, 0.0f);
}

struct LodCase {
  float src_w, src_h, rect_w, rect_h;
  uint32_t mips;
  float lod;
};

class ScaleLod : public ::testing::TestWithParam<LodCase> {};

TEST_P(ScaleLod, FollowsTheShrinkRatio) {
  const LodCase& c = GetParam();
  EXPECT_FLOAT_EQ(scale_lod(c.src_w, c.src_h, c.rect_w, c.rect_h, c.mips), c.lod);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleLod,
    ::testing::Values(LodCase{1920, 1080, 1920, 1080, 11, 0.0f},  // same size
                      LodCase{1920, 1080, 960, 540, 11, 1.0f},    // half size: mip 1
                      LodCase{2001, 1000, 2000, 1000, 11, 0.0f},  // 0.05 % smaller: still no mips
                      LodCase{1920, 1080, 3840, 2160, 11, 0.0f},  // enlarging
                      LodCase{1920, 1080, 1920, 270, 11, 2.0f},   // the stronger axis decides
                      LodCase{1920, 1080, 1, 1, 11, 10.0f},       // limited to the last mip
                      LodCase{1920, 1080, 0, 0, 11, 10.0f},       // infinite ratio, last mip
                      LodCase{1920, 1080, kNaN, 540, 11, 1.0f},   // NaN quotient: the other one
                      LodCase{1920, 1080, 960, kNaN, 11, 1.0f},
                      LodCase{1920, 1080, kNaN, kNaN, 11, 0.0f},  // no ratio at all
                      LodCase{64, 64, 32, 32, 1, 0.0f}));         // no mips to sample

TEST(ScaleConstants, CarryRectangleFilterAndOutput) {
  const ShaderConstants c = scale_constants(1920, 1080, PictureRect{10, 20, 1280, 720}, 0.5f, 1, true, Transfer::Hlg);
  EXPECT_EQ(c.yOff, 0.0f);
  EXPECT_EQ(c.yScale, 0.0f);
  EXPECT_EQ(c.cScale, 0.0f);
  EXPECT_EQ(c.matrixId, 0.0f);
  EXPECT_EQ(c.cMid, 0.0f);
  EXPECT_EQ(c.srcSize[0], 1920.0f);
  EXPECT_EQ(c.srcSize[1], 1080.0f);
  EXPECT_EQ(c.dstSize[0], 1280.0f);
  EXPECT_EQ(c.dstSize[1], 720.0f);
  EXPECT_EQ(c.lod, 0.5f);
  EXPECT_EQ(c.sharp, 1.0f);
  EXPECT_EQ(c.field, 0.0f);
  EXPECT_EQ(c.outMode, 1.0f);
  EXPECT_EQ(c.transfer, 2.0f);
  EXPECT_EQ(c.peak, 4.9261084f);
  EXPECT_EQ(c.pad, 0.0f);

  const ShaderConstants pq = scale_constants(8, 8, PictureRect{0, 0, 8, 8}, 0.0f, 2, false, Transfer::Pq);
  EXPECT_EQ(pq.sharp, 0.0f);
  EXPECT_EQ(pq.outMode, 2.0f);
  EXPECT_EQ(pq.transfer, 1.0f);
  EXPECT_EQ(scale_constants(8, 8, PictureRect{0, 0, 8, 8}, 0.0f, 0, false, Transfer::Sdr).transfer, 1.0f);
}

TEST(OutputMode, HdrPicturesAreMappedOrPassedAsScRgb) {
  // The shader's modes: 0 as is, 1 HDR mapped to SDR, 2 HDR as scRGB.
  struct Case {
    Transfer transfer;
    bool hdr_output;
    int expected;
  } cases[] = {
      {Transfer::Sdr, false, 0}, {Transfer::Sdr, true, 0},  {Transfer::Auto, false, 0}, {Transfer::Auto, true, 0},
      {Transfer::Pq, false, 1},  {Transfer::Hlg, false, 1}, {Transfer::Pq, true, 2},    {Transfer::Hlg, true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_mode_for(c.transfer, c.hdr_output), c.expected)
        << static_cast<int>(c.transfer) << " " << c.hdr_output;
  }
}

struct OneToOneCase {
  PictureRect rect;
  uint32_t src_w, src_h;
  bool expected;
};

TEST(IsOneToOne, OnlyTheSameSizeAtAWholePixelPosition) {
  const OneToOneCase cases[] = {
      {{0, 0, 1920, 1080}, 1920, 1080, true},       // full screen, same resolution
      {{320, 0, 1280, 1080}, 1280, 1080, true},     // pillarboxed at its own size
      {{-32, -7, 64, 16}, 64, 16, true},            // partly outside the target
      {{0.5f, 0, 1920, 1080}, 1920, 1080, false},   // half a pixel off: taps between texels
      {{0, 0.25f, 1920, 1080}, 1920, 1080, false},
      {{0, 0, 1919, 1080}, 1920, 1080, false},      // one pixel narrower
      {{0, 0, 1920, 1081}, 1920, 1080, false},
      {{0, 0, 1080, 1920}, 1920, 1080, false},      // the sides swapped
      {{0, 0, kNaN, 1080}, 1920, 1080, false},
      {{kNaN, 0, 1920, 1080}, 1920, 1080, false},
  };
  for (const OneToOneCase& c : cases) {
    EXPECT_EQ(is_one_to_one(c.rect, c.src_w, c.src_h), c.expected)
        << c.rect.x << ", " << c.rect.y << ", " << c.rect.width << " x " << c.rect.height;
  }
}

TEST(CoversTarget, OnlyARectangleOverEveryPixel) {
  struct Case {
    PictureRect rect;
    uint32_t w, h;
    bool expected;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1920, 1080, true},     // 1:1 full screen, and stretch
      {{-389, 0, 1778, 1000}, 1000, 1000, true},  // fill: the overflow cut away
      {{0, 218, 1000, 563}, 1000, 1000, false},   // letterboxed: bars above and below
      {{240, 0, 1440, 1080}, 1920, 1080, false},  // pillarboxed
      {{0, 0, 1919, 1080}, 1920, 1080, false},    // one column short
      {{0, 0, 1920, 1079.5f}, 1920, 1080, false},
      {{0.5f, 0, 1920, 1080}, 1920, 1080, false},
      {{0, 0, kNaN, 1080}, 1920, 1080, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(covers_target(c.rect, c.w, c.h), c.expected) << c.rect.x << ", " << c.rect.y << ", " << c.rect.width;
  }
}

TEST(DirectConstants, AreTheConversionsPlacedAtTheRectangle) {
  ConvertParams p;
  p.matrix = Matrix::Bt2020;
  const ShaderConstants conversion = conversion_constants(PixelFormat::Nv12, p, 1920, 1080, 1);
  EXPECT_EQ(conversion.dstOrigin[0], 0.0f) << "into the intermediate at its origin";
  EXPECT_EQ(conversion.dstOrigin[1], 0.0f);
  const ShaderConstants c = direct_constants(conversion, PictureRect{-3, 40, 1920, 1080});
  EXPECT_EQ(c.dstOrigin[0], -3.0f);
  EXPECT_EQ(c.dstOrigin[1], 40.0f);
  // Everything else is the conversion's, none of the scale pass.
  EXPECT_EQ(c.yOff, conversion.yOff);
  EXPECT_EQ(c.yScale, conversion.yScale);
  EXPECT_EQ(c.cScale, conversion.cScale);
  EXPECT_EQ(c.cMid, conversion.cMid);
  EXPECT_EQ(c.matrixId, 2.0f);
  EXPECT_EQ(c.srcSize[0], 1920.0f);
  EXPECT_EQ(c.srcSize[1], 1080.0f);
  EXPECT_EQ(c.field, 1.0f);
  EXPECT_EQ(c.lod, 0.0f);
  EXPECT_EQ(c.outMode, 0.0f);
  EXPECT_EQ(c.dstSize[0], 0.0f);
}

TEST(MipLevelsSampled, ReachTheLevelAboveAFractionalLod) {
  struct Case {
    float lod;
    uint32_t mips;
    uint32_t expected;
  } cases[] = {
      {0.0f, 11, 1},    // not shrunk: level 0 alone
      {0.585f, 11, 2},  // 1920 -> 1280: between levels 0 and 1
      {1.0f, 11, 2},    // half size: level 1 exactly
      {1.2f, 11, 3},
      {2.68f, 11, 4},
      {10.0f, 11, 11},  // the last level of the chain
      {3.5f, 4, 4},     // never more than the chain has
      {kNaN, 11, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(mip_levels_sampled(c.lod, c.mips), c.expected) << c.lod;
}

TEST(FullMipLevels, CoverTheLongerSideDownToOnePixel) {
  EXPECT_EQ(full_mip_levels(1920, 1080), 11u);
  EXPECT_EQ(full_mip_levels(1024, 1), 11u);
  EXPECT_EQ(full_mip_levels(721, 480), 10u);
  EXPECT_EQ(full_mip_levels(1, 1), 1u);
}

TEST(ConvertParamsFromSignal, SettingsOverrideWhereNotAutomatic) {
  ColorInfo color;
  color.matrix = Matrix::Bt601;
  color.full_range = true;
  color.hdr = Transfer::Hlg;
  color.pixel_aspect = {8, 9};

  PictureOverrides automatic;
  automatic.aspect = AspectChoice::Classic;
  ConvertParams p = make_convert_params(color, automatic, true);
  EXPECT_EQ(p.matrix, Matrix::Bt601);
  EXPECT_TRUE(p.full_range);
  EXPECT_EQ(p.transfer, Transfer::Hlg);
  EXPECT_EQ(p.pixel_aspect_num, 8u);
  EXPECT_EQ(p.pixel_aspect_den, 9u);
  EXPECT_EQ(p.aspect, AspectChoice::Classic);
  EXPECT_TRUE(p.sharp);

  PictureOverrides fixed;
  fixed.matrix = MatrixChoice::Bt2020;
  fixed.range = RangeChoice::Limited;
  fixed.hdr = HdrChoice::Sdr;
  p = make_convert_params(color, fixed, false);
  EXPECT_EQ(p.matrix, Matrix::Bt2020);
  EXPECT_FALSE(p.full_range);
  EXPECT_EQ(p.transfer, Transfer::Sdr);
  EXPECT_FALSE(p.sharp);

  color.full_range = false;
  fixed.range = RangeChoice::Full;
  fixed.matrix = MatrixChoice::Bt709;
  fixed.hdr = HdrChoice::Pq;
  p = make_convert_params(color, fixed, false);
  EXPECT_TRUE(p.full_range);
  EXPECT_EQ(p.matrix, Matrix::Bt709);
  EXPECT_EQ(p.transfer, Transfer::Pq);
  fixed.matrix = MatrixChoice::Bt601;
  fixed.hdr = HdrChoice::Hlg;
  p = make_convert_params(color, fixed, false);
  EXPECT_EQ(p.matrix, Matrix::Bt601);
  EXPECT_EQ(p.transfer, Transfer::Hlg);
}

struct FieldCase {
  DeinterlaceChoice setting;
  Interlacing signal;
  FieldChoice fields;
};

class FieldChoiceCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldChoiceCases, FollowSettingThenSignal) {
  EXPECT_EQ(choose_fields(GetParam().setting, GetParam().signal), GetParam().fields);
}

constexpr FieldChoice kProgressive{false, 0, 1}, kTop{true, 0, 1}, kBottom{true, 1, 0};
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldChoiceCases,
    ::testing::Values(FieldCase{DeinterlaceChoice::Off, Interlacing::TopFirst, kProgressive},
                      FieldCase{DeinterlaceChoice::Top, Interlacing::Progressive, kTop},
                      FieldCase{DeinterlaceChoice::Top, Interlacing::BottomFirst, kTop},
                      FieldCase{DeinterlaceChoice::Bottom, Interlacing::TopFirst, kBottom},
                      FieldCase{DeinterlaceChoice::Auto, Interlacing::Progressive, kProgressive},
                      FieldCase{DeinterlaceChoice::Auto, Interlacing::TopFirst, kTop},
                      FieldCase{DeinterlaceChoice::Auto, Interlacing::BottomFirst, kBottom}));

}  // namespace
}  // namespace gh
