/*
 * Checks that capture_screenshot turns the picture last converted by the render passes into BGRA
 * bytes and hands them to a start callback. A test that needs a picture first uploads and converts
 * a synthetic frame through show(), then calls capture(), which keeps whatever the callback
 * received. The expected bytes come from the source frame, from the intermediate texture read back
 * directly, or from levels worked out by hand. A reply window records the messages sent, so tests
 * can also tell who reports an outcome and when nobody does.
 */
#include "render/screenshot_readback_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/render_thread_win.h"
#include "render/shader_constants.h"
#include "render/shader_reference.h"
#include "support/d3d_test_device_win.h"
#include "support/picture_passes_test_win.h"
#include "support/screenshot_reply_window_win.h"
#include "support/test_frames.h"

namespace gh {
namespace {

// A BGRA frame of noise, every pixel opaque.
Frame noise_bgra(uint32_t width, uint32_t height, uint32_t seed) {
  Frame f = test::blank_frame(PixelFormat::Bgra, width, height);
  std::mt19937 rng(seed);
  // Bytes 3, 7, 11 and so on are alpha and stay 255 without drawing from the generator. The others
  // take the low 8 bits of a draw, so a given seed always yields the same frame.
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(rng());
  return f;
}

Frame flat_bgra(uint32_t width, uint32_t height, uint8_t level) {
  Frame f = test::blank_frame(PixelFormat::Bgra, width, height);
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = i % 4 == 3 ? 255 : level;
  return f;
}

ConvertParams full_range(Transfer transfer) {
  ConvertParams p;
  p.matrix = Matrix::Bt709;
  p.full_range = true;
  p.transfer = transfer;
  return p;
}

class ScreenshotReadback : public test::PicturePassesTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here to stop this one as well.
    ASSERT_NO_FATAL_FAILURE(PicturePassesTest::SetUp());
    ASSERT_NE(window_.get(), nullptr);
  }

  // Must run before capture() in any test that expects pixels. It returns void because the ASSERT
  // macros cannot be used in a function that returns a value.
  void show(const Frame& frame, const ConvertParams& params) {
    ASSERT_HRESULT_SUCCEEDED(passes_.upload_frame(context(), frame));
    ASSERT_EQ(passes_.convert_picture(context(), params, false, 0), S_OK);
  }

  // Reads the converted picture before any screenshot step, giving tests a reference that doesn't
  // depend on capture_screenshot. It returns a value, hence EXPECT rather than ASSERT.
  test::Readback intermediate() {
    test::Readback rb;
    EXPECT_HRESULT_SUCCEEDED(test::read_texture(device(), context(), passes_.intermediate(), 0, rb));
    return rb;
  }

  // capture_screenshot with a start that keeps what it was given.
  std::optional<ScreenshotPixels> capture(bool started = true) {
    // Stays empty if the callback is never called, which is how tests recognise that no worker was
    // asked for.
    std::optional<ScreenshotPixels> given;
    int calls = 0;
    capture_screenshot(device(), context(), passes_, window_.get(), [&](ScreenshotPixels shot) {
      ++calls;
      given = std::move(shot);
      return started;
    });
    // Zero calls is legitimate when there is no picture; a second call would overwrite the first
    // result unnoticed.
    EXPECT_LE(calls, 1);
    return given;
  }

  test::ReplyWindow window_;
};

TEST_F(ScreenshotReadback, WithoutAPictureTheWindowHearsOfTheFailureAtOnce) {
  EXPECT_FALSE(capture().has_value()) << "no worker without pixels";
  // Exactly one reply is expected, and its value is 0.
  EXPECT_EQ(window_.take_replies(), std::vector<WPARAM>{0});
}

TEST_F(ScreenshotReadback, AFullRangeBgraPictureComesBackByteForByte) {
  // An odd width, so that a driver's padded row pitch would show.
  const Frame frame = noise_bgra(37, 23, 7);
  show(frame, full_range(Transfer::Sdr));
  const std::optional<ScreenshotPixels> shot = capture();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 37u);
  EXPECT_EQ(shot->height, 23u);
  EXPECT_EQ(shot->window, window_.get());
  ASSERT_EQ(shot->bgra.size(), frame.data.size());
  for (size_t i = 0; i < frame.data.size(); ++i) ASSERT_EQ(shot->bgra[i], frame.data[i]) << "byte " << i;
  EXPECT_TRUE(window_.take_replies().empty()) << "the worker replies, not the render thread";
}

