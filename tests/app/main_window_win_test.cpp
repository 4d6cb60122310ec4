// A real CaptureVorschauFenster window in this process, driven with real
// messages; the shared records show what each input did.
#include <gtest/gtest.h>

#include "app/main_window_win.h"
#include "app/window_actions_win.h"
#include "app/window_modes_win.h"
#include "render/render_thread_win.h"
#include "render/renderer_win.h"
#include "support/main_window_test_win.h"
#include "ui/language.h"

namespace gh {
namespace {

// Each test gets a freshly opened window at volume 0.52, and the hooks are set before it opens so
// that the window has them from the start. Input goes in as messages, and the results are read
// from the shared records: `ws.audio` for the sound, `ws.settings` for what is saved and `ws.view`
// for what is drawn.
class MainWindow : public test::MainWindowTest {
 protected:
  void SetUp() override {
    // The clock is the member `now`, so a test moves time by changing it and does not have to
    // wait.
    ws.now = [this] { return now; };
    ws.save_settings = [this](const Settings& s) { saved.push_back(s); };
    // A fatal failure inside the helper leaves only the helper; this macro also stops SetUp. 0.52
    // is off the 5 % grid on purpose: 0.52 + 0.05 is 0.57, which becomes 0.55.
    ASSERT_NO_FATAL_FAILURE(open_main_window(0.52f));
  }
  // SendMessageW returns only after the window procedure has handled the message, so expectations
  // can follow at once.
  LRESULT send(UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(ws.window, message, w, l); }
  // With lParam 0, bit 30 is clear and the key counts as a first press, not as a repeat.
  LRESULT key(WPARAM vk, bool alt = false) { return send(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0); }
  std::optional<Toast> toast() { return ws.view->copy_settings().toast; }
  bool fullscreen() { return ws.view->copy_settings().fullscreen; }

  Instant now = Clock::now();
  std::vector<Settings> saved;
};

TEST_F(MainWindow, WheelRaisesTheVolumeInFivePercentStepsAndShowsIt) {
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.55f);
  EXPECT_FLOAT_EQ(ws.settings.volume, 0.55f);
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->text, "Lautstärke 55 %");
  // Nine of these twelve steps lead from 0.55 to 1.0; the other three must stay at the limit.
  for (int i = 0; i < 12; ++i) send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 1.0f);
  EXPECT_EQ(toast()->text, "Lautstärke 100 %");
  // The delta is the high word, read as signed: -240 travels as 0xFF10 and means two notches down,
  // 1.0 to 0.9.
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.9f);
  EXPECT_TRUE(ws.save_schedule.pending());
}

// A touchpad sends the wheel in parts: four of 30 make one 5 % step.
TEST_F(MainWindow, WheelPartsAddUpToOneStep) {
  ws.audio->volume = 0.5f;
  for (int i = 0; i < 3; ++i) send(WM_MOUSEWHEEL, MAKEWPARAM(0, 30));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.5f);
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 30));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.55f);
  EXPECT_EQ(toast()->text, "Lautstärke 55 %");
  // The step up used all 120 units, so these two halves start from nothing and make exactly one
  // step down.
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)));
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)));
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.5f);
}

TEST_F(MainWindow, ArrowKeysChangeTheVolumeAndUnmute) {
  // Mute is kept twice, for the sound thread and for the saved settings, and a volume key has to
  // clear both.
  ws.audio->muted = true;
  ws.settings.muted = true;
  EXPECT_EQ(key(VK_UP), 0);
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.55f);
  EXPECT_FALSE(ws.audio->muted.load());
  EXPECT_FALSE(ws.settings.muted);
  // Down must unmute as well, although it makes the sound quieter.
  ws.audio->muted = true;
  key(VK_DOWN);
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.5f);
  EXPECT_FALSE(ws.audio->muted.load());
}

