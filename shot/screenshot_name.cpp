#include "shot/screenshot_name.h"

#include <cstdio>

namespace gh {

std::string screenshot_base_name(const LocalDateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %04d-%02d-%02d %02d-%02d-%02d", "Glasshound", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

std::string choose_screenshot_name(const LocalDateTime& time,
                                   const std::function<bool(const std::string& name)>& taken) {
  const std::string base = screenshot_base_name(time);
  std::string name = base + ".png";
  for (uint64_t number = 2; taken(name); ++number) {
    name = base + " (" + std::to_string(number) + ").png";
  }
  return name;
}

}  // namespace gh
