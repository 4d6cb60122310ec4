#pragma once
// The decisions of the main window that need no window: volume steps, the
// title, the settings save schedule, the idle cursor.
#include <optional>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "settings/settings.h"

namespace gh {

// current + step, to the nearest 5 % (halves away from zero), limited to 0..1.
float step_volume(float current, float step);

// The volume as whole per cent for the toast.
int volume_percent(float volume);

// "{name} ({windows name})" when the card has a name of the user's own that
// is not blank, else the Windows name.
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

 private:
  std::optional<Instant> changed_at_;
};

// Full screen hides the cursor once the mouse has rested more than 2 s.
inline bool should_hide_cursor(bool fullscreen, bool hidden, Instant last_mouse_activity, Instant now) {
  return fullscreen && !hidden && now - last_mouse_activity > std::chrono::seconds(2);
}

}  // namespace gh