// 720 x 576 with a pixel aspect of 16:11 and a forced 16:9 shape is shown
// wide, but saved at its own size: the converted picture pixel for pixel.
TEST_F(ScreenshotReadback, APictureIsReadAtItsOwnSizeWhateverItsShape) {
  Frame frame = test::blank_frame(PixelFormat::Nv12, 720, 576);
  std::mt19937 rng(3);
  // Values run from 64 to 191, well inside the nominal 16 to 235 of video luma.
  for (uint8_t& b : frame.data) b = static_cast<uint8_t>(64 + rng() % 128);
  ConvertParams params;
  params.matrix = Matrix::Bt601;
  params.pixel_aspect_num = 16;
  params.pixel_aspect_den = 11;
  params.aspect = AspectChoice::Wide;
  show(frame, params);
  const test::Readback converted = intermediate();
  ASSERT_EQ(converted.format, DXGI_FORMAT_R8G8B8A8_UNORM);
  const std::optional<ScreenshotPixels> shot = capture();
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 720u);
  ASSERT_EQ(shot->height, 576u);
  // Checked before the loop so that the raw pointer arithmetic below stays inside the buffer.
  ASSERT_EQ(shot->bgra.size(), size_t{720} * 576 * 4);
  for (uint32_t y = 0; y < 576; ++y) {
    for (uint32_t x = 0; x < 720; ++x) {
      const uint8_t* rgba = converted.texel(x, y);
      // Rows are packed without padding: pixel (10, 2) starts at (2 * 720 + 10) * 4 = byte 5800.
      const uint8_t* bgra = shot->bgra.data() + (size_t{y} * 720 + x) * 4;
      // The texture stores red first and the screenshot blue first, so channels 0 and 2 swap
      // places.
      ASSERT_EQ(bgra[0], rgba[2]) << x << ", " << y;
      ASSERT_EQ(bgra[1], rgba[1]) << x << ", " << y;
      ASSERT_EQ(bgra[2], rgba[0]) << x << ", " << y;
      ASSERT_EQ(bgra[3], 255) << x << ", " << y;
    }
  }
}

// HDR pictures are mapped as for an SDR display: each pixel is the output
// stage of the scale pass applied to the 10-bit converted picture.
TEST_F(ScreenshotReadback, HdrPicturesAreMappedForAnSdrDisplay) {
  for (Transfer transfer : {Transfer::Pq, Transfer::Hlg}) {
    SCOPED_TRACE(transfer == Transfer::Pq ? "PQ" : "HLG");
    show(noise_bgra(29, 17, 11), full_range(transfer));
    const test::Readback converted = intermediate();
    ASSERT_EQ(converted.format, DXGI_FORMAT_R10G10B10A2_UNORM);
    const std::optional<ScreenshotPixels> shot = capture();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 29u);
    ASSERT_EQ(shot->height, 17u);
    // Source size and target rectangle are both 29 x 17, so pixels map one to one and the output
    // stage can be compared pixel by pixel.
    const ShaderConstants c = scale_constants(29, 17, PictureRect{0, 0, 29, 17}, 0.0f, 1, false, transfer);
    int worst = 0;
    for (uint32_t y = 0; y < 17; ++y) {
      for (uint32_t x = 0; x < 29; ++x) {
        float v[4];
        converted.rgba(x, y, v);
        const Rgb want = output(Rgb{v[0], v[1], v[2]}, c);
        const uint8_t* got = shot->bgra.data() + (size_t{y} * 29 + x) * 4;
        // Listed blue first to match the byte order of got; alpha is not compared.
        const float channels[3] = {want.b, want.g, want.r};
        for (int i = 0; i < 3; ++i)
          worst = std::max(worst, std::abs(got[i] - static_cast<int>(std::lround(channels[i] * 255.0f))));
      }
    }
    // One step of slack covers rounding differences between the shader and the CPU reference: 0.5
    // * 255 = 127.5 rounds to 128 here, and a shader result of 127 still passes.
    EXPECT_LE(worst, 1);
  }
}

// Worked out by hand from ST 2084 and the tone curve with its white point at
// 1000 nits: code 0 is black, code 130 (about 102 nits, half of reference
// white) comes out at about 156.5, code 192 (about 1008 nits) is white.
TEST_F(ScreenshotReadback, Pq100And1000NitsLandWhereTheToneCurvePutsThem) {
  struct Case {
    uint8_t code;
    double level;
  };
  // Each code is a fraction of 255, so 130 is a PQ signal of about 0.51. With the tolerance of 1.0
  // below, the expected 156.5 accepts 156 or 157.
  const Case cases[] = {{0, 0.0}, {130, 156.5}, {192, 255.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    show(flat_bgra(8, 4, c.code), full_range(Transfer::Pq));
    const std::optional<ScreenshotPixels> shot = capture();
    ASSERT_TRUE(shot);
    for (size_t i = 0; i < shot->bgra.size(); ++i) {
      // Alpha is not tone mapped and would not match the grey level.
      if (i % 4 == 3) continue;
      ASSERT_NEAR(shot->bgra[i], c.level, 1.0) << "byte " << i;
    }
  }
}

TEST_F(ScreenshotReadback, AWorkerThatCannotStartDropsTheScreenshot) {
  show(flat_bgra(4, 4, 50), full_range(Transfer::Sdr));
  // The callback does receive the pixels and then returns false. Unlike the case without a
  // picture, no reply is expected from capture_screenshot.
  EXPECT_TRUE(capture(false).has_value());
  EXPECT_TRUE(window_.take_replies().empty());
}

}  // namespace
}  // namespace gh
