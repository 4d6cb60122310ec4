// The shortcuts of the picture passes against the passes taken in full: the
// same frame drawn both ways must give the same pixels, and each shortcut
// must be taken where it applies and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/picture_passes_win.h"
#include "render/screenshot_readback_win.h"
#include "render/shader_constants.h"
#include "support/colour_bars.h"
#include "support/d3d_test_device_win.h"
#include "support/picture_passes_test_win.h"
#include "support/test_frames.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

// Every sample random; P010 with its 10 bits in the high bits.
Frame noise_frame(PixelFormat format, uint32_t w, uint32_t h, uint32_t seed) {
  Frame f = test::blank_frame(format, w, h);
  std::mt19937 rng(seed);
  if (format == PixelFormat::P010) {
    for (size_t i = 0; i + 1 < f.data.size(); i += 2) test::put16(f, i, (rng() % 1024) << 6);
  } else {
    for (uint8_t& b : f.data) b = static_cast<uint8_t>(rng());
  }
  return f;
}

ConvertParams params_of(Matrix matrix, bool full_range, Transfer transfer) {
  ConvertParams p;
  p.matrix = matrix;
  p.full_range = full_range;
  p.transfer = transfer;
  return p;
}

// One draw of a picture: into a target of this size and format, cleared to
// black, at rect.
struct Draw {
  uint32_t target_w, target_h;
  DXGI_FORMAT format;
  PictureRect rect;
  int output_mode;
  bool sharp = false;
};

// The passes as the program has them, and a second set that takes every
// step in full, on the same device.
class FastPaths : public test::PicturePassesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PicturePassesTest::SetUp());
    ASSERT_HRESULT_SUCCEEDED(full_.create(device()));
    full_.set_fast_paths(false);
  }

  static void show(PicturePasses& passes, ID3D11DeviceContext* context, const Frame& frame,
                   const ConvertParams& params, int field) {
    ASSERT_HRESULT_SUCCEEDED(passes.upload_frame(context, frame));
    ASSERT_EQ(passes.convert_picture(context, params, field >= 0, field), S_OK);
  }

  test::Readback draw(PicturePasses& passes, const Draw& d) {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> view;
    test::Readback rb;
    EXPECT_HRESULT_SUCCEEDED(test::make_render_target(device(), d.target_w, d.target_h, d.format, texture, view));
    if (!view) return rb;
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(view.Get(), black);
    passes.scale_picture(context(), view.Get(), d.rect, d.output_mode, d.sharp);
    EXPECT_HRESULT_SUCCEEDED(test::read_texture(device(), context(), texture.Get(), 0, rb));
    return rb;
  }

  // The frame shown and drawn by both sets of passes.
  struct Both {
    test::Readback fast, full;
  };
  Both draw_both(const Frame& frame, const ConvertParams& params, int field, const Draw& d) {
    Both b;
    show(passes_, context(), frame, params, field);
    show(full_, context(), frame, params, field);
    b.fast = draw(passes_, d);
    b.full = draw(full_, d);
    return b;
  }

  PicturePasses full_;
};

// Largest difference of one 8-bit channel, and the first pixel where it is.
struct ByteDiff {
  int worst = 0;
  size_t at = 0;
};

ByteDiff byte_diff(const test::Readback& a, const test::Readback& b) {
  ByteDiff d;
  if (a.bytes.size() != b.bytes.size()) return {256, 0};
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    const int e = std::abs(a.bytes[i] - b.bytes[i]);
    if (e > d.worst) d = {e, i / a.texel_bytes};
  }
  return d;
}