TEST_F(MainWindow, MTogglesMuteAndNamesTheVolumeWhenSoundReturns) {
  key('M');
  EXPECT_TRUE(ws.audio->muted.load());
  EXPECT_TRUE(ws.settings.muted);
  EXPECT_EQ(toast()->text, "Ton aus");
  key('M');
  EXPECT_FALSE(ws.audio->muted.load());
  // Muting leaves the volume itself alone, so the toast names the old 52 % and not a value on the
  // 5 % grid.
  EXPECT_EQ(toast()->text, "Lautstärke 52 %");
}

TEST_F(MainWindow, ITogglesTheInformationPanelAndSWantsAScreenshot) {
  key('I');
  EXPECT_TRUE(ws.view->copy_settings().info);
  EXPECT_TRUE(ws.settings.info);
  // A wait of 0 only polls. The toggle must signal `wake`, because the render thread may be asleep
  // on it and would show the panel late.
  EXPECT_EQ(ws.view->wake->wait(0), WaitResult::Signalled);
  key('I');
  EXPECT_FALSE(ws.view->copy_settings().info);
  // The key only raises a flag for the render side; the outcome comes back later as
  // kScreenshotDone.
  key('S');
  EXPECT_TRUE(ws.view->screenshot_requested.load());
}

TEST_F(MainWindow, FullScreenKeys) {
  ShowWindow(ws.window, SW_SHOWNORMAL);
  // Showing the window can itself mark a change, so the schedule starts afresh and `pending` below
  // speaks for Esc alone.
  ws.save_schedule = SaveSchedule{};
  key(VK_ESCAPE);  // outside full screen: nothing to leave
  EXPECT_FALSE(fullscreen());
  EXPECT_FALSE(ws.save_schedule.pending());
  key(VK_RETURN);  // Enter alone is not ours
  EXPECT_FALSE(fullscreen());
  key(VK_RETURN, true);  // Alt+Enter
  EXPECT_TRUE(fullscreen());
  EXPECT_TRUE(ws.settings.fullscreen);
  // WS_POPUP is the top bit and unsigned, while the style is a signed LONG; the cast lets both
  // sides compare as the same type.
  EXPECT_EQ(GetWindowLongW(ws.window, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
  key(VK_F11, true);  // F11 with Alt held
  EXPECT_FALSE(fullscreen());
  key('F');
  EXPECT_TRUE(fullscreen());
  key(VK_ESCAPE);
  EXPECT_FALSE(fullscreen());
  // WS_OVERLAPPEDWINDOW is several bits, so comparing with the whole mask demands that all of them
  // are back.
  EXPECT_EQ(GetWindowLongW(ws.window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  send(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(fullscreen());
}

// Alt+Enter as the keyboard delivers it: queued, with the Alt bit of the key
// data set, to a window that has a swap chain, through the program's message
// loop. The window returns to the very rectangle it had, and the placement
// kept for it is that rectangle, not the monitor's.
TEST_F(MainWindow, AltEnterWithASwapChainComesBackToTheSameRectangle) {
  const RECT before{120, 90, 120 + 640, 90 + 400};
  SetWindowPos(ws.window, nullptr, before.left, before.top, before.right - before.left, before.bottom - before.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  std::unique_ptr<Renderer> renderer;
  // DXGI watches the window of a swap chain and by default answers Alt+Enter with a full-screen
  // switch of its own. Without a swap chain this test could not notice the two switches getting in
  // each other's way.
  ASSERT_EQ(create_renderer(ws.window, 640, 360, renderer), S_OK);
  // RECT has no comparison operator, hence the array.
  const auto window_rect = [this] {
    RECT r{};
    GetWindowRect(ws.window, &r);
    return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom};
  };
  const std::array<LONG, 4> expected{before.left, before.top, before.right, before.bottom};
  ASSERT_EQ(window_rect(), expected);
  int chars = 0;  // WM_SYSCHAR that translation made of the key
  const auto alt_enter = [&] {
    // Repeat count 1, the scan code of Enter, the Alt bit (29).
    ASSERT_TRUE(PostMessageW(ws.window, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001));
    MSG msg;
    // The loop runs until the queue is empty. Had the key been translated, its WM_SYSCHAR would be
    // queued behind it and be counted here too.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_SYSCHAR) ++chars;
      dispatch_message(ws, msg);
    }
  };
  alt_enter();
  EXPECT_TRUE(fullscreen());
  capture_placement(ws);
  ASSERT_TRUE(ws.settings.window.has_value());
  EXPECT_EQ(*ws.settings.window, (std::array<int32_t, 4>{120, 90, 640, 400}));
  alt_enter();
  EXPECT_FALSE(fullscreen());
  EXPECT_EQ(window_rect(), expected);
  capture_placement(ws);
  EXPECT_EQ(*ws.settings.window, (std::array<int32_t, 4>{120, 90, 640, 400}));
  EXPECT_EQ(GetWindowLongW(ws.window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  // Taken before translation: no Alt+character follows, at which the default
  // procedure would beep.
  EXPECT_EQ(chars, 0);
  // The swap chain is released while its window still exists.
  renderer.reset();
}

TEST_F(MainWindow, LettersNeedThePlainKeyMessage) {
  key('I', true);  // Alt+I goes to the default procedure
  EXPECT_FALSE(ws.view->copy_settings().info);
  key('T');
  EXPECT_TRUE(ws.settings.topmost);
  EXPECT_TRUE(GetWindowLongW(ws.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  key('B');
  EXPECT_TRUE(ws.settings.borderless);
}

// A held key repeats its key-down message with bit 30 of lParam set (the key
// was down before). Only the volume keys go on stepping; the others act once
// per press, and the repeats are still ours, not the default procedure's.
TEST_F(MainWindow, HeldKeysActOnceExceptTheVolumeKeys) {
  constexpr LPARAM kFirst = 0x00000001, kRepeat = 0x40000001;
  const auto hold = [&](UINT message, WPARAM vk) {
    // One press and three repeats are four messages, an even number: if repeats toggled too, each
    // state would end where it began.
    send(message, vk, kFirst);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send(message, vk, kRepeat), 0) << vk;
  };
  hold(WM_KEYDOWN, 'T');
  EXPECT_TRUE(ws.settings.topmost);
  hold(WM_KEYDOWN, 'B');
  EXPECT_TRUE(ws.settings.borderless);
  hold(WM_KEYDOWN, 'I');
  EXPECT_TRUE(ws.view->copy_settings().info);
  hold(WM_KEYDOWN, 'M');
  EXPECT_TRUE(ws.settings.muted);
  hold(WM_KEYDOWN, 'F');
  EXPECT_TRUE(fullscreen());
  hold(WM_KEYDOWN, VK_F11);
  EXPECT_FALSE(fullscreen());
  // A flag cannot show how often it was set, so S is tested with a repeat alone, which must leave
  // it clear.
  ws.view->screenshot_requested.store(false);
  send(WM_KEYDOWN, 'S', kRepeat);
  EXPECT_FALSE(ws.view->screenshot_requested.load());
  // 0.52 and four steps of 5 %: 0.55, 0.60, 0.65, 0.70.
  hold(WM_KEYDOWN, VK_UP);
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.70f);
  // Four steps down: 0.65, 0.60, 0.55, 0.50.
  hold(WM_KEYDOWN, VK_DOWN);
  EXPECT_FLOAT_EQ(ws.audio->volume.load(), 0.50f);
}

TEST_F(MainWindow, SizeMessagesFollowMaximisedOnlyOutsideFullScreen) {
  ws.settings.maximized = true;
  send(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_FALSE(ws.settings.maximized);
  EXPECT_TRUE(ws.save_schedule.pending());

  ws.save_schedule = SaveSchedule{};
  {
    std::lock_guard lock(ws.view->settings_mutex);
    // The flag is set directly, so the window itself does not change and sends no size messages of
    // its own. The lock ends before the next message, since a handler taking it on this same
    // thread would block.
    ws.view->settings.fullscreen = true;
  }
  send(WM_SIZE, SIZE_MAXIMIZED, 0);
  EXPECT_FALSE(ws.settings.maximized);
  EXPECT_FALSE(ws.save_schedule.pending());
}

TEST_F(MainWindow, MinimumTrackingSize) {
  MINMAXINFO info{};
  send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 240);
  EXPECT_EQ(info.ptMinTrackSize.y, 135);
}

TEST_F(MainWindow, ScreenshotMessagesShowTheirToast) {
  send(kScreenshotDone, 1);
  EXPECT_EQ(toast()->text, "Bildschirmfoto gespeichert und kopiert");
  send(kScreenshotDone, 0);
  EXPECT_EQ(toast()->text, "Bildschirmfoto ging nicht");
  // The text is chosen when a toast is raised, so the next one is already in English.
  set_language(Language::English);
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  EXPECT_EQ(toast()->text, "Volume 55 %");
}

TEST_F(MainWindow, RenderThreadEndDestroysTheWindow) {
  send(kRenderThreadEnded);
  EXPECT_FALSE(IsWindow(ws.window));
  // The handle is dead now and must not be used by whatever runs after the test.
  ws.window = nullptr;
}

TEST_F(MainWindow, TickFollowsTheOpenCardInTheTitle) {
  send(WM_TIMER, kTickTimerId);
  EXPECT_EQ(ws.title, "Glasshound");
  // The key is in lower case and the path below in upper case: the lookup ignores case, and the
  // name is trimmed.
  ws.settings.devices["\\\\?\\usb#vid_1234"].name = "  PS5  ";
  ws.settings.devices["\\\\?\\usb#vid_1234"].aspect = AspectChoice::Classic;
  {
    std::lock_guard lock(ws.capture->status_mutex);
    ws.capture->status.device = DeviceRef{"USB Video", "\\\\?\\USB#VID_1234"};
  }
  send(WM_TIMER, kTickTimerId);
  EXPECT_EQ(ws.title, "PS5 (USB Video) \u2013 Glasshound");
  wchar_t text[128] = {};
  // The title is kept as UTF-8, so reading it back from Windows also checks the conversion of the
  // dash to UTF-16.
  GetWindowTextW(ws.window, text, 128);
  EXPECT_EQ(std::wstring(text), L"PS5 (USB Video) \u2013 Glasshound");
  const ViewSettings view = ws.view->copy_settings();
  EXPECT_EQ(view.card_name, "PS5 (USB Video)");
  EXPECT_EQ(view.picture.aspect, AspectChoice::Classic);
}

TEST_F(MainWindow, TickSavesTwoSecondsAfterTheFirstMove) {
  for (int i = 0; i < 20; ++i) {
    send(WM_MOVE);
    now += std::chrono::milliseconds(50);
  }
  // `now` stands 20 × 50 ms after the first move, so this is the time of that move.
  const Instant first = now - std::chrono::milliseconds(1000);
  // The bound of five seconds makes a save that never comes a failure instead of an endless loop.
  while (saved.empty() && now < first + std::chrono::seconds(5)) {
    send(WM_TIMER, kTickTimerId);
    now += std::chrono::milliseconds(250);
  }
  ASSERT_EQ(saved.size(), 1u);
  // The clock has moved on 250 ms since the tick that saved. At exactly 2000 ms nothing is due
  // yet, so the save falls on the tick at 2250 ms.
  const auto after = now - std::chrono::milliseconds(250) - first;
  EXPECT_GE(after, std::chrono::milliseconds(2000));
  EXPECT_LE(after, std::chrono::milliseconds(2250));
  for (int i = 0; i < 20; ++i) {
    send(WM_TIMER, kTickTimerId);
    now += std::chrono::milliseconds(250);
  }
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(MainWindow, CloseSavesHidesAndStopsWithoutDestroying) {
  ShowWindow(ws.window, SW_SHOWNORMAL);
  send(WM_CLOSE);
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_FALSE(IsWindowVisible(ws.window));
  EXPECT_TRUE(IsWindow(ws.window));
  // Close only asks the render thread to quit; the window is destroyed when kRenderThreadEnded
  // arrives, because that thread still draws into it.
  EXPECT_TRUE(ws.view->quit.load());
  ASSERT_TRUE(saved[0].window.has_value());
}

}  // namespace
}  // namespace gh
