// Screenshots of the real program: the S key with the test source running
// writes a PNG of the picture at the capture's own size into the Glasshound
// folder of the user's Pictures folder and shows a toast; without a card it
// shows the toast at once and writes nothing.
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "support/png_file_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kSaveTimeoutMs = 2000;  // per press of S
constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 576;

// The folder screenshots go to, found the way any program finds it.
std::wstring pictures_glasshound() {
  PWSTR pictures = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures))) folder = pictures;
  CoTaskMemFree(pictures);
  return folder + L"\\Glasshound";
}

std::set<std::wstring> names_in(const std::wstring& folder) {
  const std::vector<std::wstring> names = files_in(folder);
  return {names.begin(), names.end()};
}

// A file that appeared in the folder since before and reads as a whole PNG.
std::optional<DecodedPicture> wait_for_new_png(const std::wstring& folder, const std::set<std::wstring>& before) {
  const ULONGLONG end = GetTickCount64() + kSaveTimeoutMs;
  do {
    for (const std::wstring& n : files_in(folder)) {
      if (before.count(n)) continue;
      if (std::optional<DecodedPicture> png = read_png(folder + L"\\" + n)) return png;
    }
    Sleep(50);
  } while (GetTickCount64() < end);
  return std::nullopt;
}

// The toast is white text at the bottom over a picture that is nowhere light.
bool light(uint32_t bgra) {
  return std::min({(bgra >> 16) & 0xFFu, (bgra >> 8) & 0xFFu, bgra & 0xFFu}) >= 200;
}
int light_pixels_at_the_bottom(const ScreenPixels& s) {
  int n = 0;
  for (int y = std::max(0, s.height - 100); y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) n += light(s.at(x, y)) ? 1 : 0;
  return n;
}
bool toast_within(HWND window, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  do {
    if (auto s = capture_client(window); s && light_pixels_at_the_bottom(*s) > 50) return true;
    Sleep(50);
  } while (GetTickCount64() < end);
  return false;
}

