/*
 * Runs generated frames through the two GPU passes on a Direct3D 11 test device and checks the
 * pixels read back. A frame is uploaded and converted into an intermediate RGB texture, which the
 * scale pass then draws into a freshly cleared target. Results are compared with the CPU reference
 * functions, with colours worked out independently, or byte for byte with another readback. The
 * passes object is shared state: scaling draws whatever picture was converted last, so a test has
 * to convert before it scales. The reference needs the same format, parameters, size and field as
 * the GPU pass, or the two compute different pictures.
 */
#include "support/test_frames.h"
#include "render/picture_passes_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "render/shader_constants.h"
#include "render/shader_reference.h"
#include "render/shader_source.h"
#include "support/colour_bars.h"
#include "support/d3d_test_device_win.h"
#include "support/picture_passes_test_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

// One code value of an 8-bit channel in normalised units, about 0.0039. The tolerances below are
// mostly multiples of it, including those for 10-bit and float results.
constexpr float kStep8 = 1.0f / 255.0f;

// --- Frames ----------------------------------------------------------------

using test::blank_frame;
using test::put16;

// Noise with chroma kept near neutral, so that most pixels stay inside the
// RGB cube and the arithmetic, not the clamping, is compared.
//
// The software rasteriser filters 8-bit textures in 8-bit fixed point, which
// puts bilinear 4:2:0 chroma up to 1.5 code values off. With 8-bit chroma in
// multiples of 8 every weight the siting produces (0, 1/4, 1/2, 3/4) gives an
// exact result, so the comparison still sees any siting error.
Frame random_frame(PixelFormat format, uint32_t w, uint32_t h, uint32_t seed) {
  Frame f = blank_frame(format, w, h);
  // The C++ standard fixes the output sequence of mt19937, so a given seed gives the same frame
  // with every standard library and a failing pixel can be reproduced.
  std::mt19937 rng(seed);
  const size_t plane0 = frame_plane0_size(format, w, h);
  // The range is 64 to 192, centred on the neutral value 128.
  auto chroma8 = [&] { return static_cast<uint8_t>(64 + rng() % 129); };
  switch (format) {
    case PixelFormat::Nv12:
      for (size_t i = 0; i < plane0; ++i) f.data[i] = static_cast<uint8_t>(rng());
      // Clearing the low three bits makes the multiple of 8 the comparison relies on; 181, for
      // example, becomes 176. The ends of the range, 64 and 192, are multiples already.
      for (size_t i = plane0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(chroma8() & ~7u);
      break;
    case PixelFormat::P010:
      for (size_t i = 0; i < plane0; i += 2) put16(f, i, (rng() % 1024) << 6);
      // Chroma runs from 256 to 768 around the 10-bit neutral value 512. P010 keeps its ten bits
      // at the top of each 16-bit word, hence the shift by 6.
      for (size_t i = plane0; i < f.data.size(); i += 2) put16(f, i, (256 + rng() % 513) << 6);
      break;
    case PixelFormat::Yuy2:
      // YUY2 stores Y0 U Y1 V, so even bytes are luma over the full byte range and odd bytes are
      // chroma. UYVY below is the reverse.
      for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = i % 2 == 0 ? static_cast<uint8_t>(rng()) : chroma8();
      break;
    case PixelFormat::Uyvy:
      for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = i % 2 == 1 ? static_cast<uint8_t>(rng()) : chroma8();
      break;
    case PixelFormat::Bgra:
      // Alpha is random too, but compare() looks at red, green and blue alone.
      for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(rng());
      break;
  }
  return f;
}

// The same picture in the other 4:2:2 byte order.
Frame swap_422(const Frame& f) {
  Frame g = f;
  g.format = f.format == PixelFormat::Yuy2 ? PixelFormat::Uyvy : PixelFormat::Yuy2;
  // Exchanging the bytes of each pair turns Y0 U Y1 V into U Y0 V Y1 and back again, so the same
  // loop serves both directions. The samples themselves do not change.
  for (size_t i = 0; i + 1 < g.data.size(); i += 2) std::swap(g.data[i], g.data[i + 1]);
  return g;
}

ConvertParams params_of(Matrix matrix, bool full_range, Transfer transfer = Transfer::Sdr) {
  ConvertParams p;
  p.matrix = matrix;
  p.full_range = full_range;
  p.transfer = transfer;
  return p;
}

// --- Comparison ------------------------------------------------------------

Rgb rgb_at(const test::Readback& rb, uint32_t x, uint32_t y) {
  // The readback delivers four floats whatever the texture format; alpha is dropped here, so
  // comparisons built on this function do not see it.
  float v[4];
  rb.rgba(x, y, v);
  return {v[0], v[1], v[2]};
}

RgbImage to_image(const test::Readback& rb) {
  RgbImage img;
  img.width = rb.width;
  img.height = rb.height;
  // Pixels are appended row by row, which puts pixel (x, y) at index y * width + x.
  for (uint32_t y = 0; y < rb.height; ++y)
    for (uint32_t x = 0; x < rb.width; ++x) img.pixels.push_back(rgb_at(rb, x, y));
  return img;
}

// The pixel holding the largest channel error found so far. Zero error means that no channel
// differed, and the position and colours then keep their initial values.
struct Worst {
  float error = 0.0f;
  uint32_t x = 0, y = 0;
  Rgb got, want;
};

std::string describe(const Worst& w) {
  char text[200];
  std::snprintf(text, sizeof text, "worst %.5f at (%u, %u): got (%.5f %.5f %.5f) want (%.5f %.5f %.5f)", w.error,
                w.x, w.y, w.got.r, w.got.g, w.got.b, w.want.r, w.want.g, w.want.b);
  return text;
}

// Largest channel difference; when relative, scaled by 1 / max(1, the
// wanted pixel's largest channel), since the primaries conversion subtracts
// channels of that size.
template <typename Want>
Worst compare(const test::Readback& rb, Want want, bool relative = false) {
  Worst worst;
  for (uint32_t y = 0; y < rb.height; ++y) {
    for (uint32_t x = 0; x < rb.width; ++x) {
      const Rgb g = rgb_at(rb, x, y), w = want(x, y);
      const float gv[3] = {g.r, g.g, g.b}, wv[3] = {w.r, w.g, w.b};
      // The floor of 1 keeps a relative error from exceeding the absolute one. With a wanted pixel
      // of (4, 1, 0), a difference of 0.01 in any channel counts as 0.0025; with (0.2, 0.1, 0) it
      // stays 0.01.
      const float size = std::max({1.0f, std::fabs(w.r), std::fabs(w.g), std::fabs(w.b)});
      for (int i = 0; i < 3; ++i) {
        float e = std::fabs(gv[i] - wv[i]);
        if (relative) e /= size;
        if (!(e <= worst.error)) worst = {e, x, y, g, w};
      }
    }
  }
  return worst;
}

// --- The device, made once per suite ---------------------------------------

class GpuTest : public test::PicturePassesTest {
 protected:

  // Failures are recorded with EXPECT because the ASSERT macros of GoogleTest need a function
  // returning void. After a failed read the caller goes on with whatever the readback holds, so
  // tests check its size or format where an empty one could pass unnoticed.
  test::Readback intermediate_mip(uint32_t mip = 0) {
    test::Readback rb;
    EXPECT_HRESULT_SUCCEEDED(test::read_texture(gpu_->device.Get(), context(), passes_.intermediate(), mip, rb));
    return rb;
  }

  // A negative field means a progressive picture; 0 keeps the even rows and 1 the odd rows, and
  // the others are interpolated. Besides returning level 0, the call leaves the converted picture
  // in passes_ for a later scale().
  test::Readback convert(const Frame& frame, const ConvertParams& params, int field = -1) {
    EXPECT_HRESULT_SUCCEEDED(passes_.upload_frame(context(), frame));
    // S_FALSE is a success code and stands for "no frame to convert", so a mere success check
    // would let a missing picture through.
    EXPECT_EQ(passes_.convert_picture(context(), params, field >= 0, field), S_OK);
    return intermediate_mip();
  }

  // Scales the current picture into a fresh target cleared to clear_rgba.
  test::Readback scale(uint32_t w, uint32_t h, DXGI_FORMAT format, const PictureRect& rect, int output_mode,
                       bool sharp, const float clear_rgba[4] = nullptr) {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> view;
    test::Readback rb;
    EXPECT_HRESULT_SUCCEEDED(test::make_render_target(gpu_->device.Get(), w, h, format, texture, view));
    // Without a view there is nothing to clear or draw into; the failure is already recorded, and
    // the caller gets an empty readback.
    if (!view) return rb;
    const float black[4] = {0, 0, 0, 1};
    // The clear gives pixels outside the rectangle, or all of them when nothing is drawn, a known
    // value that tests can look for.
    context()->ClearRenderTargetView(view.Get(), clear_rgba ? clear_rgba : black);
    passes_.scale_picture(context(), view.Get(), rect, output_mode, sharp);
    EXPECT_HRESULT_SUCCEEDED(test::read_texture(gpu_->device.Get(), context(), texture.Get(), 0, rb));
    return rb;
  }

  // A BGRA frame at full range as the intermediate picture, 8-bit for SDR
  // and 10-bit for the HDR transfers.
  test::Readback show_bgra(const Frame& frame, Transfer transfer = Transfer::Sdr) {
    // BGRA at full range passes its values through, so the matrix named here is of no consequence
    // to the colours. The returned readback is what the scaled output is measured against.
    return convert(frame, params_of(Matrix::Bt709, true, transfer));
  }
};

// --- Conversion pass -------------------------------------------------------

struct Shape {
  uint32_t width, height;
  // Has the meaning of convert()'s argument: -1 for progressive, 0 or 1 for the field whose rows
  // are kept.
  int field;
  Transfer transfer;
};

using ConversionCase = std::tuple<PixelFormat, Matrix, bool, Shape>;

class Conversion : public GpuTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversion, MatchesTheReferenceWithinOneStep) {
  const auto [format, matrix, full_range, shape] = GetParam();
  const Frame frame = random_frame(format, shape.width, shape.height, 1234);
  const ConvertParams params = params_of(matrix, full_range, shape.transfer);
  const test::Readback rb = convert(frame, params, shape.field);
  // The size is asserted first because compare() loops over the readback: an empty one would visit
  // no pixel and report an error of zero.
  ASSERT_EQ(rb.width, shape.width);
  ASSERT_EQ(rb.height, shape.height);
  // Built from the very format, parameters, size and field given to the GPU pass. This test
  // therefore checks the shader's arithmetic and sampling for given constants; KnownColours checks
  // the colours themselves.
  const ShaderConstants c = conversion_constants(format, params, shape.width, shape.height, shape.field);
  const Worst worst = compare(rb, [&](uint32_t x, uint32_t y) {
    return reference_conversion(frame, c, static_cast<int>(x), static_cast<int>(y));
  });
  EXPECT_LE(worst.error, kStep8) << describe(worst);
}

