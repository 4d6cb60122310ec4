#pragma once
// The decisions of the main window that need no window: volume steps, the
// title, the settings save schedule, the idle cursor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "settings/settings.h"

namespace gh {

// current + step, to the nearest 5 % (halves away from zero), limited to 0..1.
float step_volume(float current, float step);

// Wheel messages carry whole notches of 120 units from an ordinary wheel and
// smaller parts from touchpads and high-resolution wheels. The parts are added
// up, so that every 120 units in one direction make one notch.
class WheelNotches {
 public:
  // The whole notches (signed) that this message completes; the rest is kept
  // for the next message.
  int32_t add(int32_t delta) {
    const int32_t total = rest_ + delta;  // |rest_| < 120, delta a 16-bit value
    rest_ = total % 120;
    return total / 120;
  }

 private:
  int32_t rest_ = 0;
};

// The volume as whole per cent for the toast.
int volume_percent(float volume);

// The longest card name shown, in Unicode scalar values: a longer one is cut
// with an ellipsis.
inline constexpr size_t kMaxDisplayNameChars = 80;

// "{name} ({windows name})" when the card has a name of the user's own that
// is not blank, else the Windows name; without control characters and at most
// kMaxDisplayNameChars long.
std::string card_display_name(const Settings& settings, std::string_view link,
                              std::string_view windows_name);

// "{display name} – Glasshound" with a card, "Glasshound" without one.
std::string window_title(const std::optional<std::string>& display_name);

// The first unsaved change is remembered; a save is due once more than 2 s
// have passed since it. Later changes do not move the mark.
class SaveSchedule {
 public:
  void mark_changed(Instant now) {
    if (!changed_at_) changed_at_ = now;
  }
  // True once when a save is due; clears the mark.
  bool take_due(Instant now) {
    if (!changed_at_ || now - *changed_at_ <= std::chrono::seconds(2)) return false;
    changed_at_.reset();
    return true;
  }
  bool pending() const { return changed_at_.has_value(); }
  // Saved now, whatever the time: no change is waiting any more.
  void clear() { changed_at_.reset(); }

 private:
  std::optional<Instant> changed_at_;
};

// What a key-down message asks for. NotOurs goes on to the default window
// procedure; Nothing is ours but does nothing (a held key repeating).
enum class KeyAction : uint8_t {
  NotOurs,
  Nothing,
  ToggleFullscreen,
  LeaveFullscreen,
  VolumeUp,
  VolumeDown,
  ToggleBorderless,
  ToggleInfo,
  ToggleMute,
  Screenshot,
  ToggleTopmost,
};

// The action of a key (its virtual-key code) in WM_KEYDOWN, or in
// WM_SYSKEYDOWN when system_key is set (Alt held, or F10). A held key sends
// repeats (bit 30 of lParam, the key was already down): only the volume keys
// go on stepping; every other key acts once per press.
KeyAction key_action(uint32_t key, bool system_key, bool repeat);

// Full screen hides the cursor once the mouse has rested more than 2 s.
inline bool should_hide_cursor(bool fullscreen, bool hidden, Instant last_mouse_activity, Instant now) {
  return fullscreen && !hidden && now - last_mouse_activity > std::chrono::seconds(2);
}

}  // namespace gh