// One run of the program with its own settings folder and, when frames are
// given, the test source playing them.
class Viewer {
 public:
  Viewer(const std::string& frames, const std::string& description) {
    if (!write_settings_file(folder_.path(), R"({"hint_shown": 5})")) return;
    EnvironmentChanges env{{L"LOCALAPPDATA", folder_.path()}, {L"GLASSHOUND_TESTQUELLE", std::nullopt}};
    if (!frames.empty()) {
      const std::wstring json = folder_.path() + L"\\quelle.json";
      if (!write_file(folder_.path() + L"\\frames.raw", frames) || !write_file(json, description)) return;
      env[L"GLASSHOUND_TESTQUELLE"] = json;
    }
    run_ = ProgramRun::start(L"--lang en", env);
    if (!run_) return;
    window_ = run_->wait_for_window(kMainWindowClass, kStartTimeoutMs);
    if (window_ && !wait_for_visible(window_, kStartTimeoutMs)) window_ = nullptr;
  }
  ~Viewer() {
    if (!run_) return;
    EXPECT_EQ(run_->close(window_), std::optional<DWORD>(0));
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  HWND window() const { return window_; }

 private:
  TempFolder folder_;
  std::optional<ProgramRun> run_;
  HWND window_ = nullptr;
};

void press_s(HWND window) {
  PostMessageW(window, WM_KEYDOWN, 'S', 0);
}

// A wide, low window, unlike the picture's shape.
bool make_wide(HWND window) {
  return SetWindowPos(window, nullptr, 0, 0, 1000, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

class ScreenshotProgram : public ::testing::Test {
 protected:
  void SetUp() override { com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override {
    if (com_) CoUninitialize();
  }
  // Presses S until a new PNG appears (the first presses may come before the
  // first frame is shown), then removes the files the presses made.
  std::optional<DecodedPicture> shoot(HWND window) {
    const std::set<std::wstring> before = names_in(folder_);
    std::optional<DecodedPicture> png;
    for (int attempt = 0; attempt < 8 && !png; ++attempt) {
      press_s(window);
      png = wait_for_new_png(folder_, before);
    }
    Sleep(200);  // a later press may still be saving
    for (const std::wstring& n : files_in(folder_))
      if (!before.count(n)) DeleteFileW((folder_ + L"\\" + n).c_str());
    return png;
  }

  bool com_ = false;
  const std::wstring folder_ = pictures_glasshound();
};

// Full-range BGRA is converted as it is, so the file must hold the source's
// own bytes; its pixels are 16:11, shown wider than they are stored.
TEST_F(ScreenshotProgram, TheSKeySavesThePictureAtItsOwnSizeAndShowsAToast) {
  std::string frame(size_t{4} * kWidth * kHeight, '\0');
  std::mt19937 rng(5);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i % 4 == 3 ? 255 : rng() % 120);
  Viewer viewer(frame + frame,
                R"({"file": "frames.raw", "format": "BGRA", "width": 720, "height": 576, "fps": 30,
                    "range": "full", "pixel_aspect": [16, 11]})");
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(make_wide(viewer.window()));
  const std::optional<DecodedPicture> png = shoot(viewer.window());
  ASSERT_TRUE(png) << "no new PNG in the Pictures folder's Glasshound folder";
  EXPECT_TRUE(toast_within(viewer.window(), 1500)) << "no toast";
  ASSERT_EQ(png->width, kWidth);
  ASSERT_EQ(png->height, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(png->pixel(x, y)[c], static_cast<uint8_t>(frame[(size_t{y} * kWidth + x) * 4 + c]))
            << x << ", " << y << " channel " << c;
}

// An HDR10 picture is saved as an SDR display shows it: PQ code 0 black,
// 130 (about 100 nits, half the reference white) at about 156 of 255 by the
// tone curve, 192 (about 1000 nits) white.
TEST_F(ScreenshotProgram, AnHdr10PictureIsSavedMappedForSdr) {
  const uint8_t codes[3] = {0, 130, 192};
  const double levels[3] = {0.0, 156.5, 255.0};
  const uint32_t width = 48, height = 16;
  std::string frame;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) frame.push_back(static_cast<char>(c == 3 ? 255 : codes[x / 16]));
  Viewer viewer(frame + frame,
                R"({"file": "frames.raw", "format": "BGRA", "width": 48, "height": 16, "fps": 30,
                    "range": "full", "hdr": "pq"})");
  ASSERT_NE(viewer.window(), nullptr);
  const std::optional<DecodedPicture> png = shoot(viewer.window());
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, width);
  ASSERT_EQ(png->height, height);
  for (uint32_t bar = 0; bar < 3; ++bar) {
    // The middle of each bar, away from the filter's reach across bar edges.
    for (uint32_t x = bar * 16 + 3; x < bar * 16 + 13; ++x)
      for (uint32_t c = 0; c < 3; ++c) ASSERT_NEAR(png->pixel(x, 8)[c], levels[bar], 1.0) << "bar " << bar;
  }
}

TEST_F(ScreenshotProgram, WithoutACardTheFailureToastComesAtOnce) {
  Viewer viewer("", "");
  ASSERT_NE(viewer.window(), nullptr);
  // Let the start settle, then only the toast may bring light to the bottom.
  Sleep(1500);
  const std::optional<ScreenPixels> before = capture_client(viewer.window());
  ASSERT_TRUE(before);
  ASSERT_EQ(light_pixels_at_the_bottom(*before), 0);
  const std::set<std::wstring> files_before = names_in(folder_);
  press_s(viewer.window());
  EXPECT_TRUE(toast_within(viewer.window(), 1000)) << "no toast within a second";
  EXPECT_EQ(names_in(folder_), files_before) << "a file was written without a picture";
}

}  // namespace
}  // namespace gh::test