// Gives 5 formats x 3 matrices x 2 ranges x 5 shapes = 150 cases. The odd sizes, such as 721 x 7,
// end in chroma samples shared by fewer pixels; the shapes of height 9 cover both fields, and the
// PQ shape the 10-bit intermediate.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, Conversion,
    ::testing::Combine(::testing::Values(PixelFormat::Nv12, PixelFormat::P010, PixelFormat::Yuy2, PixelFormat::Uyvy,
                                         PixelFormat::Bgra),
                       ::testing::Values(Matrix::Bt601, Matrix::Bt709, Matrix::Bt2020), ::testing::Bool(),
                       ::testing::Values(Shape{16, 8, -1, Transfer::Sdr}, Shape{721, 7, -1, Transfer::Sdr},
                                         Shape{10, 9, 0, Transfer::Sdr}, Shape{10, 9, 1, Transfer::Sdr},
                                         Shape{15, 6, -1, Transfer::Pq})));

// Bars of colours worked out from Kr/Kb and the transfer functions' own
// definitions, not from the shader's constants: both passes into an 8-bit
// target as the window of an SDR display gets them.
class KnownColours : public GpuTest, public ::testing::WithParamInterface<test::BarCase> {};

TEST_P(KnownColours, BarsShowTheColoursWorkedOutFromTheStandards) {
  const test::BarCase& c = GetParam();
  constexpr uint32_t kWidth = 64, kHeight = 8;
  const Frame frame = test::colour_bars_frame(c, kWidth, kHeight);
  // The returned readback is not needed; the call is made for the picture it leaves behind for
  // scale().
  convert(frame, params_of(c.matrix, c.full_range, c.transfer));
  // SDR bars are already encoded for the display and are drawn unchanged, while PQ and HLG bars
  // need the mapping to SDR before they can be compared with 8-bit colours.
  const int mode = c.transfer == Transfer::Sdr ? kOutputAsIs : kOutputHdrToSdr;
  // The rectangle has the picture's own size, so each output pixel sits on one source pixel and
  // scaling adds no blending.
  const test::Readback out = scale(kWidth, kHeight, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{0, 0, kWidth, kHeight},
                                   mode, false);
  const int tolerance = test::bar_tolerance(c);
  for (uint32_t i = 0; i < test::kBarCount; ++i) {
    // Reading at the middle of a bar stays away from its edges, where subsampled chroma mixes with
    // the neighbouring bar. The target is RGBA, so the bytes come in the order red, green, blue.
    const uint8_t* got = out.texel(test::bar_middle(i, kWidth), kHeight / 2);
    const test::Rgb8& want = c.shown[i];
    EXPECT_TRUE(std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
                std::abs(got[2] - want.b) <= tolerance)
        << "bar " << i << ": (" << int{got[0]} << ", " << int{got[1]} << ", " << int{got[2]} << "), expected ("
        << want.r << ", " << want.g << ", " << want.b << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMatrixRangeAndTransfer, KnownColours, ::testing::ValuesIn(test::bar_cases()),
                         [](const ::testing::TestParamInfo<test::BarCase>& case_info) {
                           std::string name = case_info.param.name;
                           for (char& ch : name) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names. It also insists on unique ones, so two cases must differ in
                             // more than punctuation. The cast is needed because isalnum is
                             // undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

class ConversionPass : public GpuTest {};

TEST_F(ConversionPass, LimitedBlackAndWhiteAreExactIn8And10Bits) {
  auto flat_nv12 = [](uint8_t y) {
    Frame f = blank_frame(PixelFormat::Nv12, 6, 4);
    const size_t plane0 = frame_plane0_size(f.format, 6, 4);
    std::fill(f.data.begin(), f.data.begin() + static_cast<std::ptrdiff_t>(plane0), y);
    // 128 is neutral chroma, which leaves a grey whose level depends on luma alone.
    std::fill(f.data.begin() + static_cast<std::ptrdiff_t>(plane0), f.data.end(), uint8_t{128});
    return f;
  };
  auto flat_p010 = [](uint32_t y) {
    Frame f = blank_frame(PixelFormat::P010, 6, 4);
    const size_t plane0 = frame_plane0_size(f.format, 6, 4);
    for (size_t i = 0; i < plane0; i += 2) put16(f, i, y);
    // Multiplying by 64 is the same as the shift by 6 used for P010 elsewhere; 512 is neutral
    // chroma in ten bits.
    for (size_t i = plane0; i < f.data.size(); i += 2) put16(f, i, 512 * 64);
    return f;
  };
  // Limited range puts 8-bit black at 16 and white at 235: (16 - 16) / 219 = 0 and (235 - 16) /
  // 219 = 1, hence bytes 0 and 255 with no tolerance.
  const test::Readback black8 = convert(flat_nv12(16), params_of(Matrix::Bt709, false));
  const test::Readback white8 = convert(flat_nv12(235), params_of(Matrix::Bt709, false));
  ASSERT_EQ(black8.format, DXGI_FORMAT_R8G8B8A8_UNORM);
  for (size_t i = 0; i < black8.bytes.size(); ++i) {
    // Each fourth byte is alpha, which is opaque for black too. In the white picture alpha and
    // colour are both 255, so no distinction is needed there.
    EXPECT_EQ(black8.bytes[i], i % 4 == 3 ? 255 : 0) << i;
    EXPECT_EQ(white8.bytes[i], 255) << i;
  }
  // The 10-bit limits are 64 and 940, so white is (940 - 64) / 876 = 1, which is code 1023 in each
  // channel.
  const test::Readback black10 = convert(flat_p010(64 * 64), params_of(Matrix::Bt2020, false, Transfer::Pq));
  const test::Readback white10 = convert(flat_p010(940 * 64), params_of(Matrix::Bt2020, false, Transfer::Pq));
  ASSERT_EQ(black10.format, DXGI_FORMAT_R10G10B10A2_UNORM);
  for (size_t i = 0; i < black10.bytes.size(); i += 4) {
    uint32_t b = 0, w = 0;
    // A pixel packs three 10-bit channels and two alpha bits into 32 bits. The mask 0x3fffffff
    // keeps the 30 colour bits and leaves out alpha at the top. Copying with memcpy avoids reading
    // a byte buffer through a uint32_t pointer.
    std::memcpy(&b, &black10.bytes[i], 4);
    std::memcpy(&w, &white10.bytes[i], 4);
    EXPECT_EQ(b & 0x3fffffffu, 0u) << i;
    EXPECT_EQ(w & 0x3fffffffu, 0x3fffffffu) << i;
  }
}

// Both frames hold the same samples, merely stored in another order, so the outputs have to agree
// byte for byte. The odd width of 721 brings in a last pixel without a partner in its pair.
TEST_F(ConversionPass, UyvyAndYuy2OfOnePictureGiveIdenticalOutput) {
  const Frame yuy2 = random_frame(PixelFormat::Yuy2, 721, 5, 77);
  const test::Readback a = convert(yuy2, params_of(Matrix::Bt709, false));
  const test::Readback b = convert(swap_422(yuy2), params_of(Matrix::Bt709, false));
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(ConversionPass, TheLastOddPixelOf422KeepsItsOwnChroma) {
  // Two texels with very different chroma; pixel 3 has no texel to its right.
  Frame f = blank_frame(PixelFormat::Yuy2, 4, 2);
  // Read as Y U Y V, pixels 0 and 1 share chroma (60, 200), and pixels 2 and 3 share (200, 60).
  // Four pixels take exactly 8 bytes, so indexing with i % 8 repeats this row.
  const uint8_t row[] = {120, 60, 130, 200, 140, 200, 150, 60};
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = row[i % 8];
  const ConvertParams params = params_of(Matrix::Bt709, true);
  const test::Readback rb = convert(f, params);
  const ShaderConstants c = conversion_constants(f.format, params, 4, 2, -1);
  // Pixel 3 has luma 150 and must use the chroma of its own texel, (200, 60), unblended.
  const Rgb own = yuv_to_rgb(150 / 255.0f, 200 / 255.0f, 60 / 255.0f, c);
  // Pixel 1 lies halfway between the two chroma samples: (60 + 200) / 2 = 130 and (200 + 60) / 2 =
  // 130, and its luma happens to be 130 as well. It shows that blending does take place where a
  // right-hand neighbour exists.
  const Rgb blended = yuv_to_rgb(130 / 255.0f, 130 / 255.0f, 130 / 255.0f, c);
  const Rgb last = rgb_at(rb, 3, 0), second = rgb_at(rb, 1, 0);
  EXPECT_NEAR(last.r, own.r, kStep8);
  EXPECT_NEAR(last.g, own.g, kStep8);
  EXPECT_NEAR(last.b, own.b, kStep8);
  EXPECT_NEAR(second.r, blended.r, kStep8);
  EXPECT_NEAR(second.g, blended.g, kStep8);
  EXPECT_NEAR(second.b, blended.b, kStep8);
}

TEST_F(ConversionPass, DeinterlacingInterpolatesTheOtherFieldsRows) {
  // One column, row r red 20 r (BGRA at full range passes values through).
  for (uint32_t height : {7u, 8u}) {
    // An odd height ends on an even-numbered row and an even height on an odd-numbered one, so
    // between them the last row goes missing from each field once.
    SCOPED_TRACE(height);
    Frame f = blank_frame(PixelFormat::Bgra, 1, height);
    // Red is byte 2 of a BGRA pixel, and with a width of 1 row r starts at byte 4 * r. The largest
    // value is 20 * 7 = 140, which fits a byte.
    for (uint32_t r = 0; r < height; ++r) f.data[4 * r + 2] = static_cast<uint8_t>(20 * r);
    const ConvertParams params = params_of(Matrix::Bt709, true);
    // The intermediate is RGBA, unlike the source frame, so red is byte 0 here.
    auto red = [&](const test::Readback& rb, uint32_t y) { return static_cast<int>(rb.texel(0, y)[0]); };
    const test::Readback top = convert(f, params, 0);
    const test::Readback bottom = convert(f, params, 1);
    for (uint32_t y = 0; y < height; ++y) {
      const int kept_top = y % 2 == 0, last = static_cast<int>(height) - 1;
      const int yi = static_cast<int>(y);
      const int above = std::max(yi - 1, 0), below = std::min(yi + 1, last);
      // A missing row at an edge has only one neighbour.
      const int mean = yi == 0 ? 20 * below : yi == last ? 20 * above : 10 * (above + below);
      // With height 8, row 7 is missing from the top field and copies row 6: 120 rather than its
      // own 140. Row 0 is missing from the bottom field and copies row 1: 20 rather than 0.
      EXPECT_EQ(red(top, y), kept_top ? 20 * yi : mean) << "top field, row " << y;
      EXPECT_EQ(red(bottom, y), kept_top ? mean : 20 * yi) << "bottom field, row " << y;
    }
    const test::Readback progressive = convert(f, params, -1);
    for (uint32_t y = 0; y < height; ++y) EXPECT_EQ(red(progressive, y), static_cast<int>(20 * y));
  }
}

TEST_F(ConversionPass, IntermediateFollowsTransferAndSizeWithAFullMipChain) {
  const Frame frame = random_frame(PixelFormat::P010, 40, 24, 5);
  ASSERT_HRESULT_SUCCEEDED(passes_.upload_frame(context(), frame));
  ASSERT_EQ(passes_.convert_picture(context(), params_of(Matrix::Bt2020, false, Transfer::Sdr), false, 0), S_OK);
  D3D11_TEXTURE2D_DESC d{};
  passes_.intermediate()->GetDesc(&d);
  EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  // A full chain for 40 x 24 halves the longer side down to 1: 40, 20, 10, 5, 2, 1, which is six
  // levels.
  EXPECT_EQ(d.MipLevels, 6u);
  EXPECT_EQ(passes_.picture_width(), 40u);
  EXPECT_EQ(passes_.picture_height(), 24u);
  // Kept without a reference of its own, purely to compare identity after the next conversion; it
  // must not be dereferenced once the texture may have been replaced.
  ID3D11Texture2D* const sdr = passes_.intermediate();

  // The same format again keeps the texture; PQ or HLG needs the 10-bit one.
  ASSERT_EQ(passes_.convert_picture(context(), params_of(Matrix::Bt709, true, Transfer::Sdr), false, 0), S_OK);
  EXPECT_EQ(passes_.intermediate(), sdr);
  const ConvertParams hlg = params_of(Matrix::Bt2020, false, Transfer::Hlg);
  // No new upload is needed: the frame's textures stay in place, so a change of parameters can be
  // applied to the picture already there.
  ASSERT_EQ(passes_.convert_picture(context(), hlg, false, 0), S_OK);
  passes_.intermediate()->GetDesc(&d);
  EXPECT_EQ(d.Format, DXGI_FORMAT_R10G10B10A2_UNORM);
  ASSERT_TRUE(passes_.params().has_value());
  // The reported parameters are those of the latest conversion, not of the first one made from
  // this frame.
  EXPECT_EQ(*passes_.params(), hlg);

  const Frame bigger = random_frame(PixelFormat::P010, 41, 24, 5);
  ASSERT_HRESULT_SUCCEEDED(passes_.upload_frame(context(), bigger));
  ASSERT_EQ(passes_.convert_picture(context(), hlg, false, 0), S_OK);
  // One column more is enough to show that the intermediate follows the new frame's size even when
  // format and parameters stay the same.
  EXPECT_EQ(passes_.picture_width(), 41u);
}

TEST_F(ConversionPass, ShortBuffersAreRefusedAndNothingIsConvertedWithoutAFrame) {
  // Depends on passes_ not having received a frame yet. S_FALSE is compared exactly because it
  // would count as success.
  EXPECT_EQ(passes_.convert_picture(context(), ConvertParams{}, false, 0), S_FALSE);
  EXPECT_FALSE(passes_.params().has_value());
  EXPECT_EQ(passes_.intermediate(), nullptr);

  Frame frame = random_frame(PixelFormat::Nv12, 9, 5, 3);
  frame.data.pop_back();  // one byte of the chroma plane missing
  EXPECT_EQ(passes_.upload_frame(context(), frame), E_INVALIDARG);
  // The refused upload must leave nothing to convert, so the answer is the same as before the
  // first frame.
  EXPECT_EQ(passes_.convert_picture(context(), ConvertParams{}, false, 0), S_FALSE);

  // A frame too large for a texture is dropped as well.
  Frame huge = blank_frame(PixelFormat::Bgra, 20000, 1);
  // Direct3D 11 limits a 2D texture to 16384 texels a side, so a width of 20000 makes texture
  // creation fail even though the buffer itself is long enough.
  EXPECT_HRESULT_FAILED(passes_.upload_frame(context(), huge));
  EXPECT_EQ(passes_.convert_picture(context(), ConvertParams{}, false, 0), S_FALSE);
}

TEST_F(ConversionPass, AFailedUploadDoesNotLeaveTheOldTexturesToConvert) {
  ASSERT_HRESULT_SUCCEEDED(passes_.upload_frame(context(), random_frame(PixelFormat::Bgra, 8, 8, 1)));
  // Here a good frame is already in place. The failed upload has to discard it, since otherwise
  // the next conversion would show the old picture as if it were the new one.
  EXPECT_HRESULT_FAILED(passes_.upload_frame(context(), blank_frame(PixelFormat::Bgra, 20000, 1)));
  EXPECT_EQ(passes_.convert_picture(context(), ConvertParams{}, false, 0), S_FALSE);
}

TEST(ShaderCompile, AFailureIsReportedOnStandardError) {
  ComPtr<ID3DBlob> code;
  ::testing::internal::CaptureStderr();
  // The source names an undeclared identifier, which makes the compiler fail with a message of its
  // own.
  const HRESULT hr = compile_shader("float4 ps_scale() : SV_Target { return nothing_here; }", "ps_scale", "ps_4_0", code);
  // Ends the capture before the checks, so that anything printed from here on reaches the real
  // error stream.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_HRESULT_FAILED(hr);
  EXPECT_EQ(code, nullptr);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // "starts with" test.
  EXPECT_EQ(err.rfind("Shader: ", 0), 0u) << err;
  // The prefix and a newline alone are 9 characters; anything longer shows that the compiler's
  // message was passed on.
  EXPECT_GT(err.size(), std::string("Shader: \n").size()) << err;
}

TEST(ShaderCompile, EveryEntryPointCompilesStrictly) {
  // The list is kept by hand: an entry point added to the shader source is covered only once it is
  // added here with its profile.
  const char* const entries[][2] = {{"vs", "vs_4_0"},
                                    {"ps_nv12", "ps_4_0"},
                                    {"ps_nv12_progressive", "ps_4_0"},
                                    {"ps_yuy2", "ps_4_0"},
                                    {"ps_yuy2_progressive", "ps_4_0"},
                                    {"ps_uyvy", "ps_4_0"},
                                    {"ps_uyvy_progressive", "ps_4_0"},
                                    {"ps_bgra", "ps_4_0"},
                                    {"ps_bgra_progressive", "ps_4_0"},
                                    {"ps_scale", "ps_4_0"}};
  for (const auto& e : entries) {
    ComPtr<ID3DBlob> code;
    EXPECT_HRESULT_SUCCEEDED(compile_shader(shader_source(), e[0], e[1], code)) << e[0];
  }
}

// --- Scale pass --------------------------------------------------------------

class ScalePass : public GpuTest {
 protected:
  // The scale reference for every pixel of the rectangle at the target's origin.
  Worst against_reference(const test::Readback& out, const test::Readback& picture, const PictureRect& rect,
                          int output_mode, bool sharp, Transfer transfer, bool relative = false) {
    // The mips are computed on the CPU from level 0 of the readback, not read from the GPU, so the
    // driver's mip filter is part of what is compared.
    const std::vector<RgbImage> mips = mip_chain(to_image(picture));
    const float lod = scale_lod(static_cast<float>(picture.width), static_cast<float>(picture.height), rect.width,
                                rect.height, static_cast<uint32_t>(mips.size()));
    const ShaderConstants c =
        scale_constants(picture.width, picture.height, rect, lod, output_mode, sharp, transfer);
    return compare(
        out,
        [&](uint32_t x, uint32_t y) {
          // The half moves from the pixel's corner to its centre. At the origin with a width of
          // 36, pixel 0 gets u = 0.5 / 36. Since compare() visits the whole target, the rectangle
          // must cover it, or u and v leave the range 0 to 1.
          const float u = (static_cast<float>(x) + 0.5f - rect.x) / rect.width;
          const float v = (static_cast<float>(y) + 0.5f - rect.y) / rect.height;
          return reference_scale(mips, c, u, v);
        },
        relative);
  }
};

TEST_F(ScalePass, WithoutAPictureNothingIsDrawn) {
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const test::Readback out = scale(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{0, 0, 8, 8}, 0, false, grey);
  // No picture was converted, so the clear colour must survive: 0.5 * 255 = 127.5 is stored as
  // 128, and alpha as 255.
  for (size_t i = 0; i < out.bytes.size(); ++i) EXPECT_EQ(out.bytes[i], i % 4 == 3 ? 255 : 128) << i;
}

TEST_F(ScalePass, SameSizeReproducesTheSourceExactly) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 1920, 1080, 9));
  for (bool sharp : {false, true}) {
    // At equal size each sample falls on a texel centre, where both filters must give that texel
    // full weight. That is why the bytes are compared without tolerance.
    const test::Readback out = scale(1920, 1080, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{0, 0, 1920, 1080}, 0, sharp);
    EXPECT_EQ(out.bytes, picture.bytes) << "sharp " << sharp;
  }
}

TEST_F(ScalePass, HalfSizeSamplesMip1) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 1920, 1080, 10));
  const PictureRect rect{0, 0, 960, 540};
  const test::Readback out = scale(960, 540, DXGI_FORMAT_R8G8B8A8_UNORM, rect, 0, false);
  const test::Readback mip1 = intermediate_mip(1);
  // Halving both sides selects level 1 exactly, and its 960 x 540 texels line up with the output
  // pixels, so the output is a plain copy of that level.
  EXPECT_EQ(out.bytes, mip1.bytes);
  // The mips are the driver's own filter: a 2 x 2 mean up to its rounding.
  const Worst worst = against_reference(out, picture, rect, 0, false, Transfer::Sdr);
  EXPECT_LE(worst.error, 1.5f * kStep8) << describe(worst);
}

