#pragma once
// The user-interface thread's own record, attached to the main window. Only
// the user-interface thread touches it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/view_shared.h"
#include "app/window_logic.h"
#include "audio/audio_shared.h"
#include "audio/audio_thread_win.h"
#include "base/clock.h"
#include "capture/capture_shared.h"
#include "capture/capture_thread_win.h"
#include "settings/settings.h"

namespace gh {

struct WindowState {
  std::optional<CaptureThreadHandle> capture_thread;  // empty after WM_CLOSE
  std::optional<AudioThreadHandle> audio_thread;      // empty after WM_CLOSE
  std::string title;                                  // the title last set
  Settings settings;                                  // saved from here
  std::optional<std::string> current_device_key;      // link the capture status names
  uint32_t sent_sound_delay_ms = 0;                   // last handed to the audio thread
  std::optional<WINDOWPLACEMENT> saved_placement;     // before full screen was entered
  Instant last_mouse_activity{};
  SaveSchedule save_schedule;  // the first change not yet saved
  WheelNotches wheel;          // parts of a wheel notch not yet used
  std::shared_ptr<ViewShared> view;
  std::shared_ptr<CaptureShared> capture;
  std::shared_ptr<AudioShared> audio;
  HWND window = nullptr;
  uint32_t tick_count = 0;
  bool dark_theme = true;
  bool cursor_hidden = false;

  // How settings reach the disk and what time it is; tests replace them.
  std::function<void(const Settings&)> save_settings;
  std::function<Instant()> now = [] { return Clock::now(); };
};

}  // namespace gh
