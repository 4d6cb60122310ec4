#include "app/window_logic.h"

#include <algorithm>
#include <cmath>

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
  const auto it = settings.devices.find(ascii_lower(link));
  if (it != settings.devices.end() && it->second.name) {
    const std::string_view own = trim(*it->second.name);
    if (!own.empty()) {
      std::string r(own);
      r += " (";
      r += windows_name;
      r += ')';
      return r;
    }
  }
  return std::string(windows_name);
}

std::string window_title(const std::optional<std::string>& display_name) {
  if (!display_name) return "Glasshound";
  return *display_name + " \u2013 Glasshound";
}

}  // namespace gh
