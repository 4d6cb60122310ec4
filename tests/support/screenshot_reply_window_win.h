#pragma once
// A hidden window of this thread for screenshot tests: the clipboard's owner
// and the receiver of the screenshot replies.
#include <windows.h>

#include <vector>

#include "render/render_thread_win.h"

namespace gh::test {

class ReplyWindow {
 public:
  ReplyWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"screenshot test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr)) {}
  ~ReplyWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  ReplyWindow(const ReplyWindow&) = delete;
  ReplyWindow& operator=(const ReplyWindow&) = delete;
  HWND get() const { return hwnd_; }
  // The wParams of the screenshot replies waiting in the queue.
  std::vector<WPARAM> take_replies() const {
    std::vector<WPARAM> replies;
    MSG msg;
    while (PeekMessageW(&msg, hwnd_, kScreenshotDone, kScreenshotDone, PM_REMOVE)) replies.push_back(msg.wParam);
    return replies;
  }

 private:
  HWND hwnd_;
};

}  // namespace gh::test