// The filters sample the intermediate bilinearly. The software rasteriser
// filters 8-bit textures in 8-bit fixed point, so the 8-bit intermediate is
// allowed two steps; the 10-bit one (drawn as is into a float target) shows
// the shader's arithmetic itself and is held to one.
struct FilterDepth {
  Transfer transfer;
  DXGI_FORMAT target;
  float tolerance;
};

class ScaleFilter : public ScalePass, public ::testing::WithParamInterface<FilterDepth> {
 protected:
  Worst scaled_against_reference(const test::Readback& picture, const PictureRect& rect, bool sharp) {
    // The target takes its size from the rectangle, so callers must pass whole-number sizes at the
    // origin for the two to coincide.
    const test::Readback out = scale(static_cast<uint32_t>(rect.width), static_cast<uint32_t>(rect.height),
                                     GetParam().target, rect, kOutputAsIs, sharp);
    // Kept so that a test can examine the same output further without drawing again. The next call
    // overwrites it.
    last_ = out;
    return against_reference(out, picture, rect, kOutputAsIs, sharp, GetParam().transfer);
  }
  test::Readback last_;
};

TEST_P(ScaleFilter, ShrinkingBy005PercentStillUsesCatmullRom) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 2001, 4, 11), GetParam().transfer);
  // Going from 2001 to 2000 columns, the sample point drifts by one texel across the row, from
  // almost on a texel centre to almost on the next. Near the middle it lies half a texel off, so
  // all horizontal filter phases occur.
  const Worst worst = scaled_against_reference(picture, PictureRect{0, 0, 2000, 4}, false);
  EXPECT_LE(worst.error, GetParam().tolerance) << describe(worst);
  // A plain bilinear sample would be told apart on this noise.
  const RgbImage source = to_image(picture);
  const Worst bilinear = compare(last_, [&](uint32_t x, uint32_t y) {
    return sample_linear(source, (static_cast<float>(x) + 0.5f) / 2000.0f, (static_cast<float>(y) + 0.5f) / 4.0f);
  });
  // Shows that the check above can tell the filters apart: a bilinear result would miss by more
  // than four times the tolerance somewhere on this noise.
  EXPECT_GT(bilinear.error, 4 * GetParam().tolerance);
}

