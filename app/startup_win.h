#pragma once
// The normal start of the viewer, its message loop and the ordered shutdown.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "audio/audio_thread_win.h"
#include "capture/capture_thread_win.h"
#include "render/render_thread_win.h"
#include "settings/settings.h"

namespace gh {

// A message box with the text, and the text on standard error.
void show_fatal_message(const std::wstring& text);

// What the viewer starts and where its settings live. The program uses the
// real threads and files; tests put their own in.
struct ViewerHooks {
  std::function<Settings()> load_settings;
  std::function<void(const Settings&)> save_settings;
  std::function<std::optional<CaptureThreadHandle>(CaptureStart, DWORD&)> start_capture = start_capture_thread;
  std::function<std::optional<AudioThreadHandle>(AudioStart, DWORD&)> start_audio = start_audio_thread;
  std::function<WorkerThread(RenderThreadArgs, DWORD&)> start_render = start_render_thread;
  // Called with the main window once it is shown (tests drive it from here).
  std::function<void(HWND)> on_window_shown;
  // Tells the user why the viewer could not start ("what: code").
  std::function<void(const std::wstring&)> show_fatal = show_fatal_message;
};

ViewerHooks default_viewer_hooks();

// Runs start-up steps 1-27 and the shutdown; returns the process exit code.
int run_viewer(HINSTANCE instance, const StartOptions& options, const ViewerHooks& hooks);

// The diagnostic modes: console of the parent, COM, Media Foundation, report.
int run_diagnostic(const StartOptions& options);

}  // namespace gh
