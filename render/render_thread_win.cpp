#include "render/render_thread_win.h"

namespace gh {
namespace {

// Until the renderer draws: wait on the wake and frame-ready events, give
// frames back to the pool, end on the quit flag.
void render_main(const RenderThreadArgs& args) {
  HANDLE handles[2] = {static_cast<HANDLE>(args.view->wake->native_handle()),
                       static_cast<HANDLE>(args.capture->frame_ready->native_handle())};
  while (!args.view->quit.load()) {
    WaitForMultipleObjects(2, handles, FALSE, 100);
    if (auto frame = take_frame(*args.capture)) recycle_buffer(*args.capture, std::move(frame->data));
  }
  PostMessageW(args.window, kRenderThreadEnded, 0, 0);
}

}  // namespace

WorkerThread start_render_thread(RenderThreadArgs args, DWORD& error_code) {
  return WorkerThread::start(L"zeichnen", [a = std::move(args)] { render_main(a); }, error_code);
}

}  // namespace gh
