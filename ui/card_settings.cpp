#include "ui/card_settings.h"

#include <algorithm>

#include "audio/audio_shared.h"
#include "settings/name_text.h"

namespace gh {
namespace {

constexpr size_t kMaxNameChars = 60;

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool is_all_default(const DeviceSettings& d) {
  return !d.name && !d.mode && d.matrix == MatrixChoice::Auto && d.range == RangeChoice::Auto &&
         d.hdr == HdrChoice::Auto && d.deinterlace == DeinterlaceChoice::Auto &&
         d.aspect == AspectChoice::Auto && d.sound_delay_ms == 0;
}

uint32_t card_sound_delay_ms(const Settings& settings, const std::optional<std::string>& link) {
  if (!link) return 0;
  return std::min(card_settings(settings, *link).sound_delay_ms, kMaxSoundDelayMs);
}

DeviceSettings card_settings(const Settings& settings, std::string_view link) {
  const auto it = settings.devices.find(ascii_lower(link));
  return it == settings.devices.end() ? DeviceSettings{} : it->second;
}

void store_card_settings(Settings& settings, std::string_view link, const DeviceSettings& d) {
  std::string key = ascii_lower(link);
  if (is_all_default(d)) {
    settings.devices.erase(key);
  } else {
    settings.devices.insert_or_assign(std::move(key), d);
  }
}

std::string tidy_card_name(std::string_view typed_text) {
  // Pasted text may bring line breaks and other control characters along.
  const std::string one_line = without_control_chars(typed_text);
  std::string_view typed = one_line;
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  // Count lead bytes: every scalar value starts with one byte that is not a
  // continuation byte (10xxxxxx).
  size_t chars = 0;
  for (size_t i = 0; i < typed.size(); ++i) {
    if ((static_cast<unsigned char>(typed[i]) & 0xC0) == 0x80) continue;
    if (chars == kMaxNameChars) return std::string(typed.substr(0, i));
    ++chars;
  }
  return std::string(typed);
}

void store_card_name(Settings& settings, std::string_view link, std::string_view typed) {
  DeviceSettings d = card_settings(settings, link);
  std::string name = tidy_card_name(typed);
  if (name.empty()) {
    d.name.reset();
  } else {
    d.name = std::move(name);
  }
  store_card_settings(settings, link, d);
}

}  // namespace gh
