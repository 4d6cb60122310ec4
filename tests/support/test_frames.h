#pragma once
// Building small frames for tests.
#include <cstddef>
#include <cstdint>

#include "capture/frame.h"

namespace gh::test {

// A frame of the layout's exact size, all bytes 0.
inline Frame blank_frame(PixelFormat format, uint32_t w, uint32_t h) {
  Frame f;
  f.format = format;
  f.width = w;
  f.height = h;
  f.data.assign(frame_byte_size(format, w, h), 0);
  return f;
}

// A 16-bit little-endian sample at a byte offset.
inline void put16(Frame& f, size_t at, uint32_t v) {
  f.data[at] = static_cast<uint8_t>(v & 0xff);
  f.data[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

}  // namespace gh::test