std::string case_name(const ::testing::TestParamInfo<test::BarCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// --- 1:1: one pass straight into the target ---------------------------------

class OneToOne : public FastPaths, public ::testing::WithParamInterface<test::BarCase> {};

// Every layout, matrix, range and transfer of the bar table, as bars and as
// noise, progressive and either field, at a whole-pixel position inside a
// larger window target, bit for bit. SDR takes one pass; HDR, mapped for an
// SDR display, keeps both.
TEST_P(OneToOne, GivesThePixelsOfTheTwoPasses) {
  const test::BarCase& c = GetParam();
  constexpr uint32_t kWidth = 128, kHeight = 16;
  const ConvertParams params = params_of(c.matrix, c.full_range, c.transfer);
  const bool hdr = c.transfer != Transfer::Sdr;
  const Draw window{kWidth + 32, kHeight + 8, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{16, 4, kWidth, kHeight},
                    hdr ? kOutputHdrToSdr : kOutputAsIs};
  const Frame frames[] = {test::colour_bars_frame(c, kWidth, kHeight), noise_frame(c.format, kWidth, kHeight, 5)};
  for (const Frame& frame : frames) {
    for (int field : {-1, 0, 1}) {
      SCOPED_TRACE(&frame == &frames[0] ? "bars" : "noise");
      SCOPED_TRACE(field);
      const Both b = draw_both(frame, params, field, window);
      const ByteDiff d = byte_diff(b.fast, b.full);
      EXPECT_EQ(d.worst, 0) << "at pixel " << d.at % window.target_w << ", " << d.at / window.target_w;
    }
  }
  EXPECT_EQ(passes_.counts().direct_draws, hdr ? 0u : 6u);
  EXPECT_EQ(passes_.counts().conversions, hdr ? 6u : 0u) << "no intermediate for SDR at 1:1";
  EXPECT_EQ(passes_.counts().progressive_conversions, 2u) << "the progressive draws of bars and noise";
  EXPECT_EQ(full_.counts().direct_draws, 0u);
  EXPECT_EQ(full_.counts().progressive_conversions, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryBarCase, OneToOne, ::testing::ValuesIn(test::bar_cases()), case_name);

// --- Scaled: the conversion into the intermediate ----------------------------

class Scaled : public FastPaths, public ::testing::WithParamInterface<test::BarCase> {};

// Every layout, matrix, range and transfer of the bar table, as bars and as
// noise, progressive and either field, shrunk between two mip levels, shrunk
// by a hair (Catmull-Rom), enlarged and enlarged sharp, bit for bit: the
// program for progressive pictures gives the pixels of the one that can
// deinterlace, and is taken for every progressive conversion and no other.
TEST_P(Scaled, TheProgressiveConversionGivesThePixelsOfTheFullPath) {
  const test::BarCase& c = GetParam();
  constexpr uint32_t kWidth = 96, kHeight = 24;
  const ConvertParams params = params_of(c.matrix, c.full_range, c.transfer);
  const int mode = c.transfer != Transfer::Sdr ? kOutputHdrToSdr : kOutputAsIs;
  const Draw draws[] = {
      {80, 20, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 64, 16}, mode},
      {100, 28, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{2, 1, 95, 23}, mode},
      {200, 56, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{3, 2, 192, 48}, mode},
      {200, 56, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{3, 2, 192, 48}, mode, true},
  };
  const Frame frames[] = {test::colour_bars_frame(c, kWidth, kHeight), noise_frame(c.format, kWidth, kHeight, 21)};
  uint64_t progressive = 0;
  for (const Frame& frame : frames) {
    for (int field : {-1, 0, 1}) {
      SCOPED_TRACE(&frame == &frames[0] ? "bars" : "noise");
      SCOPED_TRACE(field);
      show(passes_, context(), frame, params, field);
      show(full_, context(), frame, params, field);
      for (const Draw& d : draws) {
        SCOPED_TRACE(d.rect.width);
        const ByteDiff diff = byte_diff(draw(passes_, d), draw(full_, d));
        EXPECT_EQ(diff.worst, 0) << "at pixel " << diff.at % d.target_w << ", " << diff.at / d.target_w;
      }
      if (field < 0) ++progressive;
      EXPECT_EQ(passes_.counts().progressive_conversions, progressive);
    }
  }
  EXPECT_EQ(passes_.counts().direct_draws, 0u);
  EXPECT_EQ(passes_.counts().conversions, 6u) << "one conversion per picture, kept for its four draws";
  EXPECT_EQ(full_.counts().progressive_conversions, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryBarCase, Scaled, ::testing::ValuesIn(test::bar_cases()), case_name);

// The main case: a 1080p picture in a 1920 x 1080 full-screen window.
TEST_F(FastPaths, A1080pPictureInA1080pWindowIsTheSameBitForBit) {
  const Draw screen{1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 1920, 1080}, kOutputAsIs};
  const Frame nv12 = noise_frame(PixelFormat::Nv12, 1920, 1080, 8);
  Both b = draw_both(nv12, params_of(Matrix::Bt709, false, Transfer::Sdr), -1, screen);
  EXPECT_EQ(byte_diff(b.fast, b.full).worst, 0);
  // Sharp pixels at the same size are the source too.
  Draw sharp = screen;
  sharp.sharp = true;
  EXPECT_EQ(byte_diff(draw(passes_, sharp), draw(full_, sharp)).worst, 0);
  EXPECT_EQ(passes_.counts().direct_draws, 2u);
  EXPECT_EQ(passes_.counts().conversions, 0u);

  // PQ on an SDR display, and as scRGB into a floating-point window.
  const Frame p010 = noise_frame(PixelFormat::P010, 1920, 1080, 9);
  b = draw_both(p010, params_of(Matrix::Bt2020, false, Transfer::Pq), -1,
                Draw{1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 1920, 1080}, kOutputHdrToSdr});
  EXPECT_EQ(byte_diff(b.fast, b.full).worst, 0);
  const Draw scrgb{1920, 1080, DXGI_FORMAT_R16G16B16A16_FLOAT, PictureRect{0, 0, 1920, 1080}, kOutputScRgb};
  EXPECT_EQ(draw(passes_, scrgb).bytes, draw(full_, scrgb).bytes);
  // The NV12 picture went into the intermediate when its textures made way
  // for P010 ones; the PQ picture is converted once for both draws.
  EXPECT_EQ(passes_.counts().conversions, 2u);
}

