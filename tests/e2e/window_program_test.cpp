// The window of the real program: how it starts from its settings file and
// how it goes into full screen and back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "settings/settings_file_win.h"

namespace gh::test {
namespace {

// A window that was maximised when the program ended comes back maximised,
// framed or frameless, with the default placement or a saved one, and stays
// so in the file.
TEST(WindowStart, MaximisedComesBackMaximised) {
  struct Case {
    const char* what;
    const char* json;
  } cases[] = {
      {"framed", R"({"maximized": true})"},
      {"frameless", R"({"maximized": true, "borderless": true})"},
      {"framed, saved rectangle", R"({"maximized": true, "window": [200, 150, 800, 450]})"},
      {"frameless, saved rectangle", R"({"maximized": true, "borderless": true, "window": [200, 150, 800, 450]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder appdata;
    ASSERT_TRUE(write_settings_file(appdata.path(), c.json));
    auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", appdata.path()}});
    ASSERT_TRUE(run);
    HWND window = run->wait_for_window(kMainWindowClass, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_for_visible(window, 10000));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
    const Settings saved = load_settings_from(appdata.path() + L"\\com.glasshound.viewer\\einstellungen.json");
    EXPECT_TRUE(saved.maximized);
  }
}

// Waits until the predicate holds; false after the timeout.
template <typename Predicate>
bool wait_until(Predicate holds, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  do {
    if (holds()) return true;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

std::array<LONG, 4> window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

// Alt+Enter as the keyboard queues it, once the render thread shows its
// picture (so its swap chain is on the window): twice brings the window back
// to its rectangle, and that rectangle is what the file keeps.
TEST(WindowFullScreen, AltEnterTwiceComesBackToTheSavedRectangle) {
  TempFolder appdata;
  ASSERT_TRUE(write_settings_file(appdata.path(), R"({"hint_shown": 5, "window": [200, 150, 800, 450]})"));
  auto run = ProgramRun::start(L"--lang en", {{L"LOCALAPPDATA", appdata.path()}});
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(wait_for_visible(window, 10000));
  // Without a card the middle shows a light state text once a frame is presented.
  const bool drawn = wait_until(
      [&] {
        const auto shot = capture_client(window);
        if (!shot) return false;
        int light = 0;
        for (uint32_t p : shot->bgra) light += ((p & 0xFF) > 0x80) ? 1 : 0;
        return light > 50;
      },
      20000);
  ASSERT_TRUE(drawn) << "the picture was never drawn";
  const std::array<LONG, 4> framed{200, 150, 1000, 600};
  ASSERT_EQ(window_rect(window), framed);
  const auto popup = [&] { return (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) != 0; };

  // Repeat count 1, the scan code of Enter, the Alt bit (29).
  ASSERT_TRUE(PostMessageW(window, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001));
  EXPECT_TRUE(wait_until(popup, 10000)) << "no full screen";
  ASSERT_TRUE(PostMessageW(window, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001));
  EXPECT_TRUE(wait_until([&] { return !popup() && window_rect(window) == framed; }, 10000))
      << "now at " << testing::PrintToString(window_rect(window));
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  const Settings saved = load_settings_from(appdata.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  ASSERT_TRUE(saved.window.has_value());
  EXPECT_EQ(*saved.window, (std::array<int32_t, 4>{200, 150, 800, 450}));
  EXPECT_FALSE(saved.fullscreen);
}

}  // namespace
}  // namespace gh::test