TEST_P(ScaleFilter, CatmullRomInNineTapsMatchesTheSixteenTapFilter) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 24, 16, 12), GetParam().transfer);
  // 37 x 29 gives uneven factors and so many different sample phases, while 72 x 48 is exactly 3
  // times the source and repeats the same few.
  for (const PictureRect rect : {PictureRect{0, 0, 37, 29}, PictureRect{0, 0, 72, 48}}) {
    const Worst worst = scaled_against_reference(picture, rect, false);
    EXPECT_LE(worst.error, GetParam().tolerance) << rect.width << ": " << describe(worst);
  }
}

TEST_P(ScaleFilter, SharpPixelsAtFactor45BlendOnlyAtEdges) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 8, 6, 14), GetParam().transfer);
  const Worst worst = scaled_against_reference(picture, PictureRect{0, 0, 36, 27}, true);
  EXPECT_LE(worst.error, GetParam().tolerance) << describe(worst);
  // Along a row, an output pixel either copies a texel or straddles an edge.
  int copies = 0;
  for (uint32_t x = 0; x < 36; ++x) {
    const Rgb got = rgb_at(last_, x, 0);
    // Dividing the pixel centre by the factor 4.5 gives the texel beneath it: x = 3 gives 3.5 /
    // 4.5, texel 0, and x = 5 gives 5.5 / 4.5, texel 1. Pixel 4 is cut in half by the edge at 4.5.
    const Rgb texel = rgb_at(picture, static_cast<uint32_t>((static_cast<float>(x) + 0.5f) / 4.5f), 0);
    // The limit of 0.001 is about a quarter of an 8-bit step, so a pixel counts only if it is
    // practically a copy of its texel.
    copies += std::fabs(got.r - texel.r) < 1e-3f && std::fabs(got.g - texel.g) < 1e-3f &&
              std::fabs(got.b - texel.b) < 1e-3f;
  }
  // Eight texels have seven edges between them along the row. Allowing 8 blended pixels leaves
  // room for about one at each edge but not for a wider filter.
  EXPECT_GE(copies, 36 - 8);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScaleFilter,
                         ::testing::Values(FilterDepth{Transfer::Sdr, DXGI_FORMAT_R8G8B8A8_UNORM, 2 * kStep8},
                                           FilterDepth{Transfer::Pq, DXGI_FORMAT_R16G16B16A16_FLOAT, kStep8}));