// --- Shrinking: only the mip levels that are sampled -------------------------

struct ShrinkCase {
  PictureRect rect;
  uint32_t levels;  // that the sample at this size reads, level 0 included
};

TEST_F(FastPaths, ShrinkingMakesOnlyTheSampledLevelsAndGivesTheSamePixels) {
  // 1920 / 960 is level 1 exactly; 1920 / 1280 lies between 0 and 1;
  // 1920 / 300 = 6.4 between 2 and 3; 1920 / 1919 stays Catmull-Rom.
  const ShrinkCase cases[] = {{PictureRect{0, 0, 960, 540}, 2},
                              {PictureRect{0, 0, 1280, 720}, 2},
                              {PictureRect{10, 3, 300, 169}, 4},
                              {PictureRect{0, 0, 1919, 1079}, 1}};
  const Frame frames[] = {noise_frame(PixelFormat::Nv12, 1920, 1080, 10),
                          noise_frame(PixelFormat::P010, 1920, 1080, 11)};
  const ConvertParams params[] = {params_of(Matrix::Bt709, false, Transfer::Sdr),
                                  params_of(Matrix::Bt2020, false, Transfer::Pq)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "SDR" : "PQ");
    for (const ShrinkCase& c : cases) {
      SCOPED_TRACE(c.rect.width);
      const uint64_t generations = passes_.counts().mip_generations;
      const Draw d{static_cast<uint32_t>(c.rect.width) + 20, static_cast<uint32_t>(c.rect.height) + 6,
                   DXGI_FORMAT_B8G8R8A8_UNORM, c.rect, i == 0 ? kOutputAsIs : kOutputHdrToSdr};
      const Both b = draw_both(frames[i], params[i], -1, d);
      EXPECT_EQ(byte_diff(b.fast, b.full).worst, 0);
      if (c.levels > 1) {
        EXPECT_EQ(passes_.counts().mip_generations, generations + 1);
        EXPECT_EQ(passes_.counts().last_mip_levels, c.levels);
        EXPECT_EQ(full_.counts().last_mip_levels, 11u) << "the full path makes the whole chain";
      } else {
        EXPECT_EQ(passes_.counts().mip_generations, generations);
      }
    }
  }
}

