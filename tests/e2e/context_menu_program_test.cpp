// The right-click menu of the real program, opened with a right click and
// answered with keys, as a user would. (Another process cannot read a menu's
// texts, but it can find the popup and steer it by keyboard.)
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

// The program's visible popup menu window, waiting for it.
HWND wait_for_popup(DWORD pid, DWORD timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (HWND popup = find_window(pid, L"#32768"); popup && IsWindowVisible(popup)) return popup;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

class ProgramMenu : public testing::Test {
 protected:
  void SetUp() override {
    // Two 640 × 360 NV12 frames.
    ASSERT_TRUE(write_file(folder.path() + L"\\bars.yuv", std::string(2 * (640 * 360 * 3 / 2), '\x50')));
    description = folder.path() + L"\\quelle.json";
    ASSERT_TRUE(write_file(description, R"({"file": "bars.yuv", "format": "NV12", "width": 640, "height": 360})"));
    run = ProgramRun::start(L"", {{L"LOCALAPPDATA", folder.path()}, {L"GLASSHOUND_TESTQUELLE", description}});
    ASSERT_TRUE(run);
    window = run->wait_for_window(kMainWindowClass, 20000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_for_title(window, L"Testquelle \u2013 Glasshound", 10000));
  }
  void TearDown() override {
    if (run) run->kill();
  }

  // Right click, then the keys to the popup; false when no popup appeared.
  bool choose(std::initializer_list<WPARAM> keys, POINT* popup_at = nullptr) {
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    HWND popup = wait_for_popup(run->pid(), 5000);
    if (!popup) return false;
    if (popup_at) {
      RECT r{};
      GetWindowRect(popup, &r);
      *popup_at = POINT{r.left, r.top};
    }
    for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
    return true;
  }

  static SIZE client_size(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return SIZE{r.right, r.bottom};
  }

  TempFolder folder;
  std::wstring description;
  std::optional<ProgramRun> run;
  HWND window = nullptr;
};

TEST_F(ProgramMenu, OpensAtTheCursorAndItsEntriesTakeEffect) {
  SetCursorPos(300, 200);
  POINT at{};
  // Second entry: always on top.
  ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_RETURN}, &at));
  EXPECT_EQ(at.x, 300);
  EXPECT_EQ(at.y, 200);
  for (int i = 0; i < 100 && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST); ++i) Sleep(20);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // "Fenstergröße" (the eleventh entry) › "Originalgröße (100 %)": the
  // client area becomes the picture's 640 × 360. The format is in use once
  // the first frame has arrived; until then the submenu is disabled.
  bool sized = false;
  for (int attempt = 0; attempt < 10 && !sized; ++attempt) {
    ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
                        VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
    for (int i = 0; i < 25 && !sized; ++i) {
      Sleep(20);
      const SIZE c = client_size(window);
      sized = c.cx == 640 && c.cy == 360;
    }
    // Not yet: close what is still open and try again.
    for (int i = 0; i < 10 && !sized; ++i) {
      HWND popup = find_window(run->pid(), L"#32768");
      if (!popup || !IsWindowVisible(popup)) break;
      PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      Sleep(50);
    }
  }
  EXPECT_TRUE(sized) << client_size(window).cx << " x " << client_size(window).cy;

  // The last entry quits through the ordinary close, which saves.
  ASSERT_TRUE(choose({VK_END, VK_RETURN}));
  EXPECT_EQ(run->wait_for_exit(20000), std::optional<DWORD>(0));
  const Settings saved = load_settings_from(folder.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  EXPECT_TRUE(saved.topmost);
}

}  // namespace
}  // namespace gh::test
