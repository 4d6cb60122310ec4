#pragma once
// The render thread "zeichnen": everything that is drawn into the main window.
#include <windows.h>

#include <functional>
#include <memory>

#include "app/view_shared.h"
#include "audio/audio_shared.h"
#include "base/worker_thread_win.h"
#include "capture/capture_shared.h"

namespace gh {

struct Renderer;

// Where tests step between the render loop and the system: to stand in for
// what the system does not give (a frame-latency waitable under Wine) and to
// make the swap chain fail. Called on the render thread.
class RenderSeam {
 public:
  virtual ~RenderSeam() = default;
  // A Renderer was made, before its first use.
  virtual void renderer_made(Renderer& renderer) = 0;
  // Present returned result; the loop goes on with what this returns.
  virtual HRESULT presented(HRESULT result) = 0;
};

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
// The same with a seam between the loop and the system (tests).
WorkerThread start_render_thread_with_seam(RenderThreadArgs args, std::shared_ptr<RenderSeam> seam,
                                           DWORD& error_code);

// The private message the render thread posts when it has ended.
constexpr UINT kRenderThreadEnded = WM_APP + 1;
// The private message of a finished screenshot (wParam 1 saved, 0 failed).
constexpr UINT kScreenshotDone = WM_APP + 2;

}  // namespace gh
