// The real program's keys held down, and a close that arrives while its menu
// is open: what ends up in the settings file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

// lParam of a key-down message: repeat count 1, and for a repeat bit 30 (the
// key was already down), as the keyboard sends them while a key is held.
constexpr LPARAM kPressed = 0x00000001;
constexpr LPARAM kHeld = 0x40000001;

class ProgramKeys : public testing::Test {
 protected:
  void SetUp() override { start(); }
  void start() {
    ASSERT_TRUE(write_settings_file(appdata.path(), R"({"hint_shown": 5, "volume": 0.5})"));
    run = ProgramRun::start(L"--lang de", {{L"LOCALAPPDATA", appdata.path()}});
    ASSERT_TRUE(run);
    window = run->wait_for_window(kMainWindowClass, 20000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_for_visible(window, 10000));
  }
  void TearDown() override {
    if (run) run->kill();
  }

  // A key held for three repeats, then let go.
  void hold(WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, kPressed);
    for (int i = 0; i < 3; ++i) PostMessageW(window, WM_KEYDOWN, key, kHeld);
  }

  Settings saved() const {
    return load_settings_from(appdata.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  }

  // The frameless window's client area is its whole window.
  bool frameless() const {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    return outer.right - outer.left == client.right && outer.bottom - outer.top == client.bottom;
  }

  TempFolder appdata;
  std::optional<ProgramRun> run;
  HWND window = nullptr;
};

// Holding T changes "always on top" once; holding the up arrow keeps
// stepping the volume, four steps of 5 % from 0.5.
TEST_F(ProgramKeys, AHeldKeyActsOnceOnlyTheVolumeKeysRepeat) {
  ASSERT_FALSE(frameless());
  hold('T');
  hold(VK_UP);
  // B last: once the window is frameless, every key before it has been handled.
  PostMessageW(window, WM_KEYDOWN, 'B', kPressed);
  ASSERT_TRUE(wait_until([&] { return frameless(); }, 10000, 20));
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  const Settings s = saved();
  EXPECT_TRUE(s.topmost);
  EXPECT_TRUE(s.borderless);
  EXPECT_FLOAT_EQ(s.volume, 0.7f);
}

// WM_CLOSE reaches the window while its menu is open and is handled inside
// the menu's own loop, which saves; the entry chosen right after it (the
// second, "always on top") must still reach the file. Whether the menu takes
// the Return before the close has hidden the window and ended the menu is up
// to the system's timing, so the scene is played until the menu took it once
// (a program that loses the choice never saves it, however often). On a busy
// machine the close can end the menu before the Return every time, so this
// one runs only when asked for (--gtest_also_run_disabled_tests); the saving
// itself is held by Shutdown.AChangeAfterTheCloseIsSavedAtTheEnd.
TEST_F(ProgramKeys, DISABLED_AChoiceMadeWhileTheCloseIsHandledInTheMenuIsSaved) {
  bool kept = false;
  for (int attempt = 0; attempt < 20 && !kept; ++attempt) {
    if (attempt > 0) {
      start();
      if (HasFatalFailure()) return;
    }
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    HWND popup = wait_for_popup(run->pid(), 20000);
    ASSERT_NE(popup, nullptr);
    PostMessageW(popup, WM_KEYDOWN, VK_HOME, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(run->wait_for_exit(20000), std::optional<DWORD>(0));
    kept = saved().topmost;
  }
  EXPECT_TRUE(kept) << "the choice made during the close never reached the file";
}

}  // namespace
}  // namespace gh::test
