#pragma once
// The render thread "zeichnen": everything that is drawn into the main window.
#include <windows.h>

#include <functional>
#include <memory>

#include "app/view_shared.h"
#include "app/worker_thread_win.h"
#include "audio/audio_shared.h"
#include "capture/capture_shared.h"

namespace gh {

struct RenderThreadArgs {
  std::shared_ptr<ViewShared> view;
  std::shared_ptr<CaptureShared> capture;
  std::shared_ptr<AudioShared> audio;
  HWND window = nullptr;
  // Tests only (empty in the program): runs at the start of every pass.
  std::function<void()> pass_hook{};
};

// Starts the thread. It runs until it sees the quit flag of ViewShared, then
// releases its graphics objects and posts WM_APP + 1 to the window. An
// exception that escapes a pass drops every graphics object and, after the
// retry interval, starts over with new ones.
WorkerThread start_render_thread(RenderThreadArgs args, DWORD& error_code);

// The private message the render thread posts when it has ended.
constexpr UINT kRenderThreadEnded = WM_APP + 1;
// The private message of a finished screenshot (wParam 1 saved, 0 failed).
constexpr UINT kScreenshotDone = WM_APP + 2;

}  // namespace gh
