// The test source through the real capture thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/utf_win.h"
#include "capture/capture_thread_win.h"
#include "capture/device_list_win.h"
#include "capture/test_source.h"
#include "capture/test_source_win.h"
#include "driver/program_driver_win.h"
#include "support/colour_bars.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

// A PNG file of 8-bit RGBA pixels (rows top first), written by hand: stored
// (uncompressed) deflate blocks, so that the picture's bytes are plainly ours.
std::string png_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  // The CRC-32 of PNG chunks, worked out bit by bit. 0u - (crc & 1u) is all ones when the lowest
  // bit is set and zero otherwise, so it masks the polynomial without a branch. The register
  // starts as all ones and is inverted at the end.
  auto crc32 = [](const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length counts the data alone, while the CRC also covers the four letters of the type, so
  // even the empty IEND has a CRC to work out.
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc32(body));
  };
  std::string raw;  // each row after filter byte 0
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    // Rows are cut out of rgba without a check, so it must hold width x height x 4 bytes.
    // size_t{y} comes first to keep the product out of 32-bit arithmetic.
    raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t{y} * width * 4, size_t{width} * 4);
  }
  std::string z = "\x78\x01";
  // Adler-32 over the uncompressed bytes, filter bytes included: a is the running sum starting at
  // 1, b the sum of all values of a. It ends the zlib stream, with b in the upper half.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so it takes at most 65535 bytes: 70000 bytes would become
  // blocks of 65535 and 4465. The condition at == 0 runs the loop once for empty input, since the
  // stream needs a final block.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    // The length goes out low byte first and is repeated as its complement; a decoder rejects the
    // block when the two disagree.
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    if (last) break;
  }
  z += be32((b << 16) | a);
  // Bit depth 8, colour type 6 for RGBA, then zeros for compression, filter and interlacing. The
  // length 5 is passed because the string would otherwise end at the first zero byte.
  const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", "");
}

// Registers the test source as the extra device provider and runs it in a real capture thread. A
// test calls describe first, which points the environment variable at a JSON file, then start, and
// then reads status and frames out of shared.
class TestSource : public testing::Test {
 protected:
  void SetUp() override { set_extra_device_provider(test_source_devices); }
  void TearDown() override {
    // The thread is stopped before the variable and the provider are taken away and before the
    // folder with its files is deleted. capture is empty in tests that only list devices.
    if (capture) capture->stop();
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", nullptr);
    set_extra_device_provider(nullptr);
  }
  void describe(const std::string& json) {
    // The frame and picture files are written to this same folder, and the descriptions name them
    // without a path, so they have to be found beside the JSON file.
    const std::wstring path = folder.path() + L"\\quelle.json";
    ASSERT_TRUE(test::write_file(path, json));
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", path.c_str());
  }
  void start() {
    // The capture thread joins COM and starts Media Foundation itself.
    DWORD error = 0;
    capture = start_capture_thread(CaptureStart{shared, std::nullopt, {}, 60.0, Route::Automatic}, error);
    ASSERT_TRUE(capture.has_value());
  }
  // Waits until the state is no longer Starting or Opening.
  CaptureStatus settled_status() {
    // Gives up after 200 rounds of 20 ms, about 4 seconds, and returns the state as it is then, so
    // that the caller's own check reports it.
    for (int i = 0; i < 200; ++i) {
      CaptureStatus s = copy_status(*shared);
      if (s.state.kind != CaptureState::Kind::Starting && s.state.kind != CaptureState::Kind::Opening) return s;
      Sleep(20);
    }
    return copy_status(*shared);
  }

  // The first frame published after the start.
  std::optional<Frame> next_frame() {
    for (int i = 0; i < 100; ++i) {
      // The result of the wait is not looked at: what counts is whether a frame can be taken, and
      // a round without one simply waits again.
      shared->frame_ready->wait(100);
      if (auto f = take_frame(*shared)) return f;
    }
    return std::nullopt;
  }

  test::TempFolder folder;
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  std::optional<CaptureThreadHandle> capture;
};

TEST_F(TestSource, IsListedAfterTheRealDevicesWithItsName) {
  // x.yuv does not exist. Listing has to work from the description alone, without opening the
  // frames.
  describe(R"({"name": "Konsole", "file": "x.yuv", "format": "NV12", "width": 4, "height": 2})");
  const auto devices = enumerate_devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.back(), (CaptureDevice{"Konsole", "glasshound-testquelle"}));
}

