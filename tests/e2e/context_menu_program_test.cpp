// The right-click menu of the real program, opened with a right click and
// answered with keys, as a user would. (Another process cannot read a menu's
// texts, but it can find the popup and steer it by keyboard.)
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "settings/settings_file_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

class ProgramMenu : public testing::Test {
 protected:
  void SetUp() override {
    // Two 640 × 360 NV12 frames.
    ASSERT_TRUE(
        write_file(folder.path() + L"\\bars.yuv", std::string(2 * (640 * 360 * 3 / 2), '\x50')));
    description = folder.path() + L"\\quelle.json";
    ASSERT_TRUE(write_file(
        description, R"({"file": "bars.yuv", "format": "NV12", "width": 640, "height": 360})"));
    run = ProgramRun::start(
        L"--lang de", {{L"LOCALAPPDATA", folder.path()}, {L"GLASSHOUND_TESTQUELLE", description}});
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
    // The menu of an earlier choice must be gone, so that the keys reach the new one.
    for (int i = 0; i < 100 && !visible_popups(run->pid()).empty(); ++i) Sleep(20);
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    HWND popup = wait_for_popup(run->pid(), 20000);
    if (!popup) return false;
    if (popup_at) {
      RECT r{};
      GetWindowRect(popup, &r);
      *popup_at = POINT{r.left, r.top};
    }
    for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
    return true;
  }

  // Waits until the menu has closed and the program has carried out the
  // chosen command: a sent message is only answered once its thread reads
  // messages again.
  void settle() {
    for (int i = 0; i < 100 && !visible_popups(run->pid()).empty(); ++i) Sleep(20);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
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
  // Away from where the in-process window tests look at the screen.
  SetCursorPos(1000, 250);
  POINT at{};
  const auto topmost = [&] { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  // Second entry: always on top, and once more to leave it again.
  for (bool on : {true, false}) {
    ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_RETURN}, &at));
    EXPECT_EQ(at.x, 1000);
    EXPECT_EQ(at.y, 250);
    settle();
    EXPECT_EQ(topmost(), on);
  }

  // "Fenstergröße" (the twelfth entry) › "Originalgröße (100 %)": the
  // client area becomes the picture's 640 × 360. (The test source's format
  // is in use as soon as the card is named in the title.)
  ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
                      VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
  settle();
  EXPECT_EQ(client_size(window).cx, 640);
  EXPECT_EQ(client_size(window).cy, 360);

  // The last entry quits through the ordinary close, which saves the window.
  RECT outer{};
  GetWindowRect(window, &outer);
  ASSERT_TRUE(choose({VK_END, VK_RETURN}));
  EXPECT_EQ(run->wait_for_exit(20000), std::optional<DWORD>(0));
  const Settings saved =
      load_settings_from(folder.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  ASSERT_TRUE(saved.window);
  EXPECT_EQ((*saved.window)[2], outer.right - outer.left);
  EXPECT_EQ((*saved.window)[3], outer.bottom - outer.top);
}

// The dialog's control rectangle in its client coordinates.
RECT child_rect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(ProgramMenu, NamingTheCardFromTheMenu) {
  // "Videoquelle" (the ninth entry) › its last entry, "Dieser Karte einen Namen geben …".
  ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
                      VK_DOWN, VK_RIGHT, VK_END, VK_RETURN}));
  HWND dialog = run->wait_for_window(L"EingabeFenster", 5000);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_for_visible(dialog, 5000));
  EXPECT_EQ(window_text(dialog), L"Name f\u00FCr die Karte");
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 440);
  EXPECT_EQ(client.bottom, 132);
  const RECT field = child_rect(dialog, 100);
  EXPECT_EQ(field.left, 14);
  EXPECT_EQ(field.top, 52);
  EXPECT_EQ(field.right - field.left, 412);
  EXPECT_EQ(field.bottom - field.top, 26);
  const RECT ok = child_rect(dialog, IDOK);
  EXPECT_EQ(ok.left, 232);
  EXPECT_EQ(ok.top, 92);
  RECT main{}, outer{};
  GetWindowRect(window, &main);
  GetWindowRect(dialog, &outer);
  EXPECT_EQ(outer.left, main.left + ((main.right - main.left) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, main.top + ((main.bottom - main.top) - (outer.bottom - outer.top)) / 3);
  EXPECT_FALSE(IsWindowEnabled(window));

  HWND name = GetDlgItem(dialog, 100);
  for (wchar_t c : std::wstring(L" PS5 ")) PostMessageW(name, WM_CHAR, c, 0);
  PostMessageW(name, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(wait_for_title(window, L"PS5 (Testquelle) \u2013 Glasshound", 5000))
      << testing::PrintToString(window_text(window));
  EXPECT_TRUE(IsWindowEnabled(window));

  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  const Settings saved =
      load_settings_from(folder.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  ASSERT_EQ(saved.devices.size(), 1u);
  EXPECT_EQ(saved.devices.begin()->second.name, std::optional<std::string>("PS5"));
}

// Whether a pixel is black (the bars around a picture).
bool black(uint32_t bgra) {
  return (bgra & 0xFFFFFF) == 0;
}

// Reads the screen until the check holds or the time is up. The window is
// raised above the windows of tests running at the same time each round.
bool poll_screen(HWND window, const std::function<bool(const ScreenPixels&)>& check) {
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  for (int i = 0; i < 100; ++i) {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kOrderOnly);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kOrderOnly);
    if (auto pixels = capture_client(window); pixels && check(*pixels)) return true;
    Sleep(50);
  }
  return false;
}

TEST_F(ProgramMenu, FormatAndAspectChoicesReachTheCardAndThePicture) {
  // The default window is 16:9 like the picture: no bars at the sides.
  const auto side_bars = [](const ScreenPixels& p) {
    return black(p.at(p.width / 20, p.height / 2)) && !black(p.at(p.width / 2, p.height / 2));
  };
  const auto no_bars = [](const ScreenPixels& p) {
    return !black(p.at(p.width / 20, p.height / 2)) && !black(p.at(p.width / 2, p.height / 2));
  };
  ASSERT_TRUE(poll_screen(window, no_bars));

  // "Bild" › "Seitenverhältnis" › "4:3 (ältere Konsolen)": bars left and right.
  ASSERT_TRUE(
      choose({VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
              VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}));
  settle();
  EXPECT_TRUE(poll_screen(window, side_bars));

  // "Format" › its only format, 640 × 360 at 60 Hz, fixed for this card.
  ASSERT_TRUE(choose({VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN,
                      VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
  settle();
  // The card is opened again in that format and the picture comes back.
  EXPECT_TRUE(poll_screen(window, side_bars));

  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  const Settings saved =
      load_settings_from(folder.path() + L"\\com.glasshound.viewer\\einstellungen.json");
  ASSERT_EQ(saved.devices.count("glasshound-testquelle"), 1u);
  const DeviceSettings& card = saved.devices.at("glasshound-testquelle");
  EXPECT_EQ(card.aspect, AspectChoice::Classic);
  ASSERT_TRUE(card.mode);
  EXPECT_EQ(card.mode->width, 640u);
  EXPECT_EQ(card.mode->height, 360u);
  EXPECT_NEAR(card.mode->fps, 60.0, 1e-9);
  EXPECT_EQ(card.mode->format, "NV12");
}

}  // namespace
}  // namespace gh::test
