#include "app/startup_win.h"

#include <mfapi.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/log_file_win.h"
#include "app/main_window_win.h"
#include "app/window_actions_win.h"
#include "app/window_modes_win.h"
#include "diag/diagnostics_win.h"
#include "settings/settings_file_win.h"

namespace gh {
namespace {

// The only fatal paths of start-up: a message with the system error code.
int fatal(const ViewerHooks& hooks, const wchar_t* what, DWORD code) {
  if (hooks.show_fatal) hooks.show_fatal(std::wstring(what) + L": " + std::to_wstring(code));
  return 1;
}

// COM and Media Foundation for the lifetime of a mode.
class PlatformScope {
 public:
  explicit PlatformScope(DWORD apartment) : com_(SUCCEEDED(CoInitializeEx(nullptr, apartment))) {
    media_ = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
  }
  ~PlatformScope() {
    if (media_) MFShutdown();
    if (com_) CoUninitialize();
  }
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  bool com_;
  bool media_ = false;
};

std::map<std::string, ModeChoice> mode_map(const Settings& settings) {
  std::map<std::string, ModeChoice> modes;
  for (const auto& [key, device] : settings.devices) {
    if (device.mode) modes.emplace(key, *device.mode);
  }
  return modes;
}

// The window holds a pointer to its WindowState from start-up step 15 on. This
// binding ends that before the state goes away, also when start-up fails
// after it: the state is detached and the window destroyed, so that no later
// message reaches freed memory. After a normal end the window is gone already.
class WindowStateBinding {
 public:
  WindowStateBinding(HWND window, WindowState* state) : window_(window) {
    attach_window_state(window, state);
  }
  ~WindowStateBinding() {
    if (!IsWindow(window_)) return;
    attach_window_state(window_, nullptr);
    DestroyWindow(window_);
  }
  WindowStateBinding(const WindowStateBinding&) = delete;
  WindowStateBinding& operator=(const WindowStateBinding&) = delete;

 private:
  HWND window_;
};

int run_message_loop(WindowState& ws) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch_message(ws, msg);
  return 0;
}

}  // namespace

void show_fatal_message(const std::wstring& text) {
  std::fwprintf(stderr, L"%ls\n", text.c_str());
  MessageBoxW(nullptr, text.c_str(), L"Glasshound", MB_OK | MB_ICONERROR);
}

ViewerHooks default_viewer_hooks() {
  ViewerHooks hooks;
  auto file = std::make_shared<SettingsFile>(
      settings_path(), [](const std::string& line) { write_log_note(line); });
  hooks.load_settings = [file] { return file->load(); };
  hooks.save_settings = [file](const Settings& s) { file->save(s); };
  return hooks;
}

int run_viewer(HINSTANCE instance, const StartOptions& options, const ViewerHooks& hooks) {
  // 1-3. DPI awareness, COM, Media Foundation (best effort).
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  PlatformScope platform(COINIT_APARTMENTTHREADED);
  // 4. Settings.
  Settings settings = hooks.load_settings ? hooks.load_settings() : Settings{};
  // 5. The window class.
  register_main_window_class(instance);
  // 6. The two events.
  auto wake = AutoResetEvent::create();
  if (!wake) return fatal(hooks, L"Ereignis", GetLastError());
  auto frame_ready = AutoResetEvent::create();
  if (!frame_ready) return fatal(hooks, L"Ereignis", GetLastError());
  // 7. The start hint is shown for 7 s during the first five starts.
  const Instant start = Clock::now();
  const Instant hint_deadline = settings.hint_shown < 5 ? start + std::chrono::seconds(7) : start;
  // 8-10. The shared records.
  auto view = std::make_shared<ViewShared>(wake);
  {
    std::lock_guard lock(view->settings_mutex);
    view->settings.sharp = settings.sharp;
    view->settings.info = settings.info;
    view->settings.tearing = settings.tearing;
    view->settings.hint_deadline = hint_deadline;
  }
  auto capture = std::make_shared<CaptureShared>(frame_ready);
  auto audio = std::make_shared<AudioShared>(std::clamp(settings.volume, 0.0f, 1.0f), settings.muted);
  // 11-13. The window, hidden, with its title bar theme and icons.
  HWND window = create_main_window(instance);
  if (!window) return fatal(hooks, L"Fenster", GetLastError());
  set_title_bar_theme(window, !options.light_theme);
  set_window_icons(window);
  // 14. The fixed formats per card.
  auto modes = mode_map(settings);
  // 15. The window's own record.
  auto ws = std::make_unique<WindowState>();
  ws->settings = std::move(settings);
  if (ws->settings.hint_shown != UINT32_MAX) ++ws->settings.hint_shown;
  ws->view = view;
  ws->capture = capture;
  ws->audio = audio;
  ws->window = window;
  ws->dark_theme = !options.light_theme;
  ws->save_settings = hooks.save_settings;
  ws->last_mouse_activity = start;
  // Placing the window below sends WM_SIZE, which writes `maximized`: the
  // loaded value is kept for showing the window.
  const bool maximized = ws->settings.maximized;
  const WindowStateBinding binding(window, ws.get());
  // 16-17. Frame and placement.
  if (ws->settings.borderless) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  }
  place_window_at_start(*ws);
  // 18. The monitor's refresh rate.
  const double refresh_hz = read_refresh_rate(window);
  {
    std::lock_guard lock(view->settings_mutex);
    view->settings.refresh_hz = refresh_hz;
  }
  // 19. The capture thread.
  DWORD error = 0;
  ws->capture_thread = hooks.start_capture(
      CaptureStart{capture, ws->settings.device, std::move(modes), refresh_hz,
                   ws->settings.direct ? Route::Automatic : Route::WindowsOnly},
      error);
  if (!ws->capture_thread) return fatal(hooks, L"Aufnahme-Thread", error);
  // 20. The audio thread.
  ws->audio_thread = hooks.start_audio(
      AudioStart{audio, std::string(), ws->settings.audio_output, ws->settings.audio_source}, error);
  if (!ws->audio_thread) return fatal(hooks, L"Ton-Thread", error);
  // 21-24. Client size, topmost, show, full screen.
  update_client_size(*ws);
  if (ws->settings.topmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ws->settings.maximized = maximized;
  ShowWindow(window, maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  if (ws->settings.fullscreen) set_fullscreen(*ws, true);
  // 25. The tick.
  SetTimer(window, kTickTimerId, kTickIntervalMs, nullptr);
  // 26. The render thread, last.
  WorkerThread render = hooks.start_render(RenderThreadArgs{view, capture, audio, window}, error);
  if (!render.running()) return fatal(hooks, L"Zeichen-Thread", error);
  if (hooks.on_window_shown) hooks.on_window_shown(window);
  // 27. The message loop; WM_CLOSE stops the workers, WM_APP + 1 destroys the window.
  run_message_loop(*ws);
  // A change made after WM_CLOSE had saved (a menu command chosen while the
  // close was handled inside the menu's own loop, a key) is saved now; the
  // window is gone, so the placement stays as WM_CLOSE captured it.
  if (ws->save_schedule.pending() && ws->save_settings) ws->save_settings(ws->settings);
  render.join();
  // Leaving: the binding lets go of the window first; then the state closes
  // the channels of the capture and audio threads if they still run, and
  // waits for them.
  return 0;
}

int run_diagnostic(const StartOptions& options) {
  AttachConsole(ATTACH_PARENT_PROCESS);
  PlatformScope platform(COINIT_MULTITHREADED);
  if (options.mode == StartMode::Comparison) return run_comparison();
  return run_probe(options.probe_frames);
}

}  // namespace gh