TEST_F(ScalePass, SharpPixelsAtFactor4AreCleanBlocks) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 16, 12, 13));
  const test::Readback out = scale(64, 48, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{0, 0, 64, 48}, 0, true);
  int mismatches = 0;
  // Integer division maps output pixels 0 to 3 to texel 0, 4 to 7 to texel 1, and so on. The
  // factor is whole, so texel edges fall between output pixels and none may be blended.
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      mismatches += std::memcmp(out.texel(x, y), picture.texel(x / 4, y / 4), 4) != 0;
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ScalePass, OnlyTheRectangleIsDrawnAndTheTargetClipsIt) {
  const test::Readback picture = show_bgra(random_frame(PixelFormat::Bgra, 64, 16, 15));
  // Half of the rectangle lies left of the target.
  const test::Readback out = scale(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{-32, 0, 64, 16}, 0, false);
  int mismatches = 0;
  // The rectangle starts at -32 and has the picture's own size, so target column 0 shows picture
  // column 32. Clipping must cut the picture, not squeeze it into the visible part.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 32; ++x) mismatches += std::memcmp(out.texel(x, y), picture.texel(x + 32, y), 4) != 0;
  EXPECT_EQ(mismatches, 0);

  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const test::Readback framed = scale(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM, PictureRect{8, 4, 16, 8}, 0, false, grey);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // The right and bottom edges are exclusive: 8 + 16 = 24 and 4 + 8 = 12. Pixels outside must
      // still show the grey of the clear, 128.
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
      if (!inside) {
        EXPECT_EQ(framed.texel(x, y)[0], 128) << x << "," << y;
      }
    }
  }
}

