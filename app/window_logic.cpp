#include "app/window_logic.h"

#include <algorithm>
#include <cmath>

#include "settings/name_text.h"

namespace gh {
namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

float step_volume(float current, float step) {
  const float twentieths = std::round((current + step) * 20.0f);  // halves away from zero
  return std::clamp(twentieths / 20.0f, 0.0f, 1.0f);
}

int volume_percent(float volume) { return static_cast<int>(std::lround(volume * 100.0f)); }

std::string card_display_name(const Settings& settings, std::string_view link,
                              std::string_view windows_name) {
  std::string shown(windows_name);
  const auto it = settings.devices.find(ascii_lower(link));
  if (it != settings.devices.end() && it->second.name) {
    const std::string_view own = trim(*it->second.name);
    if (!own.empty()) shown = std::string(own) + " (" + shown + ')';
  }
  // The name ends up in the title and on one line of the panel: neither may
  // be cut short by a NUL, broken by a line feed or run past the window.
  return cut_with_ellipsis(without_control_chars(shown), kMaxDisplayNameChars);
}

KeyAction key_action(uint32_t key, bool system_key, bool repeat) {
  // Virtual-key codes.
  constexpr uint32_t kReturn = 0x0D, kEscape = 0x1B, kUp = 0x26, kDown = 0x28, kF11 = 0x7A;
  KeyAction action = KeyAction::NotOurs;
  switch (key) {
    case kReturn: action = system_key ? KeyAction::ToggleFullscreen : KeyAction::NotOurs; break;
    case kF11: action = KeyAction::ToggleFullscreen; break;
    case kEscape: action = KeyAction::LeaveFullscreen; break;
    case kUp: return KeyAction::VolumeUp;  // held: keeps stepping
    case kDown: return KeyAction::VolumeDown;
    default:
      if (system_key) break;  // the letters only without Alt
      switch (key) {
        case 'B': action = KeyAction::ToggleBorderless; break;
        case 'F': action = KeyAction::ToggleFullscreen; break;
        case 'I': action = KeyAction::ToggleInfo; break;
        case 'M': action = KeyAction::ToggleMute; break;
        case 'S': action = KeyAction::Screenshot; break;
        case 'T': action = KeyAction::ToggleTopmost; break;
        default: break;
      }
  }
  if (repeat && action != KeyAction::NotOurs) return KeyAction::Nothing;
  return action;
}

std::string window_title(const std::optional<std::string>& display_name) {
  if (!display_name) return "Glasshound";
  return *display_name + " \u2013 Glasshound";
}

}  // namespace gh
