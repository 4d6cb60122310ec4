#pragma once
// The screenshot worker "bildschirmfoto": writes one read-back picture as a
// PNG file into the screenshot folder, puts it on the clipboard as a
// device-independent bitmap, and tells the window how it went.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/worker_thread_win.h"
#include "shot/screenshot_name.h"

namespace gh {

// What the render thread hands to the worker, which owns it from then on.
struct ScreenshotPixels {
  std::vector<uint8_t> bgra;  // width * height * 4 bytes, rows top to bottom, no gaps
  uint32_t width = 0;
  uint32_t height = 0;
  HWND window = nullptr;  // clipboard owner and receiver of the reply
};

// Worker thread: joins the multithreaded apartment, saves into
// screenshot_folder() under the local time's name and posts WM_APP + 2 with
// wParam 1 when the file was written, else 0.
void save_screenshot(const ScreenshotPixels& shot);

// The same into a given folder (none: the Pictures folder could not be
// found) at a given time, for callers that choose both. The folder and its
// parents are made when missing; when that fails nothing is written and the
// clipboard is left alone. Posts the reply like save_screenshot and returns
// whether the file was written.
bool save_screenshot_in(const ScreenshotPixels& shot, const std::optional<std::wstring>& folder,
                        const LocalDateTime& time);

// The local time of the desktop's clock.
LocalDateTime local_date_time();

// Writes the picture as a 24-bit PNG through the Windows Imaging Component.
// A file left half-written by a failure is removed again.
HRESULT write_png(const std::wstring& path, const ScreenshotPixels& shot);

// Puts the picture on the clipboard as CF_DIB with the window as owner;
// false when the clipboard could not be filled.
bool copy_to_clipboard(const ScreenshotPixels& shot);

// The workers of screenshots still being saved, one per screenshot, so that
// shots in quick succession do not wait for each other. Render thread only.
class ScreenshotWorkers {
 public:
  ScreenshotWorkers() = default;
  ScreenshotWorkers(const ScreenshotWorkers&) = delete;
  ScreenshotWorkers& operator=(const ScreenshotWorkers&) = delete;
  ~ScreenshotWorkers() { join_all(); }

  // Starts a worker on save_screenshot; false when the thread could not be
  // started (the screenshot is then dropped). Workers that have ended are
  // joined first.
  bool start(ScreenshotPixels shot);
  // Waits for every worker still saving.
  void join_all();

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;  // set by the worker as its last step
    WorkerThread thread;
  };
  std::vector<Worker> workers_;
};

}  // namespace gh