// A P010 picture at full range, whose codes land exactly in the 10-bit
// intermediate: row 0 a grey ramp through the interesting levels, the rows
// below coloured.
Frame hdr_test_frame() {
  const uint32_t codes[] = {0, 64, 256, 520, 594, 700, 767, 769, 850, 1023};
  const uint32_t w = static_cast<uint32_t>(std::size(codes)), h = 4;
  Frame f = blank_frame(PixelFormat::P010, w, h);
  const size_t plane0 = frame_plane0_size(f.format, w, h);
  // Luma is the same in all four rows; what sets the rows apart is the chroma written below.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) put16(f, 2 * (y * w + x), codes[x] << 6);
  std::mt19937 rng(16);
  // Half the width rounded up, so an odd number of columns would still get a chroma pair for its
  // last one. Here 10 columns give 5.
  const uint32_t cw = w - w / 2;
  for (uint32_t j = 0; j < 2; ++j) {
    for (uint32_t i = 0; i < cw; ++i) {
      // The first chroma row is neutral, which makes picture row 0 pure grey. The second ranges
      // from 320 to 704 around 512, and the fixed seed makes it repeatable.
      const uint32_t cb = j == 0 ? 512 : 320 + rng() % 385, cr = j == 0 ? 512 : 320 + rng() % 385;
      // Cb and Cr are interleaved 16-bit words, so a pair takes 4 bytes and Cr follows 2 bytes
      // after Cb.
      put16(f, plane0 + 4 * (j * cw + i), cb << 6);
      put16(f, plane0 + 4 * (j * cw + i) + 2, cr << 6);
    }
  }
  return f;
}

