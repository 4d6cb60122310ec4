// The order of the viewer's shutdown, seen from the worker threads.
#include <gtest/gtest.h>

#include <atomic>

#include "app/main_window_win.h"
#include "app/startup_win.h"

namespace gh {
namespace {

struct Observations {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> capture_saw_hidden_window{false};
  std::atomic<bool> audio_saw_hidden_window{false};
  std::atomic<bool> window_alive_until_render_ended{false};
  std::atomic<int> saves{0};
  std::atomic<uint32_t> saved_hint{0};
};

Observations* seen = nullptr;

std::optional<CaptureThreadHandle> slow_capture(CaptureStart, DWORD& error) {
  auto [tx, rx] = make_channel<CaptureCommand>();
  auto receiver = std::make_shared<Receiver<CaptureCommand>>(std::move(rx));
  WorkerThread t = WorkerThread::start(L"aufnahme", [receiver] {
    receiver->recv();
    // The stop command has arrived: the window must already be hidden.
    seen->capture_saw_hidden_window = !IsWindowVisible(seen->window.load());
    Sleep(300);  // stopping takes a while
  }, error);
  return CaptureThreadHandle{std::move(tx), std::move(t)};
}

std::optional<AudioThreadHandle> audio_stand_in(AudioStart, DWORD& error) {
  auto [tx, rx] = make_channel<AudioCommand>();
  auto receiver = std::make_shared<Receiver<AudioCommand>>(std::move(rx));
  WorkerThread t = WorkerThread::start(L"ton", [receiver] {
    receiver->recv();
    seen->audio_saw_hidden_window = !IsWindowVisible(seen->window.load());
  }, error);
  return AudioThreadHandle{std::move(tx), std::move(t)};
}

WorkerThread slow_render(RenderThreadArgs args, DWORD& error) {
  return WorkerThread::start(L"zeichnen", [a = std::move(args)] {
    while (!a.view->quit.load()) a.view->wake->wait(100);
    // Releasing graphics objects takes a moment; the window must wait for us.
    bool alive = true;
    for (int i = 0; i < 10; ++i) {
      alive = alive && IsWindow(a.window);
      Sleep(20);
    }
    seen->window_alive_until_render_ended = alive;
    PostMessageW(a.window, kRenderThreadEnded, 0, 0);
  }, error);
}

TEST(Shutdown, HidesFirstStopsWorkersAndDestroysTheWindowOnlyAfterTheRenderThreadEnded) {
  Observations obs;
  seen = &obs;
  ViewerHooks hooks;
  hooks.load_settings = [] {
    Settings s;
    s.hint_shown = 4;
    return s;
  };
  hooks.save_settings = [&](const Settings& s) {
    ++obs.saves;
    obs.saved_hint = s.hint_shown;
  };
  hooks.start_capture = slow_capture;
  hooks.start_audio = audio_stand_in;
  hooks.start_render = slow_render;
  hooks.on_window_shown = [&](HWND w) {
    obs.window = w;
    EXPECT_TRUE(IsWindowVisible(w));
    PostMessageW(w, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(run_viewer(GetModuleHandleW(nullptr), StartOptions{}, hooks), 0);
  EXPECT_TRUE(obs.capture_saw_hidden_window);
  EXPECT_TRUE(obs.audio_saw_hidden_window);
  EXPECT_TRUE(obs.window_alive_until_render_ended);
  EXPECT_FALSE(IsWindow(obs.window.load()));
  EXPECT_GE(obs.saves.load(), 1);
  EXPECT_EQ(obs.saved_hint.load(), 5u);
  seen = nullptr;
}

}  // namespace
}  // namespace gh