TEST_F(TestSource, PlaysItsFramesLikeACard) {
  // Two 4 x 2 NV12 frames: 8 luma bytes and 4 chroma bytes each.
  std::string frames = std::string(8, '\x10') + std::string(4, '\x80') + std::string(8, '\xEB') + std::string(4, '\x80');
  ASSERT_TRUE(test::write_file(folder.path() + L"\\bars.yuv", frames));
  describe(R"({"file": "bars.yuv", "format": "NV12", "width": 4, "height": 2, "fps": 59.94, "matrix": "bt601"})");
  start();
  const CaptureStatus status = settled_status();
  ASSERT_EQ(status.state.kind, CaptureState::Kind::Running) << status.state.text;
  ASSERT_TRUE(status.device.has_value());
  EXPECT_EQ(status.device->name, "Testquelle");
  ASSERT_TRUE(status.format.has_value());
  EXPECT_EQ(status.format->rate_num, 60000u);
  EXPECT_EQ(status.format->rate_den, 1001u);
  EXPECT_EQ(status.formats.size(), 1u);
  ASSERT_TRUE(status.direct.has_value());
  EXPECT_EQ(status.direct->kind, DirectStatus::Kind::OtherCard);
  // The pictures are collected in a set because playback can begin at either frame. The loop ends
  // once both have been seen, or after 50 tries.
  std::set<std::string> seen;
  for (int i = 0; i < 50 && seen.size() < 2; ++i) {
    shared->frame_ready->wait(200);
    if (auto f = take_frame(*shared)) {
      EXPECT_EQ(f->format, PixelFormat::Nv12);
      EXPECT_EQ(f->color.matrix, Matrix::Bt601);
      EXPECT_GT(f->captured_at, 0);
      seen.insert(std::string(f->data.begin(), f->data.end()));
      recycle_buffer(*shared, std::move(f->data));
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{frames.substr(0, 12), frames.substr(12)}));
}

// Which frame shows depends on the time alone: frame k is due at k periods of
// the counter and arrives delay_ms later.
TEST_F(TestSource, TheFrameShownIsAFunctionOfTheTime) {
  std::string frames;
  for (char k = 0; k < 3; ++k) frames += std::string(12, static_cast<char>(0x20 + k));
  ASSERT_TRUE(test::write_file(folder.path() + L"\\drei.yuv", frames));
  describe(R"({"file": "drei.yuv", "format": "NV12", "width": 4, "height": 2, "fps": 10, "delay_ms": 30})");
  start();
  const int64_t period = perf_counter_frequency() / 10;
  const int64_t delay = perf_counter_frequency() * 30 / 1000;
  int seen = 0;
  for (int i = 0; i < 40 && seen < 4; ++i) {
    shared->frame_ready->wait(300);
    auto f = take_frame(*shared);
    if (!f) continue;
    ++seen;
    // For example, with a counter of 10 MHz the period is 1,000,000 and the delay 300,000. A frame
    // captured at 7,310,000 was due at period 7, so it shows picture (7 - 1) % 3 = 0, filled with
    // 0x20.
    const int64_t due = (f->captured_at - delay) / period;
    // The picture that began a period before it was due.
    EXPECT_EQ(f->data[0], 0x20 + (due - 1) % 3);
    const int64_t late = f->captured_at - due * period;
    EXPECT_GE(late, delay);
    // In the same example the frame is 310,000 late; from 800,000 on, half a period beyond the
    // delay, it would fail.
    EXPECT_LT(late, delay + period / 2);
    recycle_buffer(*shared, std::move(f->data));
  }
  EXPECT_EQ(seen, 4);
}

TEST_F(TestSource, ABrokenFileFailsWithTheReason) {
  // One byte more than a whole frame of 12. The failed status must still name the device, and its
  // text gives the file as the description spells it.
  ASSERT_TRUE(test::write_file(folder.path() + L"\\short.yuv", std::string(13, '\0')));
  describe(R"({"file": "short.yuv", "format": "NV12", "width": 4, "height": 2})");
  start();
  const CaptureStatus status = settled_status();
  EXPECT_EQ(status.state.kind, CaptureState::Kind::Failed);
  EXPECT_EQ(status.state.text, "Testquelle: short.yuv: the file holds no whole number of frames of 12 bytes");
  ASSERT_TRUE(status.device.has_value());
  EXPECT_EQ(status.device->link, "glasshound-testquelle");
}

TEST_F(TestSource, AnUnreadableDescriptionIsStillListed) {
  // The name cannot be read from broken JSON, so the device appears under the default name and the
  // parser's error comes out only when it is started.
  describe("{ not json");
  const auto devices = enumerate_devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.back().name, "Testquelle");
  start();
  EXPECT_EQ(settled_status().state, (CaptureState{CaptureState::Kind::Failed, "Testquelle: not a JSON object"}));
}

