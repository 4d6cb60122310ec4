#pragma once
// What the user-interface thread shares with the render thread: the picture
// settings of the open card, the overlay switches, notices, the window's size
// and DPI, requests, and the figures the render thread publishes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/event.h"
#include "settings/settings.h"

namespace gh {

struct Toast {
  std::string text;
  Instant shown_at;
};

// The per-card overrides as the renderer applies them.
struct PictureOverrides {
  RangeChoice range = RangeChoice::Auto;
  MatrixChoice matrix = MatrixChoice::Auto;
  HdrChoice hdr = HdrChoice::Auto;
  DeinterlaceChoice deinterlace = DeinterlaceChoice::Auto;
  AspectChoice aspect = AspectChoice::Auto;
  friend bool operator==(const PictureOverrides&, const PictureOverrides&) = default;
};

// The fields under the settings lock, copied out as a whole by readers.
struct ViewSettings {
  std::string card_name;          // UI tick
  std::string colour_line;        // render thread (overlay)
  std::optional<Toast> toast;     // UI sets; render thread clears when expired
  Instant hint_deadline;          // start-up
  double refresh_hz = 60.0;       // UI
  float delay_ms = 0.0f;          // render thread
  float shown_per_second = 0.0f;  // render thread
  bool sharp = false;             // UI
  PictureOverrides picture;       // UI
  bool info = false;              // UI
  bool tearing = false;           // UI
  bool fullscreen = false;        // UI
};

struct ClientSize {
  uint32_t width = 1;
  uint32_t height = 1;
};

struct ViewShared {
  explicit ViewShared(std::shared_ptr<AutoResetEvent> wake_event) : wake(std::move(wake_event)) {}

  std::mutex settings_mutex;
  ViewSettings settings;  // guarded by settings_mutex

  std::mutex window_mutex;
  ClientSize client;  // guarded by window_mutex; written by the UI

  const std::shared_ptr<AutoResetEvent> wake;  // set by the UI after a change
  std::atomic<uint32_t> dpi{96};               // UI
  std::atomic<bool> quit{false};               // set once by WM_CLOSE
  std::atomic<bool> screenshot_requested{false};  // UI sets, render thread exchanges
  // The window must be painted again although nothing in it changed (after
  // it was covered): UI sets before the wake, render thread exchanges.
  std::atomic<bool> repaint_requested{false};
  std::atomic<bool> tearing_supported{false};  // render thread

  ViewSettings copy_settings() {
    std::lock_guard lock(settings_mutex);
    return settings;
  }
  ClientSize copy_client() {
    std::lock_guard lock(window_mutex);
    return client;
  }
};

}  // namespace gh
