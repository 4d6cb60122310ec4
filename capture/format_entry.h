#pragma once
// One format a card offers, and the layouts the program reads itself.
#include <cstdint>
#include <optional>
#include <string>

#include "capture/guid.h"

namespace gh {

struct FormatEntry {
  Guid subtype;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rate_num = 0;
  uint32_t rate_den = 0;
  uint32_t index = 0;
  bool hdr = false;
  friend bool operator==(const FormatEntry&, const FormatEntry&) = default;
};

// Frame rate of an entry; 0 without one.
inline double frame_rate(const FormatEntry& e) {
  return e.rate_den == 0 ? 0.0 : static_cast<double>(e.rate_num) / static_cast<double>(e.rate_den);
}

enum class SourceFormat : uint8_t { Nv12 = 0, P010 = 1, Yuy2 = 2, Uyvy = 3, I420 = 4, Yv12 = 5, Rgb32 = 6 };

}  // namespace gh