TEST_F(TestSource, PlaysTheTestCard) {
  describe(R"({"name": "Testbild", "pattern": "bars", "format": "NV12", "width": 320, "height": 180})");
  start();
  const CaptureStatus status = settled_status();
  ASSERT_EQ(status.state.kind, CaptureState::Kind::Running) << status.state.text;
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    auto f = next_frame();
    ASSERT_TRUE(f.has_value());
    ASSERT_EQ(f->data.size(), 320u * 180 * 3 / 2);
    // The white bar at 75 %, BT.709 limited: luma 180.
    EXPECT_EQ(f->data[10 * 320 + 10], 180);
    // The test card changes with each frame, so five frames must give five different pictures; a
    // repeated one would leave the set smaller.
    seen.insert(std::string(f->data.begin(), f->data.end()));
    recycle_buffer(*shared, std::move(f->data));
  }
  EXPECT_EQ(seen.size(), 5u);
}

// A PNG of known pixels delivered as a still: byte for byte in BGRA, and as
// the worked-out codes of 100 % bars in NV12.
TEST_F(TestSource, PlaysAStillPicture) {
  std::vector<uint8_t> rgba;
  for (uint32_t i = 0; i < 16 * 2; ++i) {
    // All four channels differ and vary from pixel to pixel without overflowing a byte. Alpha runs
    // from 200 to 231, so a decoder that dropped it or multiplied the colours by it would be
    // noticed.
    const uint8_t px[4] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3 + 1),
                           static_cast<uint8_t>(200 + i)};
    rgba.insert(rgba.end(), px, px + 4);
  }
  ASSERT_TRUE(test::write_file(folder.path() + L"\\bild.png", png_of(16, 2, rgba)));
  describe(R"({"image": "bild.png", "format": "BGRA", "width": 16, "height": 2})");
  start();
  ASSERT_EQ(settled_status().state.kind, CaptureState::Kind::Running) << settled_status().state.text;
  auto f = next_frame();
  ASSERT_TRUE(f.has_value());
  std::vector<uint8_t> bgra = rgba;
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  EXPECT_EQ(f->data, bgra);
}

TEST_F(TestSource, PlaysAStillPictureInAYuvLayout) {
  // The helper draws the bars in BGRA, which are swapped to RGBA for the PNG. The expected NV12
  // frame comes from the same helper, so the source's conversion has to match it byte for byte.
  const test::BarCase bars{"bars", PixelFormat::Bgra, Matrix::Bt601, false, Transfer::Sdr, 1.0f, {}};
  const Frame picture = test::colour_bars_frame(bars, 64, 4);
  std::vector<uint8_t> rgba = picture.data;
  for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  ASSERT_TRUE(test::write_file(folder.path() + L"\\balken.png", png_of(64, 4, rgba)));
  describe(R"({"image": "balken.png", "format": "NV12", "width": 64, "height": 4, "matrix": "bt601"})");
  start();
  ASSERT_EQ(settled_status().state.kind, CaptureState::Kind::Running) << settled_status().state.text;
  auto f = next_frame();
  ASSERT_TRUE(f.has_value());
  test::BarCase nv12 = bars;
  nv12.format = PixelFormat::Nv12;
  EXPECT_EQ(f->data, test::colour_bars_frame(nv12, 64, 4).data);
}

TEST_F(TestSource, ABadPatternOrPictureFailsWithTheReason) {
  ASSERT_TRUE(test::write_file(folder.path() + L"\\kaputt.png", "not a picture at all"));
  // A valid PNG of two white pixels, so that the size is the only thing wrong with it.
  ASSERT_TRUE(test::write_file(folder.path() + L"\\klein.png", png_of(2, 1, std::vector<uint8_t>(8, 255))));
  const struct {
    const char* json;
    const char* error;  // the start of the capture status's text
  } cases[] = {
      {R"({"pattern": "zebra", "format": "NV12", "width": 64, "height": 36})",
       "Testquelle: unknown pattern \"zebra\" (there is \"bars\")"},
      {R"({"image": "fehlt.png", "format": "NV12", "width": 64, "height": 36})", "Testquelle: fehlt.png: cannot open"},
      {R"({"image": "kaputt.png", "format": "NV12", "width": 64, "height": 36})",
       "Testquelle: kaputt.png: not a PNG picture (0x"},
      {R"({"image": "klein.png", "format": "NV12", "width": 64, "height": 36})",
       "Testquelle: klein.png: the picture is 2 x 1, not 64 x 36"},
  };
  for (const auto& c : cases) {
    describe(c.json);
    start();
    const CaptureStatus status = settled_status();
    EXPECT_EQ(status.state.kind, CaptureState::Kind::Failed) << c.json;
    // rfind from position 0 tests whether the text begins with c.error. That leaves open the
    // digits of the error code after "(0x".
    EXPECT_EQ(status.state.text.rfind(c.error, 0), 0u) << status.state.text;
    capture->stop();
    capture.reset();
    // Each case gets a CaptureShared of its own. In the old one the state is already Failed, and
    // settled_status could return it before the new thread has reported anything.
    shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  }
}

}  // namespace
}  // namespace gh