// --- Work that would give what is already there ------------------------------

TEST_F(FastPaths, AnUnchangedPictureIsNeitherConvertedNorMippedAgain) {
  const Frame frame = noise_frame(PixelFormat::Yuy2, 64, 32, 12);
  ConvertParams params = params_of(Matrix::Bt709, false, Transfer::Sdr);
  show(passes_, context(), frame, params, -1);
  const Draw half{40, 20, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{4, 2, 32, 16}, kOutputAsIs};
  const test::Readback first = draw(passes_, half);
  EXPECT_EQ(passes_.counts().conversions, 1u);
  EXPECT_EQ(passes_.counts().mip_generations, 1u);

  // Drawn again, as for an overlay change: the same pixels from what is there.
  EXPECT_EQ(draw(passes_, half).bytes, first.bytes);
  // A smaller size needs one more level: only then are mips made again.
  const Draw quarter{40, 20, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 16, 8}, kOutputAsIs};
  draw(passes_, quarter);
  EXPECT_EQ(passes_.counts().mip_generations, 2u);
  EXPECT_EQ(passes_.counts().last_mip_levels, 3u);
  EXPECT_EQ(draw(passes_, half).bytes, first.bytes);
  EXPECT_EQ(passes_.counts().mip_generations, 2u);

  // Settings only the scale pass reads leave the converted picture alone.
  params.aspect = AspectChoice::Classic;
  params.sharp = true;
  ASSERT_EQ(passes_.convert_picture(context(), params, false, 0), S_OK);
  EXPECT_EQ(*passes_.params(), params);
  EXPECT_EQ(draw(passes_, half).bytes, first.bytes);
  EXPECT_EQ(passes_.counts().conversions, 1u);
  EXPECT_EQ(passes_.counts().mip_generations, 2u);

  // A setting of the conversion, a field or a new upload converts again.
  params.full_range = true;
  ASSERT_EQ(passes_.convert_picture(context(), params, false, 0), S_OK);
  EXPECT_NE(draw(passes_, half).bytes, first.bytes);
  EXPECT_EQ(passes_.counts().conversions, 2u);
  EXPECT_EQ(passes_.counts().mip_generations, 3u);
  ASSERT_EQ(passes_.convert_picture(context(), params, true, 1), S_OK);
  draw(passes_, half);
  EXPECT_EQ(passes_.counts().conversions, 3u);
  show(passes_, context(), frame, params, 1);
  draw(passes_, half);
  EXPECT_EQ(passes_.counts().conversions, 4u);
}

// --- Which path is taken -----------------------------------------------------

struct PathCase {
  const char* what;
  Transfer transfer;
  DXGI_FORMAT target;
  PictureRect rect;
  bool direct;
};

