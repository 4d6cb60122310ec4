#pragma once
// One captured picture. Planes are tightly packed, top row first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/color_info.h"

namespace gh {

enum class PixelFormat : uint8_t { Nv12 = 0, P010 = 1, Yuy2 = 2, Uyvy = 3, Bgra = 4 };

struct Frame {
  std::vector<uint8_t> data;  // exactly frame_byte_size(format, width, height) bytes
  int64_t captured_at = 0;    // performance counter when the picture was complete
  ColorInfo color;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = PixelFormat::Nv12;
};

// Bytes of the first plane and of the whole picture for a layout.
size_t frame_plane0_size(PixelFormat format, uint32_t width, uint32_t height);
size_t frame_byte_size(PixelFormat format, uint32_t width, uint32_t height);

}  // namespace gh