TEST_F(ScalePass, HdrOutputModesMatchTheReference) {
  for (Transfer transfer : {Transfer::Pq, Transfer::Hlg}) {
    SCOPED_TRACE(transfer == Transfer::Pq ? "PQ" : "HLG");
    const test::Readback picture = convert(hdr_test_frame(), params_of(Matrix::Bt2020, true, transfer));
    ASSERT_EQ(picture.format, DXGI_FORMAT_R10G10B10A2_UNORM);
    const PictureRect rect{0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height)};
    // A float target keeps values that an 8-bit one would round or clip, which matters most for
    // the scRGB output further down, where reference white already lies above 1.
    const test::Readback sdr =
        scale(picture.width, picture.height, DXGI_FORMAT_R16G16B16A16_FLOAT, rect, kOutputHdrToSdr, false);
    Worst worst = against_reference(sdr, picture, rect, kOutputHdrToSdr, false, transfer);
    EXPECT_LE(worst.error, kStep8) << describe(worst);
    const test::Readback hdr =
        scale(picture.width, picture.height, DXGI_FORMAT_R16G16B16A16_FLOAT, rect, kOutputScRgb, false);
    // Half floats keep 11 significant bits.
    worst = against_reference(hdr, picture, rect, kOutputScRgb, false, transfer, true);
    // Half-float values are spaced about 0.001 apart relative to their size, so an absolute limit
    // would be too strict for bright pixels; the error is therefore taken relative to the pixel's
    // largest channel.
    EXPECT_LE(worst.error, 0.002f) << describe(worst);
  }
}

