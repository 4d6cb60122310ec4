// The test source through the real capture thread.
#include <gtest/gtest.h>

#include <set>

#include "app/clock.h"
#include "app/utf_win.h"
#include "capture/capture_thread_win.h"
#include "capture/device_list_win.h"
#include "capture/test_source.h"
#include "capture/test_source_win.h"
#include "driver/program_driver_win.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

class TestSource : public testing::Test {
 protected:
  void SetUp() override { set_extra_device_provider(test_source_devices); }
  void TearDown() override {
    if (capture) capture->stop();
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", nullptr);
    set_extra_device_provider(nullptr);
  }
  void describe(const std::string& json) {
    const std::wstring path = folder.path() + L"\\quelle.json";
    ASSERT_TRUE(test::write_file(path, json));
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", path.c_str());
  }
  void start() {
    DWORD error = 0;
    capture = start_capture_thread(CaptureStart{shared, std::nullopt, {}, 60.0, Route::Automatic}, error);
    ASSERT_TRUE(capture.has_value());
  }
  // Waits until the state is no longer Starting or Opening.
  CaptureStatus settled_status() {
    for (int i = 0; i < 200; ++i) {
      CaptureStatus s = copy_status(*shared);
      if (s.state.kind != CaptureState::Kind::Starting && s.state.kind != CaptureState::Kind::Opening) return s;
      Sleep(20);
    }
    return copy_status(*shared);
  }

  test::TempFolder folder;
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  std::optional<CaptureThreadHandle> capture;
};

TEST_F(TestSource, IsListedAfterTheRealDevicesWithItsName) {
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
    const int64_t due = (f->captured_at - delay) / period;
    // The picture that began a period before it was due.
    EXPECT_EQ(f->data[0], 0x20 + (due - 1) % 3);
    const int64_t late = f->captured_at - due * period;
    EXPECT_GE(late, delay);
    EXPECT_LT(late, delay + period / 2);
    recycle_buffer(*shared, std::move(f->data));
  }
  EXPECT_EQ(seen, 4);
}

TEST_F(TestSource, ABrokenFileFailsWithTheReason) {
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
  describe("{ not json");
  const auto devices = enumerate_devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.back().name, "Testquelle");
  start();
  EXPECT_EQ(settled_status().state, (CaptureState{CaptureState::Kind::Failed, "Testquelle: not a JSON object"}));
}

}  // namespace
}  // namespace gh
