#include "capture/frame.h"

namespace gh {

size_t frame_plane0_size(PixelFormat format, uint32_t width, uint32_t height) {
  const size_t w = width, h = height, cw = w - w / 2;
  switch (format) {
    case PixelFormat::Nv12:
      return h * w;
    case PixelFormat::P010:
      return h * 2 * w;
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy:
      return h * 4 * cw;
    case PixelFormat::Bgra:
      return h * 4 * w;
  }
  return 0;
}

size_t frame_byte_size(PixelFormat format, uint32_t width, uint32_t height) {
  const size_t w = width, h = height, cw = w - w / 2, ch = h - h / 2;
  switch (format) {
    case PixelFormat::Nv12:
      return h * w + ch * 2 * cw;
    case PixelFormat::P010:
      return h * 2 * w + ch * 4 * cw;
    default:
      return frame_plane0_size(format, width, height);
  }
}

}  // namespace gh
