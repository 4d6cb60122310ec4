// The whole program with the simulated card library next to it and the test
// source standing for the same card on the Windows route. The card's frames
// are mid-grey and the test source's dark, so the screen tells which route
// brings the picture. (Which words the panel shows for a route is the
// business of the overlay's own tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "support/fake_card_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kShowTimeoutMs = 8000;

int channel_of(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xffu); }
int darkest(uint32_t p) { return std::min({channel_of(p, 16), channel_of(p, 8), channel_of(p, 0)}); }
int brightest(uint32_t p) { return std::max({channel_of(p, 16), channel_of(p, 8), channel_of(p, 0)}); }

// Y 126 on the card: about 128 on the screen. Y 40 from the test source:
// about 28.
bool is_card_grey(uint32_t p) { return darkest(p) >= 100 && brightest(p) <= 160; }
bool is_source_dark(uint32_t p) { return darkest(p) >= 15 && brightest(p) <= 45; }
bool is_light(uint32_t p) { return darkest(p) >= 200; }

std::string grey_nv12(uint32_t w, uint32_t h, char y) {
  std::string frame(static_cast<size_t>(w) * h, y);
  frame.append(static_cast<size_t>(w) * h / 2, '\x80');
  return frame;
}

class DirectProgram {
 public:
  testing::AssertionResult start(const std::string& settings) {
    if (!write_settings_file(folder_.path(), settings)) return testing::AssertionFailure() << "no settings file";
    card_.write("karte.nv12", grey_nv12(128, 72, '\x7e'));
    card_.describe(fake_channel(
        R"([{"state": 3, "width": 128, "height": 72, "fps": 60, "nv12": "karte.nv12"}])"));
    if (!write_file(folder_.path() + L"\\quelle.yuv", grey_nv12(64, 36, '\x28')))
      return testing::AssertionFailure() << "no frames";
    const std::wstring source = folder_.path() + L"\\quelle.json";
    if (!write_file(source, R"({"name": "00-00 Pro Capture HDMI 4K", "link": ")" + json_escaped(kFakeCardLink) +
                                R"(", "file": "quelle.yuv", "format": "NV12", "width": 64, "height": 36})"))
      return testing::AssertionFailure() << "no test source";
    const EnvironmentChanges env{{L"LOCALAPPDATA", folder_.path()},
                                 {L"GLASSHOUND_TESTQUELLE", source},
                                 {L"GLASSHOUND_KARTE", card_.folder() + L"\\karte.json"}};
    run_ = ProgramRun::start(L"--lang en", env);
    if (!run_) return testing::AssertionFailure() << "program did not start";
    window_ = run_->wait_for_window(kMainWindowClass, kStartTimeoutMs);
    if (!window_ || !wait_for_visible(window_, kStartTimeoutMs)) return testing::AssertionFailure() << "no window";
    return testing::AssertionSuccess();
  }
  ~DirectProgram() {
    if (run_) {
      EXPECT_EQ(run_->close(window_, kStartTimeoutMs), std::optional<DWORD>(0));
    }
  }

  // The middle of the picture passes the test within the time.
  bool centre_becomes(bool (*test)(uint32_t), DWORD timeout_ms) const {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    do {
      if (auto s = capture_client(window_); s && test(s->at(s->width / 2, s->height / 2))) return true;
      Sleep(100);
    } while (GetTickCount64() < end);
    return false;
  }

  bool panel_shows(DWORD timeout_ms) const {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    do {
      if (auto s = capture_client(window_)) {
        int light = 0;
        for (int y = 0; y < s->height / 4; ++y)
          for (int x = 0; x < s->width / 2; ++x) light += is_light(s->at(x, y)) ? 1 : 0;
        if (light > 50) return true;
      }
      Sleep(100);
    } while (GetTickCount64() < end);
    return false;
  }

  HWND window() const { return window_; }

 private:
  TempFolder folder_;
  FakeCard card_;
  std::optional<ProgramRun> run_;
  HWND window_ = nullptr;
};

TEST(DirectRouteProgram, TheCardsPictureComesDirectWithThePanelOverIt) {
  DirectProgram program;
  ASSERT_TRUE(program.start(R"({"hint_shown": 5})"));
  ASSERT_TRUE(program.centre_becomes(is_card_grey, kShowTimeoutMs)) << "no picture from the card";
  PostMessageW(program.window(), WM_KEYDOWN, 'I', 0);
  EXPECT_TRUE(program.panel_shows(kShowTimeoutMs));
  Sleep(1500);  // past the route's first statistics
  EXPECT_TRUE(program.centre_becomes(is_card_grey, 1000)) << "the picture went";
}

TEST(DirectRouteProgram, SwitchedOffInTheSettingsTheWindowsRouteKeepsThePictureComing) {
  DirectProgram program;
  ASSERT_TRUE(program.start(R"({"hint_shown": 5, "direct": false})"));
  ASSERT_TRUE(program.centre_becomes(is_source_dark, kShowTimeoutMs)) << "no picture from the Windows route";
  PostMessageW(program.window(), WM_KEYDOWN, 'I', 0);
  EXPECT_TRUE(program.panel_shows(kShowTimeoutMs));
  Sleep(1500);
  EXPECT_TRUE(program.centre_becomes(is_source_dark, 1000)) << "the picture went";
  EXPECT_FALSE(program.centre_becomes(is_card_grey, 500));
}

}  // namespace
}  // namespace gh::test