TEST_F(FastPaths, TheOnePassDrawIsTakenExactlyWhereItCannotChangeAPixel) {
  const PathCase cases[] = {
      {"same size at the origin", Transfer::Sdr, DXGI_FORMAT_B8G8R8A8_UNORM, {0, 0, 64, 16}, true},
      {"same size, pillarboxed", Transfer::Sdr, DXGI_FORMAT_R8G8B8A8_UNORM, {16, 4, 64, 16}, true},
      {"same size, partly outside", Transfer::Sdr, DXGI_FORMAT_B8G8R8A8_UNORM, {-8, -2, 64, 16}, true},
      {"half a pixel off", Transfer::Sdr, DXGI_FORMAT_B8G8R8A8_UNORM, {0.5f, 0, 64, 16}, false},
      {"one pixel narrower", Transfer::Sdr, DXGI_FORMAT_B8G8R8A8_UNORM, {0, 0, 63, 16}, false},
      {"enlarged", Transfer::Sdr, DXGI_FORMAT_B8G8R8A8_UNORM, {0, 0, 128, 32}, false},
      // An 8-bit picture's rounding is the 8-bit target's own, not a float one's.
      {"SDR into a float target", Transfer::Sdr, DXGI_FORMAT_R16G16B16A16_FLOAT, {0, 0, 64, 16}, false},
      // A 10-bit store rounds as the graphics card does; no shader can copy it.
      {"PQ into a float target", Transfer::Pq, DXGI_FORMAT_R16G16B16A16_FLOAT, {0, 0, 64, 16}, false},
      {"HLG into an 8-bit target", Transfer::Hlg, DXGI_FORMAT_B8G8R8A8_UNORM, {0, 0, 64, 16}, false},
  };
  const Frame frame = noise_frame(PixelFormat::Nv12, 64, 16, 13);
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_HRESULT_SUCCEEDED(passes_.create(device()));
    show(passes_, context(), frame, params_of(Matrix::Bt709, false, c.transfer), -1);
    draw(passes_, Draw{128, 32, c.target, c.rect, c.transfer == Transfer::Sdr ? kOutputAsIs : kOutputHdrToSdr});
    EXPECT_EQ(passes_.counts().direct_draws, c.direct ? 1u : 0u);
    EXPECT_EQ(passes_.counts().conversions, c.direct ? 0u : 1u);
    EXPECT_EQ(passes_.counts().scale_draws, c.direct ? 0u : 1u);
  }
}

// --- The intermediate on demand ----------------------------------------------

TEST_F(FastPaths, AfterADirectDrawTheIntermediateAndAScreenshotAreMadeOnDemand) {
  const Frame frame = noise_frame(PixelFormat::Uyvy, 48, 24, 14);
  const ConvertParams params = params_of(Matrix::Bt709, false, Transfer::Sdr);
  draw_both(frame, params, 0, Draw{48, 24, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 48, 24}, kOutputAsIs});
  ASSERT_EQ(passes_.counts().direct_draws, 1u);
  ASSERT_EQ(passes_.counts().conversions, 0u);

  // The screenshot reads the picture at its own size: the same pixels, at
  // 1:1 in one pass again.
  ScreenshotPixels fast_shot, full_shot;
  ASSERT_EQ(read_back_picture(device(), context(), passes_, fast_shot), S_OK);
  ASSERT_EQ(read_back_picture(device(), context(), full_, full_shot), S_OK);
  EXPECT_EQ(fast_shot.width, 48u);
  EXPECT_EQ(fast_shot.height, 24u);
  EXPECT_EQ(fast_shot.bgra, full_shot.bgra);
  EXPECT_EQ(passes_.counts().direct_draws, 2u);

  // Asked for, the intermediate is converted then, once, and holds what the
  // full path put there.
  test::Readback fast_picture, full_picture;
  ASSERT_NE(passes_.intermediate(), nullptr);
  ASSERT_HRESULT_SUCCEEDED(test::read_texture(device(), context(), passes_.intermediate(), 0, fast_picture));
  ASSERT_HRESULT_SUCCEEDED(test::read_texture(device(), context(), full_.intermediate(), 0, full_picture));
  EXPECT_EQ(fast_picture.bytes, full_picture.bytes);
  EXPECT_EQ(passes_.counts().conversions, 1u);
}

// A picture not yet in the intermediate outlives the textures of its frame:
// a frame of another size whose textures cannot be made leaves it on screen.
TEST_F(FastPaths, APictureStaysWhenTheNextFramesTexturesCannotBeMade) {
  const Frame frame = noise_frame(PixelFormat::Bgra, 16, 8, 15);
  const ConvertParams params = params_of(Matrix::Bt709, true, Transfer::Sdr);
  const Draw d{16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, PictureRect{0, 0, 16, 8}, kOutputAsIs};
  const Both b = draw_both(frame, params, -1, d);
  EXPECT_HRESULT_FAILED(passes_.upload_frame(context(), test::blank_frame(PixelFormat::Bgra, 20000, 1)));
  EXPECT_EQ(draw(passes_, d).bytes, b.full.bytes);
}

}  // namespace
}  // namespace gh
