#pragma once
// A real main window of this thread for window tests: fresh shared records,
// German texts, the window attached to the records. It is left hidden: window
// tests of other programs read the screen meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window_win.h"
#include "base/event.h"
#include "ui/language.h"

namespace gh::test {

class MainWindowTest : public testing::Test {
 protected:
  // Makes the records (the sound at volume, not muted) and the window; fields
  // of ws set before stay as they are. Call it with ASSERT_NO_FATAL_FAILURE.
  void open_main_window(float volume) {
    set_language(Language::German);
    ASSERT_TRUE(register_main_window_class(GetModuleHandleW(nullptr)));
    ws.view = std::make_shared<ViewShared>(AutoResetEvent::create());
    ws.capture = std::make_shared<CaptureShared>(AutoResetEvent::create());
    ws.audio = std::make_shared<AudioShared>(volume, false);
    ws.window = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(ws.window, nullptr);
    attach_window_state(ws.window, &ws);
  }
  void TearDown() override {
    set_language(Language::English);
    if (ws.window && IsWindow(ws.window)) DestroyWindow(ws.window);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  WindowState ws;
};

}  // namespace gh::test