TEST_F(ScalePass, HdrLevelsOnSdrAndHdrDisplays) {
  const test::Readback picture = convert(hdr_test_frame(), params_of(Matrix::Bt2020, true, Transfer::Pq));
  const PictureRect rect{0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height)};
  const test::Readback sdr =
      scale(picture.width, picture.height, DXGI_FORMAT_R16G16B16A16_FLOAT, rect, kOutputHdrToSdr, false);
  const test::Readback hdr =
      scale(picture.width, picture.height, DXGI_FORMAT_R16G16B16A16_FLOAT, rect, kOutputScRgb, false);
  // Columns 3, 4 and 7 hold PQ codes 520 (0.508), 594 (203 nits), 769 (0.752).
  const Rgb hundred = rgb_at(hdr, 3, 0);
  // An scRGB value of 1 is 80 nits, so multiplying by 80 / 203 expresses the result in units of
  // reference white. PQ code 520 is close to 100 nits, and 100 / 203 is about 0.49. The row is
  // grey, so one channel is enough.
  EXPECT_NEAR(hundred.g * 80.0f / 203.0f, 0.49f, 0.01f);
  const Rgb white = rgb_at(hdr, 4, 0);
  // Reference white is 203 nits, and 203 / 80 = 2.54. Checking all three channels also shows that
  // the primaries conversion leaves white neutral.
  EXPECT_NEAR(white.r, 2.54f, 0.02f);
  EXPECT_NEAR(white.g, 2.54f, 0.02f);
  EXPECT_NEAR(white.b, 2.54f, 0.02f);
  const Rgb highlight = rgb_at(sdr, 7, 0);
  // A lower bound only: a highlight of roughly 1000 nits has to reach full SDR white, give or take
  // one step.
  EXPECT_GE(highlight.r, 1.0f - kStep8);
  EXPECT_GE(highlight.g, 1.0f - kStep8);
  EXPECT_GE(highlight.b, 1.0f - kStep8);
  // Black stays black in both.
  EXPECT_EQ(rgb_at(sdr, 0, 0).g, 0.0f);
  // The picture is full range, so code 0 is true black, and the result must be exactly zero rather
  // than merely close to it.
  EXPECT_EQ(rgb_at(hdr, 0, 0).g, 0.0f);

  // HLG at 75 % (column 6, code 767) is reference white as well.
  const test::Readback hlg_picture = convert(hdr_test_frame(), params_of(Matrix::Bt2020, true, Transfer::Hlg));
  // The rectangle of the PQ picture can be reused because both pictures come from the same test
  // frame and have the same size.
  const test::Readback hlg =
      scale(hlg_picture.width, hlg_picture.height, DXGI_FORMAT_R16G16B16A16_FLOAT, rect, kOutputScRgb, false);
  // 767 / 1023 is 0.7498, just under 75 %, so the expected level is again 203 / 80 = 2.54.
  EXPECT_NEAR(rgb_at(hlg, 6, 0).g, 2.54f, 0.03f);
}

}  // namespace
}  // namespace gh
