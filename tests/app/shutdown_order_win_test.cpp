// The order of the viewer's shutdown, seen from the worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  return CaptureThreadHandle{std::move(t), std::move(tx)};
}

std::optional<AudioThreadHandle> audio_stand_in(AudioStart, DWORD& error) {
  auto [tx, rx] = make_channel<AudioCommand>();
  auto receiver = std::make_shared<Receiver<AudioCommand>>(std::move(rx));
  WorkerThread t = WorkerThread::start(L"ton", [receiver] {
    receiver->recv();
    seen->audio_saw_hidden_window = !IsWindowVisible(seen->window.load());
  }, error);
  return AudioThreadHandle{std::move(t), std::move(tx)};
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

// Worker stand-ins that run until their first command (the viewer sends
// only stop and quit here) or until their channel closes, as the real ones do.
template <typename Command, typename Handle>
std::optional<Handle> running_worker(const wchar_t* name, DWORD& error) {
  auto [tx, rx] = make_channel<Command>();
  auto receiver = std::make_shared<Receiver<Command>>(std::move(rx));
  WorkerThread t = WorkerThread::start(
      name, [receiver] { receiver->recv(); }, error);
  return Handle{std::move(t), std::move(tx)};
}

WorkerThread quick_render(RenderThreadArgs args, DWORD& error) {
  return WorkerThread::start(
      L"zeichnen",
      [a = std::move(args)] {
        while (!a.view->quit.load()) a.view->wake->wait(100);
        PostMessageW(a.window, kRenderThreadEnded, 0, 0);
      },
      error);
}

std::optional<CaptureThreadHandle> capture_fails(CaptureStart, DWORD& error) {
  error = ERROR_ACCESS_DENIED;
  return std::nullopt;
}
std::optional<AudioThreadHandle> audio_fails(AudioStart, DWORD& error) {
  error = ERROR_ACCESS_DENIED;
  return std::nullopt;
}
WorkerThread render_fails(RenderThreadArgs, DWORD& error) {
  error = ERROR_ACCESS_DENIED;
  return WorkerThread{};
}

int main_windows_of_this_thread() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM param) {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (wcscmp(name, kMainWindowClass) == 0) ++*reinterpret_cast<int*>(param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// A thread that cannot start ends the viewer with a message, also when the
// threads started before it are still running.
TEST(Shutdown, AWorkerThatCannotStartEndsTheViewerWithAMessage) {
  struct Case {
    const char* what;
    void (*break_hook)(ViewerHooks&);
    std::wstring message;
  };
  const Case cases[] = {
      {"capture", [](ViewerHooks& h) { h.start_capture = capture_fails; }, L"Aufnahme-Thread: 5"},
      {"audio", [](ViewerHooks& h) { h.start_audio = audio_fails; }, L"Ton-Thread: 5"},
      {"render", [](ViewerHooks& h) { h.start_render = render_fails; }, L"Zeichen-Thread: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerHooks hooks;
    hooks.load_settings = [] { return Settings{}; };
    hooks.save_settings = [](const Settings&) {};
    hooks.start_capture = [](CaptureStart, DWORD& e) {
      return running_worker<CaptureCommand, CaptureThreadHandle>(L"aufnahme", e);
    };
    hooks.start_audio = [](AudioStart, DWORD& e) {
      return running_worker<AudioCommand, AudioThreadHandle>(L"ton", e);
    };
    hooks.start_render = quick_render;
    c.break_hook(hooks);
    auto messages = std::make_shared<std::vector<std::wstring>>();
    hooks.show_fatal = [messages](const std::wstring& text) { messages->push_back(text); };
    // On a thread of its own, so that a start that never returns fails the
    // test instead of hanging it.
    UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto exit_code = std::make_shared<std::atomic<int>>(-1);
    auto windows_left = std::make_shared<std::atomic<int>>(-1);
    std::thread([hooks, exit_code, windows_left, event = done.get()] {
      exit_code->store(run_viewer(GetModuleHandleW(nullptr), StartOptions{}, hooks));
      // The window's state is gone now: no window of the viewer may be left
      // on this thread to receive messages for it.
      windows_left->store(main_windows_of_this_thread());
      SetEvent(event);
    }).detach();
    ASSERT_EQ(WaitForSingleObject(done.get(), 20000), WAIT_OBJECT_0) << "the viewer did not end";
    EXPECT_EQ(exit_code->load(), 1);
    EXPECT_EQ(*messages, std::vector<std::wstring>{c.message});
    EXPECT_EQ(windows_left->load(), 0);
  }
}

// WM_CLOSE saves, but the window still takes messages until the render
// thread has ended: a change made then (here the T key; a menu command chosen
// while the close was handled inside the menu's loop) is saved once more at
// the end, and a close with nothing after it saves only once.
TEST(Shutdown, AChangeAfterTheCloseIsSavedAtTheEnd) {
  for (bool key_after_close : {true, false}) {
    SCOPED_TRACE(key_after_close ? "T after WM_CLOSE" : "WM_CLOSE alone");
    auto saves = std::make_shared<std::vector<Settings>>();
    ViewerHooks hooks;
    hooks.load_settings = [] { return Settings{}; };
    hooks.save_settings = [saves](const Settings& s) { saves->push_back(s); };
    hooks.start_capture = [](CaptureStart, DWORD& e) {
      return running_worker<CaptureCommand, CaptureThreadHandle>(L"aufnahme", e);
    };
    hooks.start_audio = [](AudioStart, DWORD& e) {
      return running_worker<AudioCommand, AudioThreadHandle>(L"ton", e);
    };
    hooks.start_render = quick_render;
    // Both are queued before the loop reads the first: the key comes after
    // the close, and before the render thread can have posted its end.
    hooks.on_window_shown = [key_after_close](HWND w) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      if (key_after_close) PostMessageW(w, WM_KEYDOWN, 'T', 0);
    };
    EXPECT_EQ(run_viewer(GetModuleHandleW(nullptr), StartOptions{}, hooks), 0);
    ASSERT_FALSE(saves->empty());
    EXPECT_FALSE(saves->front().topmost);  // the save of WM_CLOSE
    EXPECT_EQ(saves->back().topmost, key_after_close);
    EXPECT_EQ(saves->size(), key_after_close ? 2u : 1u);
  }
}

// Each start counts the hint, up to the largest count; the volume is heard
// within 0 to 1 but kept in the settings as the file had it.
TEST(Startup, CountsTheHintAndKeepsTheVolumeAsLoaded) {
  struct Case {
    uint32_t hint_loaded, hint_saved;
    float volume_loaded, volume_heard;
  };
  const Case cases[] = {
      {0, 1, 0.5f, 0.5f},
      {4, 5, 2.5f, 1.0f},
      {4294967295u, 4294967295u, -0.25f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hint " << c.hint_loaded << ", volume " << c.volume_loaded);
    auto saved = std::make_shared<std::optional<Settings>>();
    auto heard = std::make_shared<std::atomic<float>>(-1.0f);
    ViewerHooks hooks;
    hooks.load_settings = [c] {
      Settings s;
      s.hint_shown = c.hint_loaded;
      s.volume = c.volume_loaded;
      return s;
    };
    hooks.save_settings = [saved](const Settings& s) { *saved = s; };
    hooks.start_capture = [](CaptureStart, DWORD& e) {
      return running_worker<CaptureCommand, CaptureThreadHandle>(L"aufnahme", e);
    };
    hooks.start_audio = [heard](AudioStart start, DWORD& e) {
      heard->store(start.shared->volume.load());
      return running_worker<AudioCommand, AudioThreadHandle>(L"ton", e);
    };
    hooks.start_render = quick_render;
    hooks.on_window_shown = [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); };
    EXPECT_EQ(run_viewer(GetModuleHandleW(nullptr), StartOptions{}, hooks), 0);
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ((*saved)->hint_shown, c.hint_saved);
    EXPECT_EQ((*saved)->volume, c.volume_loaded);
    EXPECT_EQ(heard->load(), c.volume_heard);
  }
}

}  // namespace
}  // namespace gh
